# bash completion for showplayer. The options come from showplayer --help, so they never go stale.
_showplayer() {
  local cur prev words cword
  _init_completion || return
  case $prev in
    --aspect) COMPREPLY=($(compgen -W '4:3 square' -- "$cur")); return ;;
    --rate) COMPREPLY=($(compgen -W 'show host' -- "$cur")); return ;;
    --end-screen) COMPREPLY=($(compgen -W 'ansi none' -- "$cur")); return ;;
    --gif-rate) COMPREPLY=($(compgen -W 'half full' -- "$cur")); return ;;
    --cpu) COMPREPLY=($(compgen -W 'native 8086' -- "$cur")); return ;;
    --frames | --keys | --record-scale | --end-hold | --name) return ;;
    --trace | --record | --save-keys) _filedir; return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
    return
  fi
  _filedir '@(exe|EXE)'
}
complete -F _showplayer showplayer
