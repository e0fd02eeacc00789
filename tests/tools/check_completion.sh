#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks tervane-run's bash and zsh completion against the built runner, with the runner first on
# PATH and a temporary home that holds two scripts. The runner is the judge: on an empty line both
# offer every option that `tervane-run --help` lists, and after any option or pair of options
# exactly the options, and the script names, that the runner takes beside them. zsh is driven as
# a person types, through a pseudo-terminal, with the completion system that zsh brings.
#   check_completion.sh BASH_COMPLETION ZSH_COMPLETION RUNNER
set -euo pipefail
completion=$1
zsh_completion=$2
runner=$(readlink -f "$3")
export LC_ALL=C

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/bin" "$home/config" "$home/data/tervane" "$home/zsh"
ln -s "$runner" "$home/bin/tervane-run"
for name in WEEKLY WORK; do
  printf '[BACKUP]\r\nNumFiles=0\r\n' >"$home/data/tervane/$name.TVS"
done
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data PATH=$home/bin:$PATH

# The options as --help lists them, one line per option with its other names ("-q --quiet").
mapfile -t listed < <("$runner" --help | sed -n 's/^  \(-[^ ,]*\(, -[^ ,]*\)*\)  .*/\1/p' | sed 's/, / /g')
[ ${#listed[@]} -gt 0 ] || { echo "tervane-run --help lists no options" >&2; exit 1; }
# --help and --version print and end whatever else is given, so they are offered on an empty line only.
ending=" -h --help -V --version "
declare -A same
options=()
for line in "${listed[@]}"; do
  for word in $line; do
    same[$word]=$line
    options+=("$word")
  done
done

# Whether the runner takes these words as they are or with a script name after them. A script
# that does not exist gives a refusal without the usage text, which only bad usage prints.
declare -A taken
refused() {
  local err
  err=$("$runner" "$@" 2>&1 >/dev/null) || true
  [[ $err == *'Usage: tervane-run'* ]]
}
takes() {
  local key="$*"
  if [ -z "${taken[$key]+set}" ]; then
    if ! refused "$@" || ! refused "$@" NOSUCH; then taken[$key]=1; else taken[$key]=0; fi
  fi
  [ "${taken[$key]}" = 1 ]
}

# What the completion must offer after WORDS (options, or a name given as NOSUCH): for "-" the
# options the runner takes beside them, for "" the script names if a name may follow.
expect_options() {
  local word offer=()
  for word in "$@"; do [[ $ending == *" $word "* ]] && return 0; done
  for word in "${options[@]}"; do
    if (($# == 0)); then offer+=("$word"); continue; fi
    [[ $ending == *" $word "* ]] && continue
    local given
    for given in "$@"; do [ "${same[$given]-}" = "${same[$word]}" ] && continue 2; done
    takes "$@" "$word" && offer+=("$word")
  done
  echo "${offer[*]}"
}
expect_names() {
  local word
  for word in "$@"; do [[ $ending == *" $word "* || $word == NOSUCH ]] && return 0; done
  ! refused "$@" NOSUCH && echo "WEEKLY WORK"
  return 0
}

# Each case: the words typed, the last one being completed | what both shells must offer. A line
# that ends in "-" is compared on options, one that ends in a blank on names.
cases=()
add_case() { # WORDS... : the words before the one being completed
  local typed="${*/NOSUCH/WEEKLY}"
  cases+=("${typed:+$typed }-|$(expect_options "$@")")
  cases+=("${typed:+$typed }|$(expect_names "$@")")
}
add_case
add_case NOSUCH
for first in "${options[@]}"; do
  add_case "$first"
  [[ $ending == *" $first "* ]] && continue
  refused "$first" NOSUCH || add_case "$first" NOSUCH
  for second in "${options[@]}"; do
    # Pairs are taken one name of each option, the last one listed, so that they stay few.
    [[ ${same[$first]} == *"$first" && ${same[$second]} == *"$second" ]] || continue
    [[ $ending == *" $second "* || ${same[$first]} == "${same[$second]}" ]] && continue
    takes "$first" "$second" && add_case "$first" "$second"
  done
done

# Words that only one shell treats in its own way: bash offers "--" where a name may follow and
# completes names typed in small letters in small letters; zsh inserts a name as it is stored.
# Neither offers short options bundled ("-qV"), which the runner refuses.
# typed|bash|zsh
shell_cases=$(cat <<'CASES'
--re|--restore|--restore
--ver|--verify --version --versions|--verify --version --versions
-q|-q|-q
--restore --|-- --check --progress --quiet --verify|--check --progress --quiet --verify
--list --|--quiet|--quiet
WE|WEEKLY|WEEKLY
we|weekly|WEEKLY
wO|WORK|WORK
x||
--check w|weekly work|WEEKLY WORK
-- |WEEKLY WORK|WEEKLY WORK
-- -||
-- WEEKLY |
CASES
)

# Completes each typed line in bash, one "typed|offered" line each.
complete_bash() {
  # shellcheck source=/dev/null
  source "$completion"
  [ "$(complete -p tervane-run)" = "complete -F _tervane_run tervane-run" ] || {
    echo "tervane-run has no completion: $(complete -p tervane-run 2>&1)" >&2
    return 1
  }
  local typed
  while IFS= read -r typed; do
    read -ra COMP_WORDS <<<"tervane-run $typed"
    [[ $typed == *' ' || -z $typed ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _tervane_run
    echo "$typed|${COMPREPLY[*]}"
  done
}

# The same in zsh: an interactive zsh in a pseudo-terminal, where Tab runs the completion and a
# key of our own prints a line that ends the answer and empties the line. compadd, wrapped,
# prints each match as it is added.
cp "$zsh_completion" "$home/zsh/_tervane-run"
cat >"$home/complete.zsh" <<'ZSH'
zmodload zsh/zpty || exit 1
local typed answer
local -a offered
zpty comp zsh -f -i || { print -u2 "no pseudo-terminal for zsh"; exit 1; }
zpty -w comp "PS1= PS2= RPS1=; fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D; bindkey -e"
zpty -w comp 'unsetopt auto_list list_beep beep; zstyle ":completion:*" insert-tab false'
zpty -w comp 'compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
  local -a hits; builtin compadd -A hits "$@"
  local hit; for hit in $hits; do print -r -- "<<$hit>>"; done
  builtin compadd "$@"
}'
zpty -w comp 'answered() { print -r -- "<<""END>>"; BUFFER=; }; zle -N answered; bindkey "^B" answered; bindkey "^I" complete-word'
# The echo of what is typed holds the quotes; only the command's own output matches.
zpty -w comp 'print -r -- RE""ADY'
zpty -r comp answer '*READY*'
while IFS= read -r typed; do
  zpty -n -w comp "tervane-run $typed"$'\t\x02'
  zpty -r comp answer '*<<END>>*'
  offered=(${(f)"$(print -r -- $answer | grep -ao '<<[^>]*>>' | sed 's/^<<//;s/>>$//' | grep -vx END)"})
  print -r -- "$typed|${offered[*]}"
done
zpty -d comp
ZSH

# Compares what SHELL offered (lines "typed|offered" on stdin) with CASES ("typed|expected"), line
# by line, and fails where a line is missing. Both sides are sorted; options are compared for a
# word that begins with "-" and names otherwise, as zsh offers options where no name may follow.
# The common cases leave out "--", which only bash offers (DROP is then "--").
failed=0
compare() { # SHELL CASES [DROP]
  local typed got want expected word kept answered=0
  while IFS='|' read -r typed got; do
    IFS='|' read -r want expected <&3 || want="(no case)"
    answered=$((answered + 1))
    if [ "$typed" != "$want" ]; then
      echo "$1 answered '$typed' where '$want' was typed" >&2
      failed=1
      return
    fi
    kept=()
    for word in $got; do
      [ "$word" = "${3-}" ] && continue
      if [[ ${typed##* } == -* || $word != -* ]]; then kept+=("$word"); fi
    done
    got=$(printf '%s\n' "${kept[@]}" | sort -u | xargs)
    expected=$(tr ' ' '\n' <<<"$expected" | sort -u | xargs)
    if [ "$got" != "$expected" ]; then
      echo "$1: tervane-run ${typed}<TAB>: offered '$got', expected '$expected'" >&2
      failed=1
    fi
  done 3<<<"$2"
  if [ "$answered" != "$(grep -c '' <<<"$2")" ]; then
    echo "$1 answered $answered of the $(grep -c '' <<<"$2") lines typed" >&2
    failed=1
  fi
}

common=$(printf '%s\n' "${cases[@]}")
own() { cut -d'|' -f1,"$1" <<<"$shell_cases"; }
compare bash "$common" -- < <(cut -d'|' -f1 <<<"$common" | complete_bash)
compare bash "$(own 2)" < <(cut -d'|' -f1 <<<"$shell_cases" | complete_bash)
if command -v zsh >/dev/null; then
  zsh -n "$zsh_completion"
  compare zsh "$common" -- < <(cut -d'|' -f1 <<<"$common" | zsh -f "$home/complete.zsh" "$home/zsh")
  compare zsh "$(own 3)" < <(cut -d'|' -f1 <<<"$shell_cases" | zsh -f "$home/complete.zsh" "$home/zsh")
else
  echo "zsh is missing; its completion is not checked"
fi
[ $failed = 0 ] && echo "bash and zsh offer every option of --help and what the runner takes beside each"
exit $failed
