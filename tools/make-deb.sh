#!/usr/bin/env bash
# Builds the Debian packages tervane (the program and its desktop files), tervane-run (the headless
# runner and its systemd units) and a -dbgsym package of each one's debug information, with
# dpkg-deb alone: no source package and no debhelper.
#   tools/make-deb.sh OUTPUT_DIR
# The programs are built afresh below OUTPUT_DIR for the prefix /usr, since the place of the help
# document and the runner's path in the systemd unit are compiled in at configure time.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
out=$(realpath -m "${1:-build/deb}")
umask 022

for tool in dpkg-deb dpkg-shlibdeps objcopy; do
  command -v "$tool" >/dev/null || { echo "make-deb: $tool is missing (tools/install-deps.sh deb installs it)" >&2; exit 1; }
done

version=$(sed -n 's/^project(TervaneBackup VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
build=$out/build
stage=$out/stage
rm -rf "$stage" "$out"/*.deb
cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DTERVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
DESTDIR="$stage/all" cmake --install "$build" >/dev/null

# move PACKAGE PATH...: moves installed paths from the whole layout into one package's tree.
move() {
  local package=$1 path
  shift
  for path in "$@"; do
    mkdir -p "$stage/$package/$(dirname "$path")"
    mv "$stage/all/$path" "$stage/$package/$path"
  done
}
move tervane usr/bin/tervane usr/share/tervane usr/share/applications usr/share/icons usr/share/metainfo \
  usr/share/man/man1/tervane.1
move tervane-run usr/bin/tervane-run usr/share/man/man1/tervane-run.1 usr/lib/systemd
left=$(cd "$stage/all" && find . -type f)
[ -z "$left" ] || { echo "make-deb: installed files in no package: $left" >&2; exit 1; }

# split PACKAGE PROGRAM: keeps the debug information in PACKAGE-dbgsym under its build id, where
# gdb looks for it, and strips the program.
split() {
  local package=$1 program=$stage/$1/usr/bin/$2 id debug
  id=$(readelf -n "$program" | sed -n 's/^ *Build ID: *//p')
  [ -n "$id" ] || { echo "make-deb: $2 has no build id" >&2; exit 1; }
  debug=$stage/$package-dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  mkdir -p "$(dirname "$debug")"
  objcopy --only-keep-debug --compress-debug-sections "$program" "$debug"
  chmod 644 "$debug"
  objcopy --strip-debug --strip-unneeded --remove-section=.comment --remove-section=.note \
    --add-gnu-debuglink="$debug" "$program"
}
split tervane tervane
split tervane-run tervane-run

# Depends of a package's programs, from the shared libraries they link.
shlibdeps() {
  local work
  work=$(mktemp -d)
  mkdir "$work/debian"
  printf 'Source: tervane\n\nPackage: %s\nArchitecture: any\n' "$1" >"$work/debian/control"
  (cd "$work" && dpkg-shlibdeps -O -e"$2" 2>/dev/null) | sed -n 's/^shlibs:Depends=//p'
  rm -rf "$work"
}
depends_tervane="$(shlibdeps tervane "$stage/tervane/usr/bin/tervane"), qt6-qpa-plugins, fonts-liberation2"
depends_run=$(shlibdeps tervane-run "$stage/tervane-run/usr/bin/tervane-run")
if echo "$depends_run" | grep -qi qt; then
  echo "make-deb: tervane-run would depend on Qt: $depends_run" >&2
  exit 1
fi

# docs PACKAGE: the copyright and changelog that every Debian package carries, and compressed
# manual pages.
docs() {
  local doc=$stage/$1/usr/share/doc/$1
  mkdir -p "$doc"
  cat >"$doc/copyright" <<COPYRIGHT
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Tervane Backup

Files: *
Copyright: 2026 The Tervane Backup authors
License: LicenseRef-proprietary
 All rights reserved.
COPYRIGHT
  printf 'tervane (%s) stable; urgency=medium\n\n  * Release %s.\n\n -- Tervane Backup <packages@tervane.invalid>  %s\n' \
    "$version" "$version" "$(date -R -u -d @"${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct 2>/dev/null || date +%s)}")" \
    | gzip -9n >"$doc/changelog.gz"
  if [ -d "$stage/$1/usr/share/man" ]; then
    find "$stage/$1/usr/share/man" -type f -name '*.1' -exec gzip -9n {} +
  fi
}

# package NAME SECTION DEPENDS DESCRIPTION LONG: writes the control file and builds NAME.deb.
package() {
  local name=$1 root=$stage/$1
  mkdir -p "$root/DEBIAN"
  (cd "$root" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
  {
    echo "Package: $name"
    echo "Version: $version"
    echo "Architecture: $arch"
    echo "Maintainer: Tervane Backup <packages@tervane.invalid>"
    echo "Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)"
    echo "Depends: $3"
    echo "Section: $2"
    echo "Priority: optional"
    [ "$2" != debug ] || echo "Auto-Built-Package: debug-symbols"
    [ "$2" != debug ] || echo "Build-Ids: $(find "$root/usr/lib/debug/.build-id" -name '*.debug' | sed 's|.*/\(..\)/\(.*\)\.debug$|\1\2|')"
    echo "Description: $4"
    echo "$5" | fold -s -w 76 | sed 's/ *$//; s/^/ /'
  } >"$root/DEBIAN/control"
  find "$root" -type d -exec chmod 755 {} +
  dpkg-deb --root-owner-group -Zxz --build "$root" "$out/${name}_${version}_${arch}.deb" >/dev/null
  echo "$out/${name}_${version}_${arch}.deb"
}

docs tervane
docs tervane-run
mkdir -p "$stage/tervane-dbgsym/usr/share/doc" "$stage/tervane-run-dbgsym/usr/share/doc"
ln -s tervane "$stage/tervane-dbgsym/usr/share/doc/tervane-dbgsym"
ln -s tervane-run "$stage/tervane-run-dbgsym/usr/share/doc/tervane-run-dbgsym"

package tervane utils "$depends_tervane" "keep second copies of chosen files and restore them" \
  "Tervane Backup keeps named scripts, each a list of pairs of a source file and a target file. Back Up copies each source over its target and Restore each target back over its source; a file is copied only when the two files' date and time stamps differ. A copy takes the target's place only once it is whole and on disk. This package holds the program with its window, its help, the desktop entry and the icon."
package tervane-run utils "$depends_run" "run Tervane Backup scripts without a display" \
  "tervane-run runs a stored Tervane Backup script as the program's Open and OK would, prints each pair and every message, and links no Qt library, so it runs on a server without a desktop. This package holds the runner, its manual page and the systemd user units tervane-run@.service and tervane-run@.timer, which run a script once a day."
package tervane-dbgsym debug "tervane (= $version)" "debug symbols for tervane" \
  "The debug information of the program tervane, found by its build id."
package tervane-run-dbgsym debug "tervane-run (= $version)" "debug symbols for tervane-run" \
  "The debug information of the runner tervane-run, found by its build id."
