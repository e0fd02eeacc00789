#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The licence is named alike wherever it is named: LICENSE holds the GPL version 3, every source
# file carries its SPDX line, debian/copyright gives the files GPL-3.0-or-later (the AppStream
# metadata CC0-1.0) and the metadata's project_license is GPL-3.0-or-later.
#   check_licence.sh SOURCE_DIR
set -euo pipefail
cd "$1"
failed=0
fail() { echo "check_licence: $*" >&2; failed=1; }

head -n 2 LICENSE | grep -q "GNU GENERAL PUBLIC LICENSE" && head -n 2 LICENSE | grep -q "Version 3, 29 June 2007" \
  || fail "LICENSE is not the text of the GNU General Public License version 3"

# Every file of the sources that is text and not data of the tests or of the package.
while IFS= read -r -d '' file; do
  case "$file" in
    # The package's control files, which cannot hold a comment (debian/copyright names their licence).
    LICENSE|README.md|.gitignore|debian/changelog|debian/control|debian/copyright|debian/source/format|debian/tests/control|debian/*.doc-base) continue ;;
    fuzz/corpus/*|*.png) continue ;;
  esac
  [ -f "$file" ] || continue
  expected=GPL-3.0-or-later
  case "$file" in *.metainfo.xml) expected=CC0-1.0 ;; esac
  head -c 600 "$file" | grep -q "SPDX-License-Identifier: $expected" \
    || fail "$file does not begin with SPDX-License-Identifier: $expected"
done < <(git ls-files -z 2>/dev/null || find . -type f -not -path './.git/*' -not -path './build*' -printf '%P\0')

awk '/^Files: \*$/ { files = 1; next } files && /^License:/ { print $2; exit }' debian/copyright | grep -qx GPL-3.0-or-later \
  || fail "debian/copyright does not give Files: * the License GPL-3.0-or-later"
grep -q '^License: GPL-3.0-or-later$' debian/copyright && grep -q '/usr/share/common-licenses/GPL-3' debian/copyright \
  || fail "debian/copyright has no stand-alone paragraph of GPL-3.0-or-later"
for metainfo in tools/*.metainfo.xml; do
  grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" || fail "$metainfo: project_license"
  grep -q '<metadata_license>CC0-1.0</metadata_license>' "$metainfo" || fail "$metainfo: metadata_license"
done
grep -q 'GPL-3.0-or-later' README.md || fail "README.md does not name the licence"
exit $failed
