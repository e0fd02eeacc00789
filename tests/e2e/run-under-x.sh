#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command on a private X display with a window manager, a D-Bus session and the
# accessibility bus, as a desktop session has them:   run-under-x.sh COMMAND [ARG...]
set -euo pipefail

for tool in Xvfb openbox dbus-run-session xdotool; do
  command -v "$tool" >/dev/null || { echo "run-under-x: $tool is missing (make test installs it)" >&2; exit 1; }
done

workdir=$(mktemp -d)
cleanup() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$workdir"
}
trap cleanup EXIT

# Servers that start at once race to make the socket directory, and the loser gives up; making
# it first, as a desktop's start-up does, and trying again covers both.
[ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix 2>/dev/null || true
display=""
for attempt in 1 2 3; do
  exec {displayfd}<> <(:)
  Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$workdir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  # A busy machine can take many seconds to start the server.
  for _ in $(seq 120); do
    if read -r -t 0.5 -u "$displayfd" display && [ -n "$display" ]; then break; fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
  done
  [ -n "$display" ] && break
  kill "$xvfb_pid" 2>/dev/null || true
  sleep "$attempt"
done
[ -n "$display" ] || { echo "run-under-x: Xvfb did not start" >&2; cat "$workdir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display"
unset WAYLAND_DISPLAY

mkdir -m 700 "$workdir/runtime"
export XDG_RUNTIME_DIR="$workdir/runtime"

inner='
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  launcher=$!
  openbox >/dev/null 2>&1 &
  wm=$!
  # Wait until the window manager looks after the screen and the accessibility bus answers.
  for _ in $(seq 300); do
    xdotool get_desktop >/dev/null 2>&1 &&
      dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 &&
      break
    sleep 0.1
  done
  set +e
  "$@"
  status=$?
  kill "$wm" "$launcher" 2>/dev/null
  exit "$status"
'
dbus-run-session -- bash -c "$inner" run-under-x "$@" 2> >(grep -v -e "Failed to set fd limit" -e "Activating service" -e "Successfully activated" -e "SpiRegistry daemon" >&2)
