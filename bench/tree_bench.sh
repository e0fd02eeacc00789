#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Folder entries against rsync on the same trees, side by side in one run, as backup_bench.sh
# measures file entries: each command's target on a fresh file system of its own for every round,
# the tools taking turns, the ratios' median, min and max over the rounds, and a table at the end.
#   bench/tree_bench.sh [BUILD_DIR] [ROUNDS]      (ROUNDS: 5 unless given)
#
# (g) 100,000 files of 1 to 16 KiB in 1,000 folders (100 folders of 10, each of 100 files), one
#     folder entry: the first copy against rsync -rt --fsync (target <= 0.5), up to date against
#     rsync -rt (target <= 0.5), and the peak memory of each against rsync's;
# (h) the whole of /usr/share, a real tree that nobody here wrote (its links left out by both
#     tools): first copy and up to date against rsync, and tervane-run --verify after, which must
#     find every file the same;
# (scale) 10,000, 100,000 and 1,000,000 empty files in folders of 1,000, up to date: time and peak
#     memory beside rsync -rt, and whether the peak grows from 100,000 to 1,000,000 (target: by
#     no more than a tenth).
# The up-to-date runs, which write nothing, take turns on one copy of the tree, made once (cp -a).
set -euo pipefail

source "$(dirname "$0")/bench_lib.sh" "${1:-build}" "${2:-5}"

# tree_script NAME SOURCE-FOLDER TARGET-FOLDER: a script of one folder entry.
tree_script() {
  printf '[BACKUP]\r\nNumFiles=1\r\n\r\n[SOURCE]\r\nFile_1=%s\r\n\r\n[TARGET]\r\nFile_1=%s\r\n' "$2" "$3" \
    > "$scripts/$1.TVS"
}

echo "(g) 100,000 files of 1-16 KiB in 1,000 folders"
python3 - "$work/src/g" <<'PY'
import os, random, sys
random.seed(7)
block = os.urandom(16384)
for d in range(1000):
    folder = os.path.join(sys.argv[1], "d%02d" % (d // 100), "e%03d" % d)
    os.makedirs(folder)
    for f in range(100):
        with open(os.path.join(folder, "f%03d.dat" % f), "wb") as out:
            out.write(block[:random.randint(1024, 16384)])
PY
tree_script G 'S:\g\' 'T:\g\'
compare g1 "tervane-run G" ':' "$(words "$runner" -q G)" \
  "rsync -rt --fsync" ':' "$(words rsync -rt --fsync "$work/src/g/" "$work/t/g/")"
# up_to_date ID LABEL SCRIPT SOURCE TARGET: tervane-run and rsync -rt over a copy made once.
up_to_date() {
  fresh_target
  cp -a "$4" "$work/t/$5"
  reuse_target=1 compare "$1" "tervane-run $2 (up to date)" ':' "$(words "$runner" -q "$3")" \
    "rsync -rt (up to date)" ':' "$(words rsync -rt "$4/" "$work/t/$5/")"
  release_target
}
up_to_date g2 G G "$work/src/g" g
ratio_row "(g) 100,000 files, first copy: tervane-run / rsync -rt --fsync" g1 0 1 0.5
ratio_row "(g) up to date: tervane-run / rsync -rt" g2 0 1 0.5
memory_row "(g) peak memory of tervane-run, first copy" "$(peak_of g1:0)" "rsync $(peak_of g1:1) KiB" "$(peak_of g1:1)"
memory_row "(g) peak memory of tervane-run, up to date" "$(peak_of g2:0)" "rsync $(peak_of g2:1) KiB" "$(peak_of g2:1)"
rm -rf "$work/src/g"

echo "(h) the whole of /usr/share: $(find /usr/share -type f | wc -l) files, $(find /usr/share -type l | wc -l) links, $(du -sh /usr/share | cut -f1)"
tree_script H 'U:\' 'T:\usr\'
compare h1 "tervane-run H" ':' "$(words "$runner" -q H)" \
  "rsync -rt --fsync" ':' "$(words rsync -rt --fsync /usr/share/ "$work/t/usr/")"
up_to_date h2 H H /usr/share usr
ratio_row "(h) /usr/share, first copy: tervane-run / rsync -rt --fsync" h1 0 1
ratio_row "(h) up to date: tervane-run / rsync -rt" h2 0 1
fresh_target
"$runner" -q H >/dev/null 2>&1
if "$runner" --verify -q H > "$work/verify.out" 2>&1; then
  echo "  tervane-run --verify after the first copy: $(tail -n 1 "$work/verify.out")"
  table+=("| (h) tervane-run --verify after the first copy | $(tail -n 1 "$work/verify.out") | - | - | clean: holds |")
else
  echo "  tervane-run --verify after the first copy found differences:"; tail -n 5 "$work/verify.out"
  table+=("| (h) tervane-run --verify after the first copy | not clean | - | - | clean: MISSED |")
fi
release_target

echo "(scale) empty files in folders of 1,000, up to date"
# A million files need more inodes than the 4 GiB file system has by default.
mkfs_extra="-N 1200000"
sizes=(10000 100000 1000000)
for n in "${sizes[@]}"; do
  python3 - "$work/src/s$n" "$n" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    if i % 1000 == 0:
        folder = os.path.join(root, "d%04d" % (i // 1000))
        os.makedirs(folder)
    open(os.path.join(folder, "f%03d" % (i % 1000)), "wb").close()
PY
  tree_script "S$n" "S:\\s$n\\" "T:\\s$n\\"
  up_to_date "scale$n" "S$n" "S$n" "$work/src/s$n" "s$n"
  ratio_row "(scale) $n empty files up to date: tervane-run / rsync -rt" "scale$n" 0 1
  rm -rf "$work/src/s$n"
done
mkfs_extra=""
growth() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$(peak_of "scale1000000:$1")" "$(peak_of "scale100000:$1")"; }
echo "  the peak from 100,000 to 1,000,000 files: tervane-run x$(growth 0), rsync x$(growth 1)"
memory_row "(scale) peak memory of tervane-run at 1,000,000" "$(peak_of scale1000000:0)" \
  "at 100,000: $(peak_of scale100000:0) KiB; rsync $(peak_of scale1000000:1) KiB" $(( $(peak_of scale100000:0) * 11 / 10 ))

print_table
