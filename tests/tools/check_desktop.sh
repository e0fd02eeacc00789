#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop reads from it: the desktop
# entry, the AppStream metadata, the manual pages and the icon at every size of the theme.
#   check_desktop.sh BUILD_DIR SIZE...
set -euo pipefail
build=$1
shift

command -v desktop-file-validate >/dev/null || { echo "desktop-file-validate is missing; skipped"; exit 77; }

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

desktop-file-validate "$prefix/share/applications/tervane.desktop"

if command -v appstreamcli >/dev/null; then
  # The id is the program's plain name, as the desktop entry's is; a reverse-DNS id would need a
  # domain of the project's, so that one warning is expected and every other finding fails.
  if ! output=$(appstreamcli validate --no-net --no-color "$prefix/share/metainfo/tervane.metainfo.xml" 2>&1); then
    findings=$(echo "$output" | grep -E '^[EWI]: ' | grep -v ' cid-desktopapp-is-not-rdns ' || true)
    if [ -n "$findings" ] || ! echo "$output" | grep -q 'warnings: 1$'; then
      echo "$output" >&2
      exit 1
    fi
  fi
  echo "AppStream metadata valid"
else
  echo "appstreamcli is missing; the AppStream metadata is not checked"
fi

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
