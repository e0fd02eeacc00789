# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for tervane-run: its options, and the names of the stored scripts as
# `tervane-run --list` prints them, matched without regard to case as the runner matches them.
# Only builtins besides tervane-run itself, so that it works without the bash-completion package.

_tervane_run()
{
    local cur=${COMP_WORDS[COMP_CWORD]} word i ended=0
    COMPREPLY=()
    # What comes before decides: --list, --help and --version stand alone, and a run names one
    # script only.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $ended == 0 && $word == -- ]]; then
            ended=1
        elif [[ $ended == 0 && $word == -* ]]; then
            case $word in --list | -h | --help | -V | --version) return 0 ;; esac
        else
            return 0
        fi
    done

    if [[ $ended == 0 && $cur == -* ]]; then
        for word in --restore -q --quiet --check --verify --progress --list -h --help -V --version --; do
            [[ $word == "$cur"* ]] && COMPREPLY+=("$word")
        done
        return 0
    fi

    # Names are stored in capitals; what is typed in small letters is completed in small letters,
    # so that the shell can extend the word by the matches' common beginning.
    local name names lower=0
    [[ -n $cur && $cur == "${cur,,}" ]] && lower=1
    mapfile -t names < <(command tervane-run --list 2>/dev/null)
    for name in "${names[@]}"; do
        [[ ${name,,} == "${cur,,}"* ]] || continue
        if ((lower)); then
            COMPREPLY+=("${name,,}")
        else
            COMPREPLY+=("$name")
        fi
    done
    return 0
}
complete -F _tervane_run tervane-run
