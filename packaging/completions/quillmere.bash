# bash completion for quillmere, the desktop program: its options and Qt's
# most used ones, and directories for TARGET and RESULT.
_comp_quillmere() {
    local cur prev words cword
    _init_completion || return

    local i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} == -- ]]; then
            _filedir -d
            return
        fi
    done

    case $prev in
        -platform)
            mapfile -t COMPREPLY < <(compgen -W 'xcb wayland offscreen minimal' -- "$cur")
            return
            ;;
        -display | -style)
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--help --version -h -V -platform -display -style --' -- "$cur")
        return
    fi
    _filedir -d
} && complete -F _comp_quillmere quillmere
