#!/usr/bin/env bash
# The shell completions of quillmere-collect (bash, zsh, fish) and of
# quillmere (bash), completed by each shell itself, found where each shell
# looks for them below SHARE: bash-completion's loader and fish's
# vendor_completions.d through XDG_DATA_DIRS, zsh's compinit through fpath.
# BIN holds the commands (fish completes only commands it can find).
# Usage: Completions.sh SHARE BIN. Prints a line per check; exits 1 when
# any failed.
set -uo pipefail
share=$(realpath "$1")
bin=$(realpath "$2")
failed=0

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir "$tree/dir one" "$tree/dirtwo" "$tree/-dash"
touch "$tree/file.txt" "$tree/state.qm"
cd "$tree" || exit 1

# expect NAME EXPECTED ACTUAL: the two sets of lines are equal.
expect() {
  local want got
  want=$(printf '%s\n' "$2" | sed '/^$/d' | sort -u)
  got=$(printf '%s\n' "$3" | sed '/^$/d' | sort -u)
  if [ "$want" = "$got" ]; then
    echo "ok   $1"
  else
    echo "FAIL $1"
    diff <(echo "$want") <(echo "$got") | sed 's/^/       /'
    failed=1
  fi
}

# bash COMMAND WORD...: what bash-completion's loader finds for COMMAND
# offers for the last word, one a line.
bash_complete() {
  env -i PATH="$bin:/usr/bin:/bin" HOME="$tree" XDG_DATA_DIRS="$share" bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion "$1" || { echo "no completion for $1 found" >&2; exit 3; }
    spec=$(complete -p "$1") || exit 3
    fn=${spec#*-F }
    fn=${fn%% *}
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    # The line as typed: a "=" that bash made a word of has no spaces.
    COMP_LINE="$*"
    COMP_LINE=${COMP_LINE// = /=}
    COMP_POINT=${#COMP_LINE}
    "$fn" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$@"
}

# zsh LINE: the matches zsh's completion system adds for LINE, typed into
# an interactive zsh on a pseudo-terminal and completed with Tab; each
# match as compadd is given it. Tab runs the completion, then marks its end,
# so that nothing is typed while it runs.
zsh_complete() {
  env -i PATH="$bin:/usr/bin:/bin" HOME="$tree" TERM=dumb timeout 20 zsh -f -c '
    zmodload zsh/zpty || exit 3
    setopt extendedglob
    zpty z zsh -f -i
    zpty -w z "PS1=; fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D -d /dev/null"
    zpty -w z "zstyle \":completion:*\" list-grouped false; zstyle \":completion:*\" insert-tab false"
    # Every match is printed between marks as it is added.
    zpty -w z "compadd () { if [[ \${@[1,(i)(-|--)]} == *-(O|A|D)\\ * ]]; then builtin compadd \"\$@\"; return; fi; local -a hits; builtin compadd -O hits \"\$@\"; (( \$#hits )) && print -rl -- \"<<\"\${^hits}\">>\"; builtin compadd \"\$@\" }"
    zpty -w z "qm-complete () { zle complete-word; print -r -- @@DONE }; zle -N qm-complete; bindkey \"^I\" qm-complete"
    zpty -w z "print -r -- @@READY"
    local line
    while zpty -r z line; do [[ $line == @@READY* ]] && break; done
    zpty -w -n z "$2"$'"'"'\t'"'"'
    while zpty -r z line; do
      line=${line//$'"'"'\r'"'"'/}
      [[ $line == (#b)*"<<"(*)">>"* ]] && print -r -- "$match[1]"
      [[ $line == *@@DONE* ]] && break
    done
    zpty -d z' _ "$share/zsh/vendor-completions" "$1"
}

# fish LINE: fish's own completions of LINE (complete -C), without their
# descriptions.
fish_complete() {
  env -i PATH="$bin:/usr/bin:/bin" HOME="$tree" XDG_DATA_DIRS="$share" fish -c 'complete -C"$argv[1]"' "$1" |
    cut -f1
}

dirs=$'dir one\ndirtwo\n-dash'
everything=$'dir one\ndirtwo\n-dash\nfile.txt\nstate.qm'
zsh_dirs=$'dir\\ one\ndirtwo\n-dash'
long_options=$'--since\n--exclude\n--state\n--poll\n--once\n--json\n--verbose\n--quiet\n--help\n--version'

echo "=== bash"
expect "bash: an option from its start" "--state" "$(bash_complete quillmere-collect --st)"
expect "bash: every option" "$long_options"$'\n-v\n-q\n-h\n-V\n--' "$(bash_complete quillmere-collect -)"
expect "bash: directories alone for TARGET" "$dirs" "$(bash_complete quillmere-collect '')"
expect "bash: directories alone for RESULT" "$dirs" "$(bash_complete quillmere-collect --once dirtwo '')"
expect "bash: files for --state" "$everything" "$(bash_complete quillmere-collect --state '')"
expect "bash: files for --state=" "$everything" "$(bash_complete quillmere-collect --state = '')"
expect "bash: nothing for the time of --since" "" "$(bash_complete quillmere-collect --since '')"
expect "bash: after --, a directory that begins with a dash" "-dash" "$(bash_complete quillmere-collect -- -)"
expect "bash: quillmere's options" "--version" "$(bash_complete quillmere --v)"
expect "bash: quillmere's directories" "$dirs" "$(bash_complete quillmere '')"
expect "bash: quillmere's Qt platforms" "offscreen" "$(bash_complete quillmere -platform o)"

echo "=== zsh"
expect "zsh: an option from its start" "--state" "$(zsh_complete 'quillmere-collect --st')"
expect "zsh: every option, and a directory that begins with a dash" "$long_options"$'\n-v\n-q\n-h\n-V\n-dash' "$(zsh_complete 'quillmere-collect -')"
expect "zsh: directories alone for TARGET" "$zsh_dirs" "$(zsh_complete 'quillmere-collect ')"
expect "zsh: directories alone for RESULT" "$zsh_dirs" "$(zsh_complete 'quillmere-collect --once dirtwo ')"
expect "zsh: files for --state" "$zsh_dirs"$'\nfile.txt\nstate.qm' "$(zsh_complete 'quillmere-collect --state ')"
expect "zsh: files for --state=" "$zsh_dirs"$'\nfile.txt\nstate.qm' "$(zsh_complete 'quillmere-collect --state=')"
expect "zsh: no second --once, nor --poll beside it" $'--since\n--exclude\n--state\n--json\n--verbose\n--quiet\n--help\n--version' \
  "$(zsh_complete 'quillmere-collect --once --')"

echo "=== fish"
expect "fish: an option from its start" "--state" "$(fish_complete 'quillmere-collect --st')"
expect "fish: directories alone for TARGET" $'dir one/\ndirtwo/\n-dash/' "$(fish_complete 'quillmere-collect ')"
expect "fish: directories alone for RESULT" $'dir one/\ndirtwo/\n-dash/' "$(fish_complete 'quillmere-collect --once dirtwo ')"
expect "fish: files for --state" $'dir one/\ndirtwo/\n-dash/\nfile.txt\nstate.qm' "$(fish_complete 'quillmere-collect --state ')"
expect "fish: nothing for the time of --since" "" "$(fish_complete 'quillmere-collect --since ')"

exit $failed
