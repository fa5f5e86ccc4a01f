# bash completion for showtool. Commands and options come from its --help, so they never go stale.
_showtool() {
  local cur prev words cword
  _init_completion || return
  local command="" i
  for ((i = 1; i < cword; i++)); do
    [[ ${words[i]} != -* ]] && { command=${words[i]}; break; }
  done
  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W '--help --version' -- "$cur"))
    else
      COMPREPLY=($(compgen -W '$("$1" --help 2>/dev/null | sed -n "/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p")' -- "$cur"))
    fi
    return
  fi
  case $prev in
    -o | --output | --template | --palette | --into) _filedir; return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '$(_parse_help "$1" "$command --help")' -- "$cur"))
    return
  fi
  case $command in
    build | preview | new) _filedir -d ;;
    help) COMPREPLY=($(compgen -W '$("$1" --help 2>/dev/null | sed -n "/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p")' -- "$cur")) ;;
    font) _filedir '@(ttf|otf|TTF|OTF)' ;;
    picture) _filedir '@(png|PNG)' ;;
    *) _filedir ;;
  esac
}
complete -F _showtool showtool
