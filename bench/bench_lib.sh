#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the benchmarks share, sourced by each: the build's programs, a work folder that goes when
# the bench ends, a home of its own with the drives S: (sources), T: (the fresh target), U:
# (/usr/share), F: and G: (a bindfs and an sshfs mount over the target), a fresh file system for
# each command of each round, and compare, which times commands side by side in turns and keeps
# their figures for the table at the end.
#   source bench/bench_lib.sh BUILD_DIR ROUNDS

build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
runner="$build/tervane-run"
floor="$build/bench_copy_floor"
for program in "$runner" "$floor" "$build/bench_dialog_run" "$build/bench_qt_floor"; do
  [ -x "$program" ] || { echo "no $program: build first (make test builds the benchmarks)" >&2; exit 2; }
done
for tool in rsync cp /usr/bin/time python3 mountpoint; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (tools/install-deps.sh bench installs it)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/var/tmp}/tervane-bench-XXXXXX")
loop="" sshd_pid=""
cleanup() {
  local mount
  for mount in "$work/fuse" "$work/sshfs"; do
    if mountpoint -q "$mount" 2>/dev/null; then fusermount3 -u -z "$mount" || true; fi
  done
  if mountpoint -q "$work/t" 2>/dev/null; then umount "$work/t" || true; fi
  if [ -n "$loop" ]; then losetup -d "$loop" || true; fi
  if [ -n "$sshd_pid" ]; then kill "$sshd_pid" 2>/dev/null || true; fi
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
free_kib=$(df -k --output=avail "$work" | tail -n 1)
[ "$free_kib" -ge $((8 << 20)) ] || { echo "$work has $((free_kib >> 20)) GiB free; the bench needs 8" >&2; exit 2; }

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
scripts="$XDG_DATA_HOME/tervane"
mkdir -p "$XDG_CONFIG_HOME/tervane" "$scripts" "$work/src" "$work/t" "$work/aside" "$work/fuse" "$work/sshfs"
# S: the sources, T: the fresh target, U: /usr/share, F: a bindfs mount and G: an sshfs mount over
# the fresh target.
printf '[Drives]\r\nS=%s\r\nT=%s\r\nU=/usr/share\r\nF=%s\r\nG=%s\r\n' "$work/src" "$work/t" "$work/fuse" "$work/sshfs" \
  > "$XDG_CONFIG_HOME/tervane/platform.ini"
# The same drives with versions off, for tervane-run run with XDG_CONFIG_HOME=$versions_off.
versions_off="$work/home/.config-versions-off"
mkdir -p "$versions_off/tervane"
{ cat "$XDG_CONFIG_HOME/tervane/platform.ini"; printf '\r\n[Versions]\r\nCount=0\r\n'; } > "$versions_off/tervane/platform.ini"

# The targets' file systems. The image is written whole once, so that no round's writes allocate
# blocks of the disk beneath it; direct I/O keeps its data out of a second page cache.
fresh=folder
disk=$(df --output=source,fstype "$work" | tail -n 1 | awk '{print $2 " on " $1}')
if [ "$(id -u)" -eq 0 ] && command -v mkfs.ext4 >/dev/null && command -v losetup >/dev/null; then
  if dd if=/dev/zero of="$work/targets.img" bs=1M count=4096 conv=fsync status=none \
    && loop=$(losetup --find --show --direct-io=on "$work/targets.img" 2>/dev/null || losetup --find --show "$work/targets.img"); then
    fresh=loop
    io=$( [ "$(losetup -n -O DIO "$loop" | tr -d ' ')" = 1 ] && echo "direct I/O" || echo "buffered I/O")
    filesystem="a fresh ext4 with a journal for each command of each round (mkfs.ext4 $(mkfs.ext4 -V 2>&1 | awk 'NR==1 {print $2}'), 4 GiB, on $loop with $io over an image on $disk)"
  fi
fi
if [ "$fresh" = folder ]; then
  why=$( [ "$(id -u)" -ne 0 ] && echo "not root" || echo "no loop device here")
  filesystem="$why, so no file system of its own per round: a fresh folder for each command of each round on $disk, the old ones moved aside"
fi

# fresh_target: an empty target at $work/t for the next command, the last one's taken down.
aside=0
fresh_target() {
  release_target
  if [ "$fresh" = loop ]; then
    mkfs.ext4 -q -F -E nodiscard,lazy_itable_init=0 ${mkfs_extra:-} "$loop"
    mount "$loop" "$work/t"
  else
    aside=$((aside + 1))
    mv "$work/t" "$work/aside/$aside"
    mkdir "$work/t"
  fi
}
# release_target: the mounts over the target taken down, then the target's own; unmounting writes
# out what a command left in memory, after its time was taken.
release_target() {
  local mount
  for mount in "$work/fuse" "$work/sshfs"; do
    if mountpoint -q "$mount"; then fusermount3 -u "$mount"; fi
  done
  if [ "$fresh" = loop ] && mountpoint -q "$work/t"; then umount "$work/t"; fi
}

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

# compare ID LABEL PREPARE COMMAND [LABEL PREPARE COMMAND...]: each round runs, for each command in
# turn, PREPARE on a fresh target and then COMMAND (a string of quoted words), timed; $runs rounds,
# the order reversed every other round, so that a disk that speeds up or slows down during the
# bench weighs on every tool alike. A COMMAND that begins with "own-time " prints its own time in
# milliseconds as its last line (the dialog's, from OK to the outcome box), taken instead of the
# whole process's. With reuse_target set, every command runs on the target as it is, made once
# before (for up-to-date runs, which write nothing, over trees too large to copy for each command).
# Prints each command's median time with its min and max, and its peak RSS; keeps
# in fig[ID:I] the median, min, max and peak of command I (from 0) and in fig[ID:I/J] the median,
# min and max over the rounds of I's time against J's in the same round.
declare -A fig
compare() {
  local id=$1; shift
  local labels=() prepares=() commands=()
  while [ $# -gt 0 ]; do labels+=("$1"); prepares+=("$2"); commands+=("$3"); shift 3; done
  local count=${#labels[@]}
  local times=() peaks=() round i index seconds kib argv command own started ended
  for round in $(seq "$runs"); do
    for i in $(seq 0 $((count - 1))); do
      index=$(( round % 2 ? i : count - 1 - i ))
      [ -n "${reuse_target:-}" ] || fresh_target
      eval "${prepares[index]}"
      sync
      command=${commands[index]} own=""
      if [[ $command == "own-time "* ]]; then own=1 command=${command#own-time }; fi
      eval "argv=($command)"
      # The time to the nanosecond around the command (GNU time gives hundredths only), its peak
      # memory from GNU time.
      started=$(date +%s%N)
      /usr/bin/time -f "%M" -o "$work/time.out" "${argv[@]}" >"$work/out" 2>"$work/err.out" || {
        echo "${labels[index]} failed:" >&2; tail -n 20 "$work/err.out" >&2; exit 1; }
      ended=$(date +%s%N)
      read -r kib < "$work/time.out"
      if [ -n "$own" ]; then
        seconds=$(python3 -c "import sys; print(float(sys.argv[1]) / 1000)" "$(tail -n 1 "$work/out")")
      else
        seconds=$(python3 -c "print(($ended - $started) / 1e9)")
      fi
      times[index]+="$seconds "
      [ "$kib" -gt "${peaks[index]:-0}" ] && peaks[index]=$kib
    done
  done
  [ -n "${reuse_target:-}" ] || release_target
  local assignments
  assignments=$(python3 - "$id" "${peaks[*]}" "${times[@]}" <<'PY'
import statistics, sys
name, peaks, runs = sys.argv[1], sys.argv[2].split(), [[float(x) for x in arg.split()] for arg in sys.argv[3:]]
def spread(values):
    return "%.4f %.4f %.4f" % (statistics.median(values), min(values), max(values))
for i, run in enumerate(runs):
    print('fig[%s:%d]="%s %s"' % (name, i, spread(run), peaks[i]))
    for j, other in enumerate(runs):
        if i != j:
            print('fig[%s:%d/%d]="%s"' % (name, i, j, spread([a / b if b else float("inf") for a, b in zip(run, other)])))
PY
)
  eval "$assignments"
  local med min max peak
  for i in $(seq 0 $((count - 1))); do
    read -r med min max peak <<< "${fig[$id:$i]}"
    printf '  %-44s %8.3f s (%.3f-%.3f)  %8d KiB peak\n' "${labels[i]}" "$med" "$min" "$max" "$peak"
  done
  for i in $(seq 1 $((count - 1))); do
    read -r med min max <<< "${fig[$id:0/$i]}"
    printf '  %-44s %8.2f   (%.2f-%.2f)\n' "${labels[0]} / ${labels[i]}" "$med" "$min" "$max"
  done
}

# words ARG...: the arguments quoted as one string for compare.
words() { printf '%q ' "$@"; }

# The table at the end: one line for each figure that a target or the README speaks of.
table=()
verdict() { python3 -c "import sys; print('holds' if float(sys.argv[1]) <= float(sys.argv[2]) else 'MISSED')" "$1" "$2"; }
# ratio_row TEXT ID I J [TARGET]: command I of ID against command J, their medians and the ratio.
ratio_row() {
  local med min max peak ti tj target=${5:-}
  read -r ti _ _ _ <<< "${fig[$2:$3]}"
  read -r tj _ _ _ <<< "${fig[$2:$4]}"
  read -r med min max <<< "${fig[$2:$3/$4]}"
  table+=("$(printf '| %s | %.3f s | %.3f s | %.2f (%.2f-%.2f) | %s |' "$1" "$ti" "$tj" "$med" "$min" "$max" \
    "$( [ -n "$target" ] && echo "<= $target: $(verdict "$med" "$target")" || echo "-")")")
}
# memory_row TEXT KIB BESIDE-TEXT TARGET-KIB: a peak against its target.
memory_row() {
  table+=("$(printf '| %s | %d KiB | %s | - | <= %d KiB: %s |' "$1" "$2" "$3" "$4" "$( [ "$2" -le "$4" ] && echo holds || echo MISSED)")")
}
# print_table: the table of the rows kept, with how they were measured.
print_table() {
  echo
  echo "The table ($runs rounds, the tools taking turns; targets: $filesystem)"
  echo "| work | Tervane | beside it | ratio: median (min-max) | target |"
  echo "|---|---|---|---|---|"
  printf '%s\n' "${table[@]}"
}
peak_of() { local peak; read -r _ _ _ peak <<< "${fig[$1]}"; echo "$peak"; }

echo "Tervane Backup benchmarks: $("$runner" --version), $(rsync --version | head -n 1 | awk '{print "rsync " $3}'), Linux $(uname -r), $(nproc) CPUs"
echo "$runs rounds, the tools taking turns; targets: $filesystem; sources on $disk"
[ "$runs" -ge 5 ] || echo "(fewer than 5 rounds: the min and max say little)"
