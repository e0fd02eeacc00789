#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sources tervane-run's bash completion and checks the words it offers, with the built runner
# first on PATH and a temporary home that holds two scripts; the zsh completion is only parsed.
#   check_completion.sh BASH_COMPLETION ZSH_COMPLETION RUNNER
set -euo pipefail
completion=$1
zsh_completion=$2
runner=$3

if command -v zsh >/dev/null; then
  zsh -n "$zsh_completion"
else
  echo "zsh is missing; its completion is not parsed"
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/bin" "$home/config" "$home/data/tervane"
ln -s "$runner" "$home/bin/tervane-run"
for name in WEEKLY WORK; do
  printf '[BACKUP]\r\nNumFiles=0\r\n' >"$home/data/tervane/$name.TVS"
done
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data PATH=$home/bin:$PATH

# shellcheck source=/dev/null
source "$completion"
[ "$(complete -p tervane-run)" = "complete -F _tervane_run tervane-run" ] || {
  echo "tervane-run has no completion: $(complete -p tervane-run 2>&1)" >&2
  exit 1
}

failed=0
# Each case: the words typed so far (the last one is being completed) | the words offered.
while IFS='|' read -r typed expected; do
  read -ra COMP_WORDS <<<"tervane-run $typed"
  [[ $typed == *' ' || -z $typed ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _tervane_run
  got="${COMPREPLY[*]}"
  if [ "$got" != "$expected" ]; then
    echo "tervane-run ${typed}<TAB>: offered '$got', expected '$expected'" >&2
    failed=1
  fi
done <<'CASES'
--re|--restore
--ver|--verify --version
-|--restore -q --quiet --check --verify --progress --list -h --help -V --version --
 |WEEKLY WORK
WE|WEEKLY
we|weekly
wO|WORK
x|
--check w|weekly work
-- -|
--list |
WEEKLY |
CASES
exit $failed
