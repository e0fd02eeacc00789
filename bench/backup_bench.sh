#!/usr/bin/env bash
# Measures tervane-run against cp and rsync on the same work, side by side in one run, and prints
# the figures and the ratios with their targets. Not a test: it takes a few minutes and needs a few
# GiB of free disk.   bench/backup_bench.sh [BUILD_DIR] [RUNS]
#
# (a) one 1 GiB file to a missing target: tervane-run / rsync -t --fsync (target <= 0.85),
#     also against cp --preserve=timestamps;
# (b) 2000 files of 16 KiB to missing targets: tervane-run / rsync -rt --fsync (target <= 0.9);
# (c) 9999 entries, all up to date: tervane-run / rsync -rt over the same files (target <= 0.5);
# (d) peak memory during (a): within 2 MiB of tervane-run on an empty script.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
runner="$build/tervane-run"
[ -x "$runner" ] || { echo "no $runner: build first (make)" >&2; exit 2; }
for tool in rsync cp /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install rsync time python3)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/var/tmp}/tervane-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
scripts="$XDG_DATA_HOME/tervane"
mkdir -p "$XDG_CONFIG_HOME/tervane" "$scripts" "$work/src" "$work/dst" "$work/rs"
printf '[Drives]\r\nS=%s\r\nT=%s\r\n' "$work/src" "$work/dst" > "$XDG_CONFIG_HOME/tervane/platform.ini"

# write_script NAME DIR PATTERN COUNT: a script whose entries copy S:\DIR\<file> to T:\DIR\<file>.
write_script() {
  python3 - "$scripts/$1.TVS" "$2" "$3" "$4" <<'EOF'
import sys
path, folder, pattern, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
names = [pattern % i if "%" in pattern else pattern for i in range(count)]
prefix = folder + "\\" if folder else ""
lines = ["[BACKUP]", "NumFiles=%d" % count, "", "[SOURCE]"]
lines += ["File_%d=S:\\%s%s" % (i + 1, prefix, n) for i, n in enumerate(names)]
lines += ["", "[TARGET]"]
lines += ["File_%d=T:\\%s%s" % (i + 1, prefix, n) for i, n in enumerate(names)]
open(path, "w", newline="").write("\r\n".join(lines) + "\r\n")
EOF
}

# measure LABEL PREPARE COMMAND...: runs PREPARE then COMMAND $runs times; prints the median
# seconds and the largest peak RSS in KiB, as "seconds kib".
measure() {
  local label=$1 prepare=$2; shift 2
  local times=() peak=0
  for _ in $(seq "$runs"); do
    eval "$prepare"
    sync
    /usr/bin/time -f "%e %M" -o "$work/time.out" "$@" >/dev/null 2>"$work/err.out" || {
      echo "$label failed:" >&2; cat "$work/err.out" >&2; exit 1; }
    read -r seconds kib < "$work/time.out"
    times+=("$seconds")
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  local median
  median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  printf '  %-40s %8.3f s  %8d KiB peak\n' "$label" "$median" "$peak" >&2
  echo "$median $peak"
}

ratio() { python3 -c "import sys; a, b = float(sys.argv[1]), float(sys.argv[2]); print('%.2f' % (a / b if b else float('inf')))" "$1" "$2"; }
verdict() { python3 -c "import sys; print('holds' if float(sys.argv[1]) <= float(sys.argv[2]) else 'MISSED')" "$1" "$2"; }

echo "Tervane Backup benchmarks ($runs runs each, median time, on $(df -h "$work" | awk 'NR==2 {print $1}'))"

# (a) and (d)
echo "(a) one 1 GiB file to a missing target"
head -c $((1024 * 1024 * 1024)) /dev/urandom > "$work/src/big.bin"
write_script BIG "" "big.bin" 1
write_script EMPTY "" "x%d" 0
read -r t_a m_a < <(measure "tervane-run BIG" 'rm -f "$work/dst/big.bin"' "$runner" BIG)
read -r r_a _ < <(measure "rsync -t --fsync" 'rm -f "$work/rs/big.bin"' rsync -t --fsync "$work/src/big.bin" "$work/rs/big.bin")
read -r c_a _ < <(measure "cp --preserve=timestamps" 'rm -f "$work/rs/big.bin"' cp --preserve=timestamps "$work/src/big.bin" "$work/rs/big.bin")
rm -f "$work/src/big.bin" "$work/dst/big.bin" "$work/rs/big.bin"
read -r _ m_empty < <(measure "tervane-run on an empty script" ':' "$runner" EMPTY)

# (b)
echo "(b) 2000 files of 16 KiB to missing targets"
mkdir -p "$work/src/many"
python3 - "$work/src/many" <<'EOF'
import os, sys
for i in range(2000):
    with open(os.path.join(sys.argv[1], "f%04d.dat" % i), "wb") as f:
        f.write(os.urandom(16384))
EOF
write_script MANY "MANY" "f%04d.dat" 2000
read -r t_b _ < <(measure "tervane-run MANY" 'rm -rf "$work/dst/many"; mkdir -p "$work/dst/many"' "$runner" MANY)
read -r r_b _ < <(measure "rsync -rt --fsync" 'rm -rf "$work/rs/many"' rsync -rt --fsync "$work/src/many/" "$work/rs/many/")

# (c)
echo "(c) 9999 entries, all up to date"
mkdir -p "$work/src/up" "$work/dst/up"
python3 - "$work/src/up" <<'EOF'
import os, sys
for i in range(9999):
    with open(os.path.join(sys.argv[1], "u%04d.txt" % i), "wb") as f:
        f.write(b"%d\n" % i)
EOF
write_script UP "UP" "u%04d.txt" 9999
"$runner" UP >/dev/null
rsync -rt "$work/src/up/" "$work/rs/up/"
read -r t_c _ < <(measure "tervane-run UP (up to date)" ':' "$runner" UP)
read -r r_c _ < <(measure "rsync -rt (up to date)" ':' rsync -rt "$work/src/up/" "$work/rs/up/")

echo
echo "Ratios"
ra=$(ratio "$t_a" "$r_a"); rb=$(ratio "$t_b" "$r_b"); rc=$(ratio "$t_c" "$r_c")
printf '  (a) tervane-run / rsync -t --fsync           %s   (target <= 0.85: %s)\n' "$ra" "$(verdict "$ra" 0.85)"
printf '  (a) tervane-run / cp --preserve=timestamps   %s\n' "$(ratio "$t_a" "$c_a")"
printf '  (b) tervane-run / rsync -rt --fsync          %s   (target <= 0.9: %s)\n' "$rb" "$(verdict "$rb" 0.9)"
printf '  (c) tervane-run / rsync -rt                  %s   (target <= 0.5: %s)\n' "$rc" "$(verdict "$rc" 0.5)"
extra=$((m_a - m_empty))
printf '  (d) peak memory during (a) - empty script    %d KiB   (target <= 2048 KiB: %s)\n' "$extra" \
  "$( [ "$extra" -le 2048 ] && echo holds || echo MISSED )"
