#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The layers stay apart: the Qt-free folders include no Qt header, no layer includes one above
# it, tervane-run and the behaviour tests link no Qt library, neither program links QTest, and
# tervane no Qt Network.
# Usage: check_layers.sh SOURCE_DIR TERVANE TERVANE_RUN [BEHAVIOUR_TEST...]
#        check_layers.sh SOURCE_DIR --sources    (the includes alone)
set -uo pipefail
source_dir=$1
sources_only=false
if [ "${2:-}" = --sources ]; then
  sources_only=true
else
  gui=$2
  runner=$3
  shift 3
  behaviour_tests=("$@")
fi
status=0

fail() {
  printf '%s\n' "$@"
  status=1
}

# Lines of the sources under the given folders (relative to the source tree, globs allowed) that
# match a regex.
matches() {
  local regex=$1
  shift
  # shellcheck disable=SC2068 # the folders are globs, expanded in the source tree
  (cd "$source_dir" && shopt -s nullglob && grep -rnE --include='*.h' --include='*.cpp' "$regex" $@)
}

# The Windows face (platform/*.h), the DOS services, the profile functions, the window services'
# state and the program itself.
qt_free=(platform/*.h platform/ini platform/dos platform/profile platform/window resources shell scripts entries backup runner)
found=$(matches '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "${qt_free[*]}")
[ -z "$found" ] || fail "Qt headers in folders that are to be free of Qt:" "$found"

# No layer includes one above it: the DOS services nothing of the profile functions, the state, the
# view or the faces of the services above them; the profile functions nothing of the state or the
# view; the face nothing of any layer's insides; the state nothing of the view; the stand-in nothing
# of the program; and the program's resources nothing of its procedures.
refuse() {
  local folders=$1 regex=$2 found
  found=$(matches "$regex" "$folders")
  [ -z "$found" ] || fail "A layer includes one above it ($folders):" "$found"
}
refuse "platform/ini" '#include "platform/(dos|profile|window|qt)/|#include "platform/(dos|user|gdi|kernel|startup|hooks|wintypes)\.h"'
refuse "platform/dos" '#include "platform/(profile/|window/|qt/|user\.h|gdi\.h|kernel\.h|startup\.h|hooks\.h)'
refuse "platform/profile" '#include "platform/(window/|qt/|user\.h|gdi\.h|startup\.h|hooks\.h)'
refuse "platform/*.h" '#include "platform/(ini|dos|profile|window|qt)/'
refuse "platform/window" '#include "platform/qt/'
refuse "platform" '#include "(shell|scripts|entries|backup|runner|resources)/'
refuse "resources" '#include "(shell|scripts|entries|backup|runner)/'

# The layers above the DOS services take of them only the Windows face and the host files they
# share (platform/dos/host.h), nothing of the DOS services' own headers; so do the tests of every
# other layer, the fuzz targets and the benchmarks. The DOS services' own tests may look behind
# the face, at its host side too.
found=$(matches '#include "platform/dos/' "platform/profile platform/window platform/qt" | grep -v '#include "platform/dos/host\.h"')
[ -z "$found" ] || fail "A layer includes the DOS services' own headers:" "$found"
found=$(matches '#include "platform/dos/' "tests fuzz bench" | grep -v '^tests/platform/dos/' | grep -v '#include "platform/dos/host\.h"')
[ -z "$found" ] || fail "A test of another layer includes the DOS services' own headers:" "$found"

# The DOS services' host side (platform/dos/posix/) knows nothing of the face that it serves: it
# takes the face's types from platform/dos.h, and none of the face's own headers.
found=$(matches '#include "platform/dos/' "platform/dos/posix" | grep -v '#include "platform/dos/posix/')
[ -z "$found" ] || fail "The DOS services' host side includes the face's own headers:" "$found"

# The program sees the stand-in through its face alone: no header of a layer's own folder.
found=$(matches '#include "platform/(ini|dos|profile|window|qt)/' "shell scripts entries backup runner resources")
[ -z "$found" ] || fail "The program includes a layer's private header:" "$found"

if $sources_only; then
  [ "$status" -eq 0 ] && echo "the layers stay apart"
  exit "$status"
fi

# What the built programs and the behaviour tests link.
needed() { readelf -d "$1" 2>/dev/null | awk '/\(NEEDED\)/ {print $NF}'; }
for binary in "$gui" "$runner" "${behaviour_tests[@]}"; do
  [ -x "$binary" ] || fail "$binary is not built"
done
needed "$gui" | grep -q 'libQt6Widgets' || fail "$gui does not link Qt Widgets: the check cannot see Qt"
for binary in "$runner" "${behaviour_tests[@]}"; do
  found=$(needed "$binary" | grep -i 'qt')
  [ -z "$found" ] || fail "$(basename "$binary") links Qt:" "$found"
done
for binary in "$gui" "$runner"; do
  found=$(ldd "$binary" | grep 'Qt6Test')
  [ -z "$found" ] || fail "$(basename "$binary") links QTest:" "$found"
done
# The running copy's socket is served without Qt Network, which would bring Kerberos and the
# proxy libraries into the process for nothing else.
found=$(ldd "$gui" | grep 'Qt6Network')
[ -z "$found" ] || fail "$(basename "$gui") links Qt Network:" "$found"

[ "$status" -eq 0 ] && echo "the layers stay apart"
exit "$status"
