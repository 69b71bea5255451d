# bash completion for quillmere-collect: its options, directories for
# TARGET and RESULT, and a file for --state.
_comp_quillmere_collect() {
    local cur prev words cword split
    _init_completion -s || return

    # After "--" every word is a directory.
    local i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} == -- ]]; then
            _filedir -d
            return
        fi
    done

    case $prev in
        --state)
            _filedir
            return
            ;;
        --since | --exclude | --poll)
            # A time, a pattern, a number of seconds: nothing to offer.
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--since --exclude --state --poll --once --json --verbose --quiet
            --help --version -v -q -h -V --' -- "$cur")
        return
    fi
    _filedir -d
} && complete -F _comp_quillmere_collect quillmere-collect
