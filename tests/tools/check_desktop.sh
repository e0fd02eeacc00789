#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix and checks what a desktop reads from it: the desktop
# entry, the manual pages and the icon at every size of the theme.
#   check_desktop.sh BUILD_DIR EXEC SIZE...
# EXEC is what the entry's Exec must say for the prefix the build was configured with.
set -euo pipefail
build=$1 exec=$2
shift 2

command -v desktop-file-validate >/dev/null || { echo "desktop-file-validate is missing; skipped"; exit 77; }

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

desktop-file-validate "$prefix/share/applications/org.tervane.Backup.desktop"

grep -qx "Exec=$exec" "$prefix/share/applications/org.tervane.Backup.desktop" || {
  echo "the desktop entry does not start '$exec'" >&2
  exit 1
}

for page in tervane tervane-run; do
  file="$prefix/share/man/man1/$page.1"
  [ -f "$file" ] || { echo "no manual page $page.1" >&2; exit 1; }
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$page.1: $warnings" >&2; exit 1; }
  fi
done

# A PNG's width and height are the two big-endian words after its IHDR chunk's type.
for size in "$@"; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/tervane.png"
  [ -f "$icon" ] || { echo "no icon at $size x $size" >&2; exit 1; }
  read -r width height < <(od -An -tu1 -j16 -N8 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$width $height" = "$size $size" ] || { echo "the $size x $size icon is $width x $height" >&2; exit 1; }
done
scalable="$prefix/share/icons/hicolor/scalable/apps/tervane.svg"
grep -q '<svg' "$scalable" 2>/dev/null || { echo "no scalable icon" >&2; exit 1; }
echo "desktop entry, manual pages and icons ($* and scalable) installed and valid"
