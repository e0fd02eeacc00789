#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the configured systemd user units: the service starts the runner at the place it is
# installed to, and systemd-analyze finds no fault in either unit.
#   check_units.sh SERVICE TIMER INSTALLED_RUNNER BUILT_RUNNER MANUAL
set -euo pipefail
service=$1 timer=$2 installed=$3 built=$4 manual=$5

command -v systemd-analyze >/dev/null || { echo "systemd-analyze is missing; skipped"; exit 77; }

expected="ExecStart=$installed %i"
actual=$(grep '^ExecStart=' "$service")
if [ "$actual" != "$expected" ]; then
  echo "the service says '$actual', not '$expected'" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# systemd-analyze checks that the command exists, and the runner may not be installed yet: the
# copy that is verified starts the built one, which is the same program.
sed "s|^ExecStart=$installed |ExecStart=$built |" "$service" >"$work/tervane-run@WEEKLY.service"
cp "$timer" "$work/tervane-run@WEEKLY.timer"
# The user manager wants a runtime directory of its own, and the Documentation= line a manual
# page that man can find.
mkdir -m 700 "$work/runtime"
mkdir -p "$work/man/man1"
cp "$manual" "$work/man/man1/"

output=$(cd "$work" && XDG_RUNTIME_DIR="$work/runtime" MANPATH="$work/man" \
  systemd-analyze verify --user ./tervane-run@WEEKLY.service ./tervane-run@WEEKLY.timer 2>&1) || {
  echo "$output" >&2
  exit 1
}
if [ -n "$output" ]; then
  echo "systemd-analyze warns:" >&2
  echo "$output" >&2
  exit 1
fi
echo "both units verified"
