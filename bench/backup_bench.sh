#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures tervane-run against cp and rsync on the same work, side by side in one run, and prints
# the figures and the ratios with their targets. Not a test: it takes a few minutes and needs a few
# GiB of free disk.   bench/backup_bench.sh [BUILD_DIR] [RUNS]
#
# (a) one 1 GiB file to a missing target: tervane-run / the floor of a durable copy, a plain loop
#     of 1 MiB passes and one fdatasync (bench_copy_floor; target <= 1.05), and / rsync -t --fsync
#     (target <= 0.85), also against cp --preserve=timestamps;
# (b) 2000 files of 16 KiB to missing targets: tervane-run / rsync -rt --fsync (target <= 0.5);
# (b') the same over older copies of them, which the run keeps as versions: tervane-run / rsync
#     -rt --fsync (target <= 0.5), and beside it the same with versions off;
# (c) 9999 entries, all up to date: tervane-run / rsync -rt over the same files (target <= 0.4),
#     and tervane-run's peak memory then (target <= 16 MiB);
# (c, dialog) the same run in the dialog with its view (offscreen), from OK to the outcome box:
#     against tervane-run's whole run of (c) (target <= 1.3), peak memory (target <= 24 MiB),
#     beside the peak of a bare Qt dialog of a label and a button;
# (d) peak memory during (a): within 2 MiB of tervane-run on an empty script;
# (e) 9999 files of 1 KiB in 100 folders, the entries taking the folders in turn, to missing
#     targets: tervane-run / rsync -rt --fsync (target <= 0.5);
# (f) 200 files of 8 MiB to missing targets: tervane-run / rsync -rt --fsync (target <= 0.9);
# (scale) the files of (e) at 1000, 5000 and 9999 entries, first copy and up to date: time and
#     peak memory of tervane-run and of the dialog's run (offscreen, OK to the outcome box), beside
#     rsync; and whether any step grows faster than the entries do (a step more than a tenth
#     above the entries' own growth is marked: the disk's times vary by about that from round to
#     round).
# (FUSE) the files of (b) to a bindfs mount, first copy and up to date, beside rsync there.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
runner="$build/tervane-run"
for program in "$runner" "$build/bench_copy_floor" "$build/bench_dialog_run" "$build/bench_qt_floor"; do
  [ -x "$program" ] || { echo "no $program: build first (make test builds the benchmarks)" >&2; exit 2; }
done
for tool in rsync cp /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install rsync time python3)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/var/tmp}/tervane-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
scripts="$XDG_DATA_HOME/tervane"
mkdir -p "$XDG_CONFIG_HOME/tervane" "$scripts" "$work/src" "$work/dst" "$work/rs"
printf '[Drives]\r\nS=%s\r\nT=%s\r\n' "$work/src" "$work/dst" > "$XDG_CONFIG_HOME/tervane/platform.ini"

# write_script NAME DIR PATTERN COUNT [LETTER]: a script whose entries copy S:\DIR\<file> to
# T:\DIR\<file> (or LETTER:\DIR\<file>).
write_script() {
  python3 - "$scripts/$1.TVS" "$2" "$3" "$4" "${5:-T}" <<'EOF'
import sys
path, folder, pattern, count, letter = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
names = [pattern % i if "%" in pattern else pattern for i in range(count)]
prefix = folder + "\\" if folder else ""
lines = ["[BACKUP]", "NumFiles=%d" % count, "", "[SOURCE]"]
lines += ["File_%d=S:\\%s%s" % (i + 1, prefix, n) for i, n in enumerate(names)]
lines += ["", "[TARGET]"]
lines += ["File_%d=%s:\\%s%s" % (i + 1, letter, prefix, n) for i, n in enumerate(names)]
open(path, "w", newline="").write("\r\n".join(lines) + "\r\n")
EOF
}

# compare RESULT LABEL PREPARE COMMAND [LABEL PREPARE COMMAND...]: runs each PREPARE then its
# COMMAND (a string of quoted words) once a round, $runs rounds, the order reversed every other
# round, so that a disk that speeds up or slows down during the bench weighs on every tool alike.
# Prints each median and peak RSS; sets RESULT to "median kib ratio..." for the first command,
# each ratio being the median over the rounds of its time against another command's in that round.
compare() {
  local -n result=$1; shift
  local labels=() prepares=() commands=()
  while [ $# -gt 0 ]; do labels+=("$1"); prepares+=("$2"); commands+=("$3"); shift 3; done
  local count=${#labels[@]}
  local times=() peaks=() round i index seconds kib argv started ended
  for round in $(seq "$runs"); do
    for i in $(seq 0 $((count - 1))); do
      index=$(( round % 2 ? i : count - 1 - i ))
      eval "${prepares[index]}"
      sync
      eval "argv=(${commands[index]})"
      # The time to the nanosecond around the command (GNU time gives hundredths only), its peak
      # memory from GNU time.
      started=$(date +%s%N)
      /usr/bin/time -f "%M" -o "$work/time.out" "${argv[@]}" >/dev/null 2>"$work/err.out" || {
        echo "${labels[index]} failed:" >&2; cat "$work/err.out" >&2; exit 1; }
      ended=$(date +%s%N)
      read -r kib < "$work/time.out"
      seconds=$(python3 -c "print(($ended - $started) / 1e9)")
      times[index]+="$seconds "
      [ "$kib" -gt "${peaks[index]:-0}" ] && peaks[index]=$kib
    done
  done
  local summary
  summary=$(python3 - "${times[@]}" <<'PY'
import statistics, sys
runs = [[float(x) for x in arg.split()] for arg in sys.argv[1:]]
medians = [statistics.median(r) for r in runs]
ratios = [statistics.median(a / b if b else float("inf") for a, b in zip(runs[0], r)) for r in runs[1:]]
print(" ".join("%.3f" % m for m in medians), "|", " ".join("%.2f" % q for q in ratios))
PY
)
  local medians=(${summary%|*}) ratios=(${summary#*|})
  for i in $(seq 0 $((count - 1))); do
    printf '  %-40s %8.3f s  %8d KiB peak\n' "${labels[i]}" "${medians[i]}" "${peaks[i]}"
  done
  result="${medians[0]} ${peaks[0]} ${ratios[*]}"
}

# words ARG...: the arguments quoted as one string for compare.
words() { printf '%q ' "$@"; }

verdict() { python3 -c "import sys; print('holds' if float(sys.argv[1]) <= float(sys.argv[2]) else 'MISSED')" "$1" "$2"; }

echo "Tervane Backup benchmarks ($runs rounds, the tools taking turns; median times, on $(df -h "$work" | awk 'NR==2 {print $1}'))"

# (a) and (d)
echo "(a) one 1 GiB file to a missing target"
head -c $((1024 * 1024 * 1024)) /dev/urandom > "$work/src/big.bin"
write_script BIG "" "big.bin" 1
write_script EMPTY "" "x%d" 0
compare a "tervane-run BIG" 'rm -f "$work/dst/big.bin"' "$(words "$runner" BIG)" \
  "the floor (1 MiB passes, one fdatasync)" 'rm -f "$work/rs/big.bin"' "$(words "$build/bench_copy_floor" "$work/src/big.bin" "$work/rs/big.bin")" \
  "rsync -t --fsync" 'rm -f "$work/rs/big.bin"' "$(words rsync -t --fsync "$work/src/big.bin" "$work/rs/big.bin")" \
  "cp --preserve=timestamps" 'rm -f "$work/rs/big.bin"' "$(words cp --preserve=timestamps "$work/src/big.bin" "$work/rs/big.bin")"
rm -f "$work/src/big.bin" "$work/dst/big.bin" "$work/rs/big.bin"
compare empty "tervane-run on an empty script" ':' "$(words "$runner" EMPTY)"
read -r _ m_a rfloor ra ca <<< "$a"
read -r _ m_empty <<< "$empty"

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
compare b "tervane-run MANY" 'rm -rf "$work/dst/many"; mkdir -p "$work/dst/many"' "$(words "$runner" MANY)" \
  "rsync -rt --fsync" 'rm -rf "$work/rs/many"' "$(words rsync -rt --fsync "$work/src/many/" "$work/rs/many/")"
read -r _ _ rb <<< "$b"

# (b')
echo "(b') the same 2000 files over older copies"
# older SRC DST: every file of SRC in DST as an older copy, shorter and dated 2001.
older() {
  python3 - "$1" "$2" <<'EOF'
import os, sys
src, dst = sys.argv[1], sys.argv[2]
os.makedirs(dst, exist_ok=True)
for name in os.listdir(src):
    path = os.path.join(dst, name)
    with open(path, "wb") as f:
        f.write(b"an older copy\n" * 100)
    os.utime(path, (978307200, 978307200))
EOF
}
# Each run over older copies keeps them as versions; the versions of earlier rounds are removed
# first, so that every round keeps the same.
versions_on='rm -rf "$work/dst/many/.tervane-versions"; older "$work/src/many" "$work/dst/many"'
compare b2 "tervane-run MANY (over older copies)" "$versions_on" "$(words "$runner" MANY)" \
  "rsync -rt --fsync (over older copies)" 'older "$work/src/many" "$work/rs/many"' "$(words rsync -rt --fsync "$work/src/many/" "$work/rs/many/")"
read -r _ _ rb2 <<< "$b2"
# The same with versions off, beside it in one run.
cp "$XDG_CONFIG_HOME/tervane/platform.ini" "$work/platform.ini.versions"
printf '[Versions]\r\nCount=0\r\n' >> "$XDG_CONFIG_HOME/tervane/platform.ini"
compare b2off "tervane-run MANY (versions off)" 'older "$work/src/many" "$work/dst/many"' "$(words "$runner" MANY)" \
  "rsync -rt --fsync (over older copies)" 'older "$work/src/many" "$work/rs/many"' "$(words rsync -rt --fsync "$work/src/many/" "$work/rs/many/")"
read -r _ _ rb2off <<< "$b2off"
cp "$work/platform.ini.versions" "$XDG_CONFIG_HOME/tervane/platform.ini"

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
compare c "tervane-run UP (up to date)" ':' "$(words "$runner" UP)" \
  "rsync -rt (up to date)" ':' "$(words rsync -rt "$work/src/up/" "$work/rs/up/")"
read -r t_c m_c rc <<< "$c"

# dialog RESULT NAME PREPARE: the dialog's run of script NAME, $runs rounds, each after PREPARE;
# sets RESULT to "median-seconds peak-kib" (the time from OK to the outcome box).
dialog() {
  local -n dialog_result=$1
  local times=() peak=0 round kib
  for round in $(seq "$runs"); do
    eval "$3"
    sync
    /usr/bin/time -f "%M" -o "$work/time.out" "$build/bench_dialog_run" "$2" > "$work/dialog.out" 2>"$work/err.out" || {
      echo "bench_dialog_run $2 failed:" >&2; cat "$work/err.out" >&2; exit 1; }
    times+=("$(cat "$work/dialog.out")")
    read -r kib < "$work/time.out"
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  dialog_result="$(python3 -c "import statistics, sys; print('%.3f' % (statistics.median(map(float, sys.argv[1:])) / 1000))" "${times[@]}") $peak"
}

echo "(c, dialog) the same run in the dialog, the view present (offscreen), from OK to the outcome box"
dialog d_c UP ':'
read -r t_dialog m_dialog <<< "$d_c"
/usr/bin/time -f "%M" -o "$work/time.out" "$build/bench_qt_floor" >/dev/null 2>&1
read -r m_floor < "$work/time.out"
printf '  %-40s %8.3f s  %8d KiB peak\n' "dialog run (OK to outcome)" "$t_dialog" "$m_dialog"
printf '  %-40s %8s    %8d KiB peak\n' "a bare Qt dialog (the floor)" "" "$m_floor"
r_dialog=$(python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$t_dialog" "$t_c")

# (e) and the scale: files of 1 KiB in 100 folders, entry k in folder k % 100, so that every
# group of copies waiting to be put in place spans many folders. One tree for each size.
sizes=(1000 5000 9999)
for n in "${sizes[@]}"; do
  python3 - "$work/src/scale$n" "$scripts/SCALE$n.TVS" "$n" <<'EOF'
import os, sys
root, script, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
for folder in range(100):
    os.makedirs(os.path.join(root, "d%02d" % folder), exist_ok=True)
sources, targets = [], []
for k in range(count):
    name = "d%02d/f%03d.txt" % (k % 100, k // 100)
    with open(os.path.join(root, name), "wb") as f:
        f.write(os.urandom(1024))
    dos = os.path.basename(root).upper() + "\\" + name.upper().replace("/", "\\")
    sources.append("File_%d=S:\\%s" % (k + 1, dos))
    targets.append("File_%d=T:\\%s" % (k + 1, dos))
lines = ["[BACKUP]", "NumFiles=%d" % count, "", "[SOURCE]"] + sources + ["", "[TARGET]"] + targets
open(script, "w", newline="").write("\r\n".join(lines) + "\r\n")
EOF
done
# fresh_targets N: the folders of the scale's targets, empty.
fresh_targets() {
  rm -rf "$work/dst/scale$1"
  for folder in $(seq -w 0 99); do mkdir -p "$work/dst/scale$1/d$folder"; done
}
declare -A first_runner first_dialog first_ratio up_runner up_dialog up_ratio
for n in "${sizes[@]}"; do
  echo "(scale) $n entries over 100 folders: first copy"
  compare fc "tervane-run SCALE$n" "fresh_targets $n" "$(words "$runner" "SCALE$n")" \
    "rsync -rt --fsync" "rm -rf \"\$work/rs/scale$n\"" "$(words rsync -rt --fsync "$work/src/scale$n/" "$work/rs/scale$n/")"
  dialog dfc "SCALE$n" "fresh_targets $n"
  printf '  %-40s %8.3f s  %8d KiB peak\n' "dialog run (OK to outcome)" $dfc
  echo "(scale) $n entries over 100 folders: up to date"
  compare uc "tervane-run SCALE$n (up to date)" ':' "$(words "$runner" "SCALE$n")" \
    "rsync -rt (up to date)" ':' "$(words rsync -rt "$work/src/scale$n/" "$work/rs/scale$n/")"
  dialog duc "SCALE$n" ':'
  printf '  %-40s %8.3f s  %8d KiB peak\n' "dialog run (OK to outcome)" $duc
  read -r t m r <<< "$fc"; first_runner[$n]="$t $m"; first_ratio[$n]=$r
  first_dialog[$n]=$dfc
  read -r t m r <<< "$uc"; up_runner[$n]="$t $m"; up_ratio[$n]=$r
  up_dialog[$n]=$duc
done
re=${first_ratio[9999]}

echo "(f) 200 files of 8 MiB to missing targets"
mkdir -p "$work/src/large"
for i in $(seq 0 199); do head -c $((8 << 20)) /dev/urandom > "$work/src/large/$(printf 'l%03d.bin' "$i")"; done
write_script LARGE "LARGE" "l%03d.bin" 200
compare f8 "tervane-run LARGE" 'rm -rf "$work/dst/large"; mkdir -p "$work/dst/large"' "$(words "$runner" LARGE)" \
  "rsync -rt --fsync" 'rm -rf "$work/rs/large"' "$(words rsync -rt --fsync "$work/src/large/" "$work/rs/large/")"
read -r _ _ rl <<< "$f8"
rm -rf "$work/src/large" "$work/dst/large" "$work/rs/large"

# On a FUSE mount: bindfs over a folder of the same disk, where every look asks the file system
# itself. No target: the figures say what a FUSE drive costs beside rsync on the same mount.
echo "(FUSE) the 2000 files of (b) to a bindfs mount of the same disk"
mkdir -p "$work/fuse-store" "$work/fuse"
if command -v bindfs >/dev/null && bindfs "$work/fuse-store" "$work/fuse" 2>/dev/null; then
  trap 'fusermount3 -u -z "$work/fuse" 2>/dev/null; rm -rf "$work"' EXIT
  printf 'F=%s\r\n' "$work/fuse" >> "$XDG_CONFIG_HOME/tervane/platform.ini"
  write_script FMANY "MANY" "f%04d.dat" 2000 F
  compare f "tervane-run to FUSE" 'rm -rf "$work/fuse/many"; mkdir -p "$work/fuse/many"' "$(words "$runner" FMANY)" \
    "rsync -rt --fsync to FUSE" 'rm -rf "$work/fuse/rs"' "$(words rsync -rt --fsync "$work/src/many/" "$work/fuse/rs/")"
  read -r _ _ rf <<< "$f"
  "$runner" FMANY >/dev/null
  rsync -rt "$work/src/many/" "$work/fuse/rs/"
  compare fu "tervane-run to FUSE (up to date)" ':' "$(words "$runner" FMANY)" \
    "rsync -rt to FUSE (up to date)" ':' "$(words rsync -rt "$work/src/many/" "$work/fuse/rs/")"
  read -r _ _ rfu <<< "$fu"
else
  echo "  skipped: bindfs is missing or FUSE cannot be mounted here"
  rf="-" rfu="-"
fi

echo
echo "Scale: seconds and peak KiB; the ratios are tervane-run / rsync, the median of the rounds'"
printf '  %-8s %-36s %-36s\n' entries "first copy: runner, dialog, ratio" "up to date: runner, dialog, ratio"
for n in "${sizes[@]}"; do
  read -r fr fm <<< "${first_runner[$n]}"; read -r fd fdm <<< "${first_dialog[$n]}"
  read -r ur um <<< "${up_runner[$n]}"; read -r ud udm <<< "${up_dialog[$n]}"
  printf '  %-8s %6.3f %6dK %6.3f %6dK %5s     %6.3f %6dK %6.3f %6dK %5s\n' "$n" "$fr" "$fm" "$fd" "$fdm" \
    "${first_ratio[$n]}" "$ur" "$um" "$ud" "$udm" "${up_ratio[$n]}"
done
# Each step's growth beside the entries' own: x5 from 1000 to 5000, x2 from 5000 to 9999.
figures_of() { local -n figures=$1; local n t m; for n in "${sizes[@]}"; do read -r t m <<< "${figures[$n]}"; printf "%s " "${!2}"; done; }
python3 - "${sizes[*]}" \
  "$(figures_of first_runner t)" "$(figures_of first_dialog t)" "$(figures_of up_runner t)" "$(figures_of up_dialog t)" \
  "$(figures_of first_runner m)" "$(figures_of first_dialog m)" "$(figures_of up_runner m)" "$(figures_of up_dialog m)" <<'EOF'
import sys
sizes = [int(x) for x in sys.argv[1].split()]
names = ["first copy, runner", "first copy, dialog", "up to date, runner", "up to date, dialog",
         "peak, first, runner", "peak, first, dialog", "peak, up to date, runner", "peak, up to date, dialog"]
for name, figures in zip(names, sys.argv[2:]):
    values = [float(x) for x in figures.split()]
    steps = []
    for i in range(1, len(sizes)):
        growth, entries = values[i] / values[i - 1], sizes[i] / sizes[i - 1]
        steps.append("%d->%d x%.2f for x%.2f%s" % (sizes[i - 1], sizes[i], growth, entries,
                                                   "" if growth <= entries * 1.10 else " FASTER"))
    print("  %-26s %s" % (name, "; ".join(steps)))
EOF

echo
echo "Ratios"
printf '  (a) tervane-run / the floor of a copy        %s   (target <= 1.05: %s)\n' "$rfloor" "$(verdict "$rfloor" 1.05)"
printf '  (a) tervane-run / rsync -t --fsync           %s   (target <= 0.85: %s)\n' "$ra" "$(verdict "$ra" 0.85)"
printf '  (a) tervane-run / cp --preserve=timestamps   %s\n' "$ca"
printf '  (b) tervane-run / rsync -rt --fsync          %s   (target <= 0.5: %s)\n' "$rb" "$(verdict "$rb" 0.5)"
printf "  (b') the same over older copies, versions kept %s   (target <= 0.5: %s)\n" "$rb2" "$(verdict "$rb2" 0.5)"
printf "  (b') the same with versions off                 %s\n" "$rb2off"
printf '  (c) tervane-run / rsync -rt                  %s   (target <= 0.4: %s)\n' "$rc" "$(verdict "$rc" 0.4)"
printf '  (c) peak memory of tervane-run               %d KiB   (target <= 16384 KiB: %s)\n' "$m_c" \
  "$( [ "$m_c" -le 16384 ] && echo holds || echo MISSED )"
printf '  (c) dialog run / tervane-run run           %s   (target <= 1.3: %s)\n' "$r_dialog" "$(verdict "$r_dialog" 1.3)"
printf '  (c) peak memory of the dialog              %d KiB   (target <= 24576 KiB: %s; a bare Qt dialog: %d KiB)\n' \
  "$m_dialog" "$( [ "$m_dialog" -le 24576 ] && echo holds || echo MISSED )" "$m_floor"
printf '  (e) 9999 in 100 folders / rsync -rt --fsync  %s   (target <= 0.5: %s)\n' "$re" "$(verdict "$re" 0.5)"
printf '  (f) 200 x 8 MiB / rsync -rt --fsync         %s   (target <= 0.9: %s)\n' "$rl" "$(verdict "$rl" 0.9)"
printf '  (FUSE) tervane-run / rsync -rt --fsync       %s\n' "$rf"
printf '  (FUSE) up to date: tervane-run / rsync -rt   %s\n' "$rfu"
extra=$((m_a - m_empty))
printf '  (d) peak memory during (a) - empty script    %d KiB   (target <= 2048 KiB: %s)\n' "$extra" \
  "$( [ "$extra" -le 2048 ] && echo holds || echo MISSED )"
