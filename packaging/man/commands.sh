#!/usr/bin/env bash
# commands.sh TOOL: the [COMMANDS] section of TOOL's man page, for help2man's --include, made from
# the --help of each of its subcommands, so that the page documents every option they take.
set -euo pipefail
tool=$1
name=$(basename "$tool")

# roff-safe text: backslashes, and hyphens as minus signs so that options can be searched for.
roff() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e 's/^\([.'\'']\)/\\\&\1/'; }

echo '[COMMANDS]'
"$tool" --help | sed -n '/^Commands:/,/^$/p' | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' |
  while read -r sub; do
    help=$("$tool" "$sub" --help)
    echo ".SS \"$name $sub\""
    sed -n 1p <<<"$help" | roff
    echo '.PP'
    sed -n 's/^Usage: [^ ]* /Usage: '"$name"' /p' <<<"$help" | roff | sed 's/^/.B /'
    # Option lines: "  NAME  DESCRIPTION", "  NAME" alone with the description below, and
    # continuation lines indented further.
    sed -n '/^\(Arguments\|Options\):/,$p' <<<"$help" | grep -v -e '^Arguments:' -e '^Options:' -e '^$' |
      grep -v -e '--help ' | while IFS= read -r line; do
        if [[ $line =~ ^\ \ ([^ ].*[^ ])\ \ +([^ ].*)$ ]]; then
          printf '.TP\n.B %s\n%s\n' "$(roff <<<"${BASH_REMATCH[1]}")" "$(roff <<<"${BASH_REMATCH[2]}")"
        elif [[ $line =~ ^\ \ ([^ ].*)$ ]]; then
          printf '.TP\n.B %s\n' "$(roff <<<"${BASH_REMATCH[1]}")"
        else
          sed 's/^ *//' <<<"$line" | roff
          echo '.br'
        fi
      done
  done
