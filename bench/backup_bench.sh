#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures tervane-run against cp and rsync on the same work, side by side in one run, and prints
# the figures, the ratios with their targets and, at the end, one table of them all. Not a test:
# it takes about a quarter of an hour and needs about 8 GiB of free disk.
#   bench/backup_bench.sh [BUILD_DIR] [ROUNDS]      (ROUNDS: 5 unless given)
#
# Every command writes to a target of its own, made afresh just before it: as root a new ext4 with
# a journal, as users' disks have, on a loop device over an image written whole once; otherwise a
# new folder, the old ones moved aside rather than removed, since a file system hands out freed
# inodes in ways that would flatter whichever tool comes after a removal. The tools take turns,
# their order reversed every other round, and each ratio is taken within each round: its median,
# min and max over the rounds are printed.
#
# (a) one 1 GiB file to a missing target: tervane-run / the floor of a durable copy (bench_copy_floor
#     --write-behind: 1 MiB passes, the write-back started behind them, fdatasync, the folder's
#     fsync; target <= 1.05), and beside it the plain floor (1 MiB passes, one fdatasync),
#     rsync -t --fsync (target <= 0.85), cp then sync -f, and cp alone, whose data is still in
#     memory when it ends;
# (b) 2000 files of 16 KiB to missing targets: tervane-run / rsync -rt --fsync (target <= 0.5);
# (b') the same over older copies of them, which the run keeps as versions: tervane-run / rsync
#     -rt --fsync (target <= 0.4), and beside it the same with versions off;
# (c) 9999 entries, all up to date: tervane-run / rsync -rt over the same files (target <= 0.4),
#     and tervane-run's peak memory then (target <= 16 MiB);
# (c, dialog) the same run in the dialog with its view (offscreen), from OK to the outcome box:
#     against tervane-run's whole run of (c) (target <= 1.3), its peak memory against that of a
#     bare Qt dialog of a label and a button (target: at most 6 MiB above it);
# (d) peak memory during (a): within 2 MiB of tervane-run on an empty script;
# (e) 9999 files of 1 KiB in 100 folders, the entries taking the folders in turn, to missing
#     targets: tervane-run / rsync -rt --fsync (target <= 0.5);
# (f) 200 files of 8 MiB to missing targets: tervane-run / rsync -rt --fsync (target <= 0.9);
# (usr) 9999 files of /usr/share, spread over its folders, first copy and up to date: peak memory
#     of tervane-run (target <= 16 MiB) and of the dialog (at most 6 MiB above the bare Qt
#     dialog), beside rsync -rt --files-from;
# (scale) the files of (e) at 1000, 5000 and 9999 entries, first copy and up to date: time and
#     peak memory of tervane-run and of the dialog's run, beside rsync; and whether any step grows
#     faster than the entries do (a step more than a tenth above the entries' own growth is
#     marked: the disk's times vary by about that from round to round);
# (FUSE) the files of (b) to a bindfs mount over the fresh target, first copy and up to date,
#     beside rsync on the same mount (target <= 1.0 for the first copy);
# (sshfs) the same to an sshfs mount of an sshd of the bench's own on 127.0.0.1, beside rsync on
#     the same mount (target <= 1.0 for the first copy) and, for information, rsync over ssh to
#     the same sshd.
set -euo pipefail

source "$(dirname "$0")/bench_lib.sh" "${1:-build}" "${2:-5}"

# (a) and (d)
echo "(a) one 1 GiB file to a missing target"
head -c $((1024 * 1024 * 1024)) /dev/urandom > "$work/src/big.bin"
write_script BIG "" "big.bin" 1
write_script EMPTY "" "x%d" 0
compare a "tervane-run BIG" ':' "$(words "$runner" BIG)" \
  "the floor with write-behind" ':' "$(words "$floor" --write-behind "$work/src/big.bin" "$work/t/big.bin")" \
  "the floor (1 MiB passes, one fdatasync)" ':' "$(words "$floor" "$work/src/big.bin" "$work/t/big.bin")" \
  "rsync -t --fsync" ':' "$(words rsync -t --fsync "$work/src/big.bin" "$work/t/big.bin")" \
  "cp --preserve=timestamps, then sync -f" ':' \
    "$(words sh -c 'cp --preserve=timestamps "$1" "$2" && sync -f "$2"' sh "$work/src/big.bin" "$work/t/big.bin")" \
  "cp --preserve=timestamps (no sync)" ':' "$(words cp --preserve=timestamps "$work/src/big.bin" "$work/t/big.bin")"
rm -f "$work/src/big.bin"
ratio_row "(a) 1 GiB: tervane-run / the floor with write-behind" a 0 1 1.05
ratio_row "(a) 1 GiB: tervane-run / the plain floor (one fdatasync)" a 0 2
ratio_row "(a) 1 GiB: tervane-run / rsync -t --fsync" a 0 3 0.85
ratio_row "(a) 1 GiB: tervane-run / cp, then sync -f" a 0 4
ratio_row "(a) 1 GiB: tervane-run / cp (no sync)" a 0 5
compare empty "tervane-run on an empty script" ':' "$(words "$runner" EMPTY)"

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
compare b "tervane-run MANY" 'mkdir "$work/t/many"' "$(words "$runner" MANY)" \
  "rsync -rt --fsync" ':' "$(words rsync -rt --fsync "$work/src/many/" "$work/t/many/")"
ratio_row "(b) 2000 x 16 KiB: tervane-run / rsync -rt --fsync" b 0 1 0.5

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
compare b2 "tervane-run MANY (over older copies)" 'older "$work/src/many" "$work/t/many"' "$(words "$runner" MANY)" \
  "rsync -rt --fsync (over older copies)" 'older "$work/src/many" "$work/t/many"' "$(words rsync -rt --fsync "$work/src/many/" "$work/t/many/")" \
  "tervane-run MANY (versions off)" 'older "$work/src/many" "$work/t/many"' "$(words env XDG_CONFIG_HOME="$versions_off" "$runner" MANY)"
ratio_row "(b') over older copies, versions kept / rsync -rt --fsync" b2 0 1 0.4
ratio_row "(b') over older copies, versions off / rsync -rt --fsync" b2 2 1

# (c) and (c, dialog)
echo "(c) 9999 entries, all up to date; the same run in the dialog, the view present (offscreen), from OK to the outcome box"
mkdir -p "$work/src/up"
python3 - "$work/src/up" <<'EOF'
import os, sys
for i in range(9999):
    with open(os.path.join(sys.argv[1], "u%04d.txt" % i), "wb") as f:
        f.write(b"%d\n" % i)
EOF
write_script UP "UP" "u%04d.txt" 9999
populate_up='mkdir "$work/t/up"; "$runner" UP >/dev/null'
compare c "tervane-run UP (up to date)" "$populate_up" "$(words "$runner" UP)" \
  "rsync -rt (up to date)" 'rsync -rt "$work/src/up/" "$work/t/up/"' "$(words rsync -rt "$work/src/up/" "$work/t/up/")" \
  "dialog run (OK to outcome)" "$populate_up" "own-time $(words "$build/bench_dialog_run" UP)"
m_floor=0
for round in $(seq "$runs"); do
  /usr/bin/time -f "%M" -o "$work/time.out" "$build/bench_qt_floor" >/dev/null 2>&1
  read -r kib < "$work/time.out"
  [ "$kib" -gt "$m_floor" ] && m_floor=$kib
done
printf '  %-44s %8s                  %8d KiB peak\n' "a bare Qt dialog (the floor)" "" "$m_floor"
ratio_row "(c) 9999 up to date: tervane-run / rsync -rt" c 0 1 0.4
ratio_row "(c, dialog) the dialog's run / tervane-run's" c 2 0 1.3
memory_row "(c) peak memory of tervane-run" "$(peak_of c:0)" "rsync $(peak_of c:1) KiB" 16384
memory_row "(c, dialog) peak memory of the dialog" "$(peak_of c:2)" "a bare Qt dialog $m_floor KiB" $((m_floor + 6144))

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
# scale_folders N: the folders of the scale's targets, empty.
scale_folders() {
  local folder
  for folder in $(seq -w 0 99); do mkdir -p "$work/t/scale$1/d$folder"; done
}
for n in "${sizes[@]}"; do
  echo "(scale) $n entries over 100 folders: first copy"
  compare "first$n" "tervane-run SCALE$n" "scale_folders $n" "$(words "$runner" "SCALE$n")" \
    "rsync -rt --fsync" ':' "$(words rsync -rt --fsync "$work/src/scale$n/" "$work/t/scale$n/")" \
    "dialog run (OK to outcome)" "scale_folders $n" "own-time $(words "$build/bench_dialog_run" "SCALE$n")"
  echo "(scale) $n entries over 100 folders: up to date"
  populate="scale_folders $n; $(words "$runner" "SCALE$n") >/dev/null"
  compare "up$n" "tervane-run SCALE$n (up to date)" "$populate" "$(words "$runner" "SCALE$n")" \
    "rsync -rt (up to date)" "$(words rsync -rt "$work/src/scale$n/" "$work/t/scale$n/")" \
      "$(words rsync -rt "$work/src/scale$n/" "$work/t/scale$n/")" \
    "dialog run (OK to outcome)" "$populate" "own-time $(words "$build/bench_dialog_run" "SCALE$n")"
done
ratio_row "(e) 9999 x 1 KiB in 100 folders: tervane-run / rsync -rt --fsync" first9999 0 1 0.5
ratio_row "(e) the same in the dialog: the dialog's run / rsync -rt --fsync" first9999 2 1

echo "(f) 200 files of 8 MiB to missing targets"
mkdir -p "$work/src/large"
for i in $(seq 0 199); do head -c $((8 << 20)) /dev/urandom > "$work/src/large/$(printf 'l%03d.bin' "$i")"; done
write_script LARGE "LARGE" "l%03d.bin" 200
compare f8 "tervane-run LARGE" 'mkdir "$work/t/large"' "$(words "$runner" LARGE)" \
  "rsync -rt --fsync" ':' "$(words rsync -rt --fsync "$work/src/large/" "$work/t/large/")"
rm -rf "$work/src/large"
ratio_row "(f) 200 x 8 MiB: tervane-run / rsync -rt --fsync" f8 0 1 0.9

# (usr): files whose folders are /usr/share's own, most of them far larger than the entries taken
# from them. Every k-th regular file, in the order of a sorted walk, whose path a script can carry:
# a script's paths are in upper case, so a name that another in its folder differs from only in
# case is left out, and so is all below it.
echo "(usr) 9999 files of /usr/share, spread over its folders"
python3 - "$scripts/USR.TVS" "$work/usr.files" "$work/usr.folders" <<'EOF'
import collections, os, sys
script, list_file, folders_file = sys.argv[1:4]
root, prefix = "/usr/share", "T:\\USR\\"
allowed = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._+-/")
found = []
for folder, subfolders, names in os.walk(root):
    folded = collections.Counter(n.lower() for n in subfolders + names)
    unique = lambda n: folded[n.lower()] == 1
    subfolders[:] = sorted(filter(unique, subfolders))
    for name in sorted(filter(unique, names)):
        path = os.path.join(folder, name)
        relative = os.path.relpath(path, root)
        if (set(relative) <= allowed and len(prefix) + len(relative) <= 127
                and not os.path.islink(path) and os.path.isfile(path) and os.access(path, os.R_OK)):
            found.append(relative)
count = min(9999, len(found))
chosen = [found[i * len(found) // count] for i in range(count)]
dos = [p.replace("/", "\\") for p in chosen]
lines = ["[BACKUP]", "NumFiles=%d" % count, "", "[SOURCE]"]
lines += ["File_%d=U:\\%s" % (i + 1, p) for i, p in enumerate(dos)]
lines += ["", "[TARGET]"] + ["File_%d=%s%s" % (i + 1, prefix, p) for i, p in enumerate(dos)]
open(script, "w", newline="").write("\r\n".join(lines) + "\r\n")
open(list_file, "w").write("".join(p + "\n" for p in chosen))
folders = sorted({os.path.join("usr", os.path.dirname(p)) for p in chosen})
open(folders_file, "w").write("".join(f + "\n" for f in folders))
print("  %d files in %d folders of /usr/share, %.0f MiB" % (count, len(folders),
      sum(os.path.getsize(os.path.join(root, p)) for p in chosen) / 2**20))
EOF
usr_folders='(cd "$work/t" && xargs -d "\n" -a "$work/usr.folders" mkdir -p)'
rsync_usr() { words rsync -rt "$@" --files-from="$work/usr.files" /usr/share/ "$work/t/usr/"; }
compare usr1 "tervane-run USR" "$usr_folders" "$(words "$runner" USR)" \
  "rsync -rt --fsync --files-from" ':' "$(rsync_usr --fsync)" \
  "dialog run (OK to outcome)" "$usr_folders" "own-time $(words "$build/bench_dialog_run" USR)"
populate_usr="$usr_folders; \"\$runner\" USR >/dev/null"
compare usr2 "tervane-run USR (up to date)" "$populate_usr" "$(words "$runner" USR)" \
  "rsync -rt --files-from (up to date)" "$(rsync_usr)" "$(rsync_usr)" \
  "dialog run (OK to outcome, up to date)" "$populate_usr" "own-time $(words "$build/bench_dialog_run" USR)"
ratio_row "(usr) 9999 of /usr/share, first copy: tervane-run / rsync -rt --fsync" usr1 0 1
ratio_row "(usr) up to date: tervane-run / rsync -rt" usr2 0 1
memory_row "(usr) peak memory of tervane-run, first copy" "$(peak_of usr1:0)" "rsync $(peak_of usr1:1) KiB" 16384
memory_row "(usr) peak memory of tervane-run, up to date" "$(peak_of usr2:0)" "rsync $(peak_of usr2:1) KiB" 16384
memory_row "(usr) peak memory of the dialog, first copy" "$(peak_of usr1:2)" "a bare Qt dialog $m_floor KiB" $((m_floor + 6144))
memory_row "(usr) peak memory of the dialog, up to date" "$(peak_of usr2:2)" "a bare Qt dialog $m_floor KiB" $((m_floor + 6144))

# On FUSE mounts every look asks the file system itself, and no notification tells of changes.
write_script FMANY "MANY" "f%04d.dat" 2000 F
write_script GMANY "MANY" "f%04d.dat" 2000 G
echo "(FUSE) the 2000 files of (b) to a bindfs mount over the fresh target"
if command -v bindfs >/dev/null && command -v fusermount3 >/dev/null \
  && mkdir -p "$work/probe" && bindfs "$work/probe" "$work/fuse" 2>/dev/null && fusermount3 -u "$work/fuse"; then
  bindfs_up='mkdir "$work/t/store"; bindfs "$work/t/store" "$work/fuse"'
  compare fuse1 "tervane-run to FUSE" "$bindfs_up; mkdir \"\$work/fuse/many\"" "$(words "$runner" FMANY)" \
    "rsync -rt --fsync to FUSE" "$bindfs_up" "$(words rsync -rt --fsync "$work/src/many/" "$work/fuse/many/")"
  compare fuse2 "tervane-run to FUSE (up to date)" "$bindfs_up; mkdir \"\$work/fuse/many\"; \"\$runner\" FMANY >/dev/null" "$(words "$runner" FMANY)" \
    "rsync -rt to FUSE (up to date)" "$bindfs_up; rsync -rt \"\$work/src/many/\" \"\$work/fuse/many/\"" \
      "$(words rsync -rt "$work/src/many/" "$work/fuse/many/")"
  ratio_row "(FUSE) bindfs, 2000 x 16 KiB: tervane-run / rsync -rt --fsync there" fuse1 0 1 1.0
  ratio_row "(FUSE) bindfs, up to date: tervane-run / rsync -rt there" fuse2 0 1
else
  echo "  skipped: bindfs is missing or FUSE cannot be mounted here (tools/install-deps.sh bench installs bindfs)"
  table+=("| (FUSE) bindfs | - | - | - | skipped: no bindfs or no FUSE here |")
fi

# An sshd of the bench's own on a free port of 127.0.0.1, which lets in only a key made for it.
echo "(sshfs) the 2000 files of (b) to an sshfs mount of a local sshd"
start_sshd() {
  command -v sshfs >/dev/null && [ -x /usr/sbin/sshd ] && command -v ssh-keygen >/dev/null || return 1
  local dir="$work/ssh" port
  mkdir -p "$dir"
  chmod 700 "$dir"
  ssh-keygen -q -t ed25519 -N '' -f "$dir/host" && ssh-keygen -q -t ed25519 -N '' -f "$dir/id" || return 1
  port=$(python3 -c "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])")
  # The folder where a root sshd drops its privileges; the system's own sshd makes it at its start.
  if [ "$(id -u)" -eq 0 ]; then mkdir -p /run/sshd; fi
  cat > "$dir/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $dir/host
PidFile $dir/sshd.pid
AuthorizedKeysFile $dir/id.pub
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
PermitRootLogin prohibit-password
Subsystem sftp /usr/lib/openssh/sftp-server
EOF
  cat > "$dir/config" <<EOF
Host tervane-bench
  HostName 127.0.0.1
  Port $port
  User $(id -un)
  IdentityFile $dir/id
  IdentitiesOnly yes
  UserKnownHostsFile $dir/known_hosts
  StrictHostKeyChecking accept-new
  BatchMode yes
  LogLevel ERROR
EOF
  /usr/sbin/sshd -f "$dir/sshd_config" -E "$dir/sshd.log" || return 1
  local tries
  for tries in $(seq 50); do
    [ -s "$dir/sshd.pid" ] && sshd_pid=$(cat "$dir/sshd.pid")
    ssh -F "$dir/config" tervane-bench true 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
if start_sshd; then
  ssh_config="$work/ssh/config"
  sshfs_up="mkdir \"\$work/t/store\"; sshfs -F $(words "$ssh_config") tervane-bench:$(words "$work/t/store") \"\$work/sshfs\""
  over_ssh() { words rsync -rt "$@" -e "ssh -F $ssh_config" "$work/src/many/" "tervane-bench:$work/t/store/many/"; }
  compare ssh1 "tervane-run to sshfs" "$sshfs_up; mkdir \"\$work/sshfs/many\"" "$(words "$runner" GMANY)" \
    "rsync -rt --fsync to sshfs" "$sshfs_up" "$(words rsync -rt --fsync "$work/src/many/" "$work/sshfs/many/")" \
    "rsync -rt --fsync over ssh" 'mkdir "$work/t/store"' "$(over_ssh --fsync)"
  compare ssh2 "tervane-run to sshfs (up to date)" "$sshfs_up; mkdir \"\$work/sshfs/many\"; \"\$runner\" GMANY >/dev/null" "$(words "$runner" GMANY)" \
    "rsync -rt to sshfs (up to date)" "$sshfs_up; rsync -rt \"\$work/src/many/\" \"\$work/sshfs/many/\"" \
      "$(words rsync -rt "$work/src/many/" "$work/sshfs/many/")" \
    "rsync -rt over ssh (up to date)" "mkdir \"\$work/t/store\"; $(over_ssh)" "$(over_ssh)"
  ratio_row "(sshfs) 2000 x 16 KiB: tervane-run / rsync -rt --fsync on the mount" ssh1 0 1 1.0
  ratio_row "(sshfs) 2000 x 16 KiB: tervane-run / rsync -rt --fsync over ssh" ssh1 0 2
  ratio_row "(sshfs) up to date: tervane-run / rsync -rt on the mount" ssh2 0 1
  ratio_row "(sshfs) up to date: tervane-run / rsync -rt over ssh" ssh2 0 2
else
  echo "  skipped: sshfs or sshd is missing, or the bench's sshd did not start (tools/install-deps.sh bench installs them)"
  table+=("| (sshfs) | - | - | - | skipped: no sshfs or sshd here |")
fi

extra=$(( $(peak_of a:0) - $(peak_of empty:0) ))
memory_row "(d) peak memory during (a), above an empty script's" "$extra" "an empty script $(peak_of empty:0) KiB" 2048

echo
echo "Scale: median seconds and peak KiB; the ratios are tervane-run / rsync, the median of the rounds'"
printf '  %-8s %-36s %-36s\n' entries "first copy: runner, dialog, ratio" "up to date: runner, dialog, ratio"
for n in "${sizes[@]}"; do
  read -r fr _ _ fm <<< "${fig[first$n:0]}"; read -r fd _ _ fdm <<< "${fig[first$n:2]}"
  read -r ur _ _ um <<< "${fig[up$n:0]}"; read -r ud _ _ udm <<< "${fig[up$n:2]}"
  read -r fq _ <<< "${fig[first$n:0/1]}"; read -r uq _ <<< "${fig[up$n:0/1]}"
  printf '  %-8s %6.3f %6dK %6.3f %6dK %5.2f     %6.3f %6dK %6.3f %6dK %5.2f\n' "$n" "$fr" "$fm" "$fd" "$fdm" "$fq" \
    "$ur" "$um" "$ud" "$udm" "$uq"
done
# Each step's growth beside the entries' own: x5 from 1000 to 5000, x2 from 5000 to 9999.
figures_of() { local n field=$2; for n in "${sizes[@]}"; do read -r -a values <<< "${fig[$1$n:$3]}"; printf "%s " "${values[field]}"; done; }
python3 - "${sizes[*]}" \
  "$(figures_of first 0 0)" "$(figures_of first 0 2)" "$(figures_of up 0 0)" "$(figures_of up 0 2)" \
  "$(figures_of first 3 0)" "$(figures_of first 3 2)" "$(figures_of up 3 0)" "$(figures_of up 3 2)" <<'EOF'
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

print_table
