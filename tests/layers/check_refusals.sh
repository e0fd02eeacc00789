#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The layer check refuses each kind of violation: one include is put in a copy of the sources at a
# time, and the check must fail on it (and pass on the copy without it).
# Usage: check_refusals.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
check=$(dirname "$0")/check_layers.sh
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
(cd "$source_dir" && tar cf - --exclude=build platform resources shell scripts entries backup runner tests fuzz bench) | (cd "$copy" && tar xf -)

status=0
"$check" "$copy" --sources >/dev/null || { echo "the check fails on the sources as they are"; status=1; }

# FILE|LINE: the line that breaks a rule, and the file it is put in.
violations=(
  'platform/dos/find.cpp|#include <QString>'
  'platform/ini/ini_text.cpp|#include "platform/dos/posix/names.h"'
  'platform/ini/ini_text.cpp|#include "platform/dos.h"'
  'platform/dos/find.cpp|#include "platform/profile/store.h"'
  'platform/profile/store.cpp|#include "platform/dos/posix/files.h"'
  'platform/window/text.cpp|#include "platform/dos/posix/names.h"'
  'platform/profile/store.cpp|#include "platform/window/state.h"'
  'platform/dos.h|#include "platform/ini/ini_text.h"'
  'platform/window/controls.cpp|#include "platform/qt/qt_view.h"'
  'platform/window/controls.cpp|#include "shell/appstate.h"'
  'resources/resources.cpp|#include "shell/shell.h"'
  'backup/run.cpp|#include "platform/dos/posix/files.h"'
  'runner/main.cpp|#include "platform/window/state.h"'
  'platform/dos/posix/names.cpp|#include "platform/dos/errors.h"'
  'tests/backup/copy_test.cpp|#include "platform/dos/posix/files.h"'
  'tests/platform/profile/profile_test.cpp|#include "platform/dos/looks.h"'
  'fuzz/path_resolver_fuzz.cpp|#include "platform/dos/posix/drives.h"'
)
for violation in "${violations[@]}"; do
  file=${violation%%|*}
  line=${violation#*|}
  cp "$copy/$file" "$copy/$file.kept"
  printf '%s\n' "$line" >> "$copy/$file"
  if "$check" "$copy" --sources >/dev/null; then
    echo "not refused: $line in $file"
    status=1
  fi
  mv "$copy/$file.kept" "$copy/$file"
done
[ "$status" -eq 0 ] && echo "every violation is refused"
exit "$status"
