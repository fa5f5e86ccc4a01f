#!/usr/bin/env bash
# packaging_test.sh BUILD_DIR: installs the build into a scratch prefix as `cmake --install` does and
# checks what a user then gets: both programs, man pages that document every option of --help,
# bash completion that completes options and values, a valid desktop entry and MIME type, icons.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

install_output=$(cmake --install "$build" --prefix "$prefix")
for f in bin/showplayer bin/showtool share/man/man1/showplayer.1.gz share/man/man1/showtool.1.gz \
  share/bash-completion/completions/showplayer share/bash-completion/completions/showtool \
  share/applications/showplayer.desktop share/mime/packages/showplayer.xml \
  share/icons/hicolor/256x256/apps/showplayer.png share/doc/showplayer/copyright \
  share/doc/showplayer/changelog.gz; do
  [ -e "$prefix/$f" ] || fail "cmake --install did not install $f"
done
"$prefix/bin/showplayer" --headless --frames 3 >/dev/null || fail "the installed showplayer does not play"

# The MIME and desktop databases of the prefix know the new files at once (or the install says
# which command does that); a staged install (DESTDIR, as a package is made) leaves them alone.
for update in "update-mime-database mime/mime.cache" "update-desktop-database applications/mimeinfo.cache"; do
  tool=${update% *} cache=${update#* }
  if command -v "$tool" >/dev/null; then
    [ -e "$prefix/share/$cache" ] || fail "cmake --install did not run $tool: no share/$cache"
    grep -q "Updated: $prefix/share/${cache%/*} ($tool)" <<<"$install_output" ||
      fail "cmake --install does not say it ran $tool: $install_output"
  else
    grep -q "run: $tool $prefix/share/${cache%/*}" <<<"$install_output" ||
      fail "cmake --install does not say to run $tool: $install_output"
  fi
done
DESTDIR=$prefix/staged cmake --install "$build" --prefix /usr >/dev/null
[ ! -e "$prefix/staged/usr/share/mime/mime.cache" ] && [ ! -e "$prefix/staged/usr/share/applications/mimeinfo.cache" ] ||
  fail "a staged install (DESTDIR) wrote the databases, which are the system's"

# Every long option of each program's --help (and of each showtool command) is in its man page.
options_of() { "$@" --help | grep -oE -- '--[a-z][a-z0-9-]+' | sort -u; }
page_text() { LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$prefix/share/man/man1/$1.1.gz" 2>/dev/null; }
check_page() {
  local page=$1 text option
  shift
  text=$(page_text "$page")
  [ -n "$text" ] || fail "man $page renders nothing"
  for option in $(options_of "$@"); do
    grep -qF -- "$option" <<<"$text" || fail "man $page does not document $option of '$* --help'"
  done
}
check_page showplayer "$prefix/bin/showplayer"
check_page showtool "$prefix/bin/showtool"
for command in $("$prefix/bin/showtool" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p'); do
  check_page showtool "$prefix/bin/showtool" "$command"
done
text=$(page_text showplayer)
grep -q 'EXIT STATUS' <<<"$text" || fail "man showplayer has no EXIT STATUS"
grep -q 'kp-plus' <<<"$text" || fail "man showplayer lists no key names as they are typed"

# Completion: what bash offers after a word, with bash-completion loaded as on a desktop.
complete_words() {
  PATH="$prefix/bin:$PATH" bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 )); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    "$(complete -p "$1" | sed "s/.*-F \([^ ]*\).*/\1/")" "$1" "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]:-}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$@"
}
sp_completion=$prefix/share/bash-completion/completions/showplayer
st_completion=$prefix/share/bash-completion/completions/showtool
# (The words are taken whole before grep looks at them: grep -q leaving early would break the pipe.)
offers() {
  local expected=$1 words
  shift
  words=$(complete_words "$@")
  grep -qx -- "$expected" <<<"$words" || fail "completing '${*:2}' offers '$words', not $expected"
}
offers --headless "$sp_completion" showplayer --head
offers 4:3 "$sp_completion" showplayer --aspect ''
offers extract "$st_completion" showtool ex
offers --output "$st_completion" showtool build --o

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/showplayer.desktop" || fail "desktop entry"
fi
if command -v xmllint >/dev/null; then
  xmllint --noout "$prefix/share/mime/packages/showplayer.xml" || fail "MIME type XML"
fi
# A show made here is a show by its content, whatever its name; another .exe only by its name.
if command -v update-mime-database >/dev/null && command -v gio >/dev/null; then
  update-mime-database "$prefix/share/mime" >/dev/null 2>&1
  cp "$build/examples/demo.exe" "$prefix/demo.bin"
  printf 'MZ%0510d' 0 >"$prefix/other.exe"
  type_of() {
    XDG_DATA_HOME=$prefix/share XDG_DATA_DIRS=$prefix/share:/usr/share gio info \
      -a standard::content-type "$1" 2>/dev/null | sed -n 's/.*content-type: //p'
  }
  [ "$(type_of "$prefix/demo.bin")" = application/x-showplayer-show ] ||
    fail "a built show named demo.bin is $(type_of "$prefix/demo.bin")"
  [ "$(type_of "$prefix/other.exe")" != application/x-showplayer-show ] ||
    fail "any .exe is taken for a show"
fi
echo "packaging: all installed files check out"
