# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for tervane-run: its options, each offered only beside the options the runner
# takes it with, and the names of the stored scripts as `tervane-run --list` prints them, matched
# without regard to case as the runner matches them.
# Only builtins besides tervane-run itself, so that it works without the bash-completion package.

# The options that the runner refuses beside OPTION (its long name); --list refuses a script name
# too. --help and --version are not here: they print and end, so they are offered on an empty
# line only.
_tervane_run_refused()
{
    case $1 in
        --restore) echo --list --versions --undo ;;
        --quiet) echo --progress ;;
        --progress) echo --quiet --check --verify --list --versions --undo ;;
        --check) echo --verify --progress --list --versions ;;
        --verify) echo --check --progress --list --versions --undo ;;
        --versions) echo --restore --check --verify --progress --undo --list ;;
        --undo) echo --restore --verify --progress --versions --list ;;
        --list) echo --restore --check --verify --progress --versions --undo ;;
    esac
}

_tervane_run()
{
    local cur=${COMP_WORDS[COMP_CWORD]} word long i ended=0 named=0 listing=0 given=" "
    COMPREPLY=()
    # What comes before decides: --help and --version end the line, a run names one script only,
    # and each option given rules out the ones the runner refuses beside it.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $ended == 0 && $word == -- ]]; then
            ended=1
        elif [[ $ended == 0 && $word == -* ]]; then
            case $word in
                -h | --help | -V | --version) return 0 ;;
                -q) word=--quiet ;;
                --list) listing=1 ;;
            esac
            given+="$word $(_tervane_run_refused "$word") "
        elif ((named)); then
            return 0
        else
            named=1
            given+="--list "
        fi
    done

    if [[ $ended == 0 && $cur == -* ]]; then
        local -a offered=(--restore -q --quiet --progress --check --verify --versions --undo --list)
        ((COMP_CWORD == 1)) && offered+=(-h --help -V --version)
        ((named || listing)) || offered+=(--)
        for word in "${offered[@]}"; do
            [[ $word == -q ]] && long=--quiet || long=$word
            [[ $given == *" $long "* ]] && continue
            [[ $word == "$cur"* ]] && COMPREPLY+=("$word")
        done
        return 0
    fi
    ((named || listing)) && return 0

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
