#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix and removes it again as `make uninstall` does: every
# file installed goes, so do the program's own folders, and nothing else is touched.
#   check_uninstall.sh BUILD_DIR UNINSTALL_SCRIPT
set -euo pipefail
build=$1 script=$2

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
# A file of the user's in a shared folder, which must stay.
mkdir -p "$prefix/share/applications"
echo keep >"$prefix/share/applications/other.desktop"

cmake --install "$build" --prefix "$prefix" >/dev/null
[ -f "$prefix/share/tervane/help/tervup.html" ] || { echo "nothing was installed" >&2; exit 1; }
cmake "-DMANIFEST=$build/install_manifest.txt" \
  "-DFOLDERS=$prefix/share/tervane;$prefix/share/doc/tervane" -P "$script" >/dev/null

left=$(cd "$prefix" && find . -type f ! -path ./share/applications/other.desktop)
[ -z "$left" ] || { echo "left after uninstalling:" >&2; echo "$left" >&2; exit 1; }
for folder in share/tervane share/doc/tervane; do
  [ ! -e "$prefix/$folder" ] || { echo "$folder is still there" >&2; exit 1; }
done
[ -f "$prefix/share/applications/other.desktop" ] || { echo "another program's file was removed" >&2; exit 1; }
echo "uninstalled all that was installed"
