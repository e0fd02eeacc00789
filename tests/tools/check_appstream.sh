#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs each package's install component into a temporary prefix and checks its AppStream
# metadata as a software centre would: the program's component with its desktop entry, the
# runner's with its binary, each in the component of the package that carries that binary.
#   check_appstream.sh BUILD_DIR
set -euo pipefail
build=$1

command -v appstreamcli >/dev/null || { echo "appstreamcli is missing; skipped"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# check COMPONENT ID BINARY: the metadata ID.metainfo.xml is installed with COMPONENT, passes the
# pedantic validation, and names BINARY, which that component installs, and no other.
check() {
  local component=$1 id=$2 binary=$3 prefix=$work/$1 file
  cmake --install "$build" --component "$component" --prefix "$prefix" >/dev/null
  file=$prefix/share/metainfo/$id.metainfo.xml
  [ -f "$file" ] || { echo "the component $component installs no $id.metainfo.xml" >&2; exit 1; }
  appstreamcli validate --pedantic --no-net --no-color "$file"
  [ -x "$prefix/bin/$binary" ] || { echo "the component $component installs no bin/$binary" >&2; exit 1; }
  local named
  named=$(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$file")
  [ "$named" = "$binary" ] || { echo "$id provides the binaries '$named', not '$binary'" >&2; exit 1; }
}
check tervane org.tervane.Backup tervane
check tervane-run org.tervane.Backup.Runner tervane-run

# The program's launchable is the desktop entry that its component installs.
launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' \
  "$work/tervane/share/metainfo/org.tervane.Backup.metainfo.xml")
[ -f "$work/tervane/share/applications/$launchable" ] || {
  echo "the launchable $launchable is not installed" >&2
  exit 1
}
echo "AppStream metadata of both components valid"
