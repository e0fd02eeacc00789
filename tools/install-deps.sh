#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that building, running and testing need, and only those missing.
# Usage: tools/install-deps.sh [build|run|deb|test|bench|all]   (default: all)
set -euo pipefail

build=(cmake g++ make pkg-config qt6-base-dev qt6-svg-dev)
run=(fonts-liberation2 qt6-qpa-plugins)
deb=(build-essential dpkg-dev debhelper)
test=(libgtest-dev xvfb xauth openbox xdotool dbus dbus-x11 at-spi2-core python3-pyatspi python3-gi rsync clang
      libclang-rt-14-dev desktop-file-utils tzdata appstream systemd dpkg-dev lintian bindfs fuse3
      python3-fusepy zsh faketime)
# The bench's own, beyond the tests': GNU time for peak memory, mkfs.ext4 for a fresh target file
# system each round, and sshfs with an sshd of the bench's own for the rows on an sshfs mount.
# openssh-server also enables the system's sshd where systemd runs.
bench=(time e2fsprogs sshfs openssh-client openssh-server)

case "${1:-all}" in
  build) wanted=("${build[@]}") ;;
  run) wanted=("${build[@]}" "${run[@]}") ;;
  deb) wanted=("${build[@]}" "${deb[@]}") ;;
  test) wanted=("${build[@]}" "${run[@]}" "${test[@]}") ;;
  bench|all) wanted=("${build[@]}" "${run[@]}" "${test[@]}" "${bench[@]}") ;;
  *) echo "usage: $0 [build|run|deb|test|bench|all]" >&2; exit 2 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
  dpkg -s "$pkg" 2>/dev/null | grep -q '^Status: install ok installed' || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Missing packages: ${missing[*]}; run this as root or install sudo." >&2; exit 1; }
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
