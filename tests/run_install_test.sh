#!/usr/bin/env bash
# run_install_test.sh: what ./run prints while it installs Debian packages, with an apt-get,
# dpkg-query and id of its own on PATH: on a terminal one line that updates in place (package N
# of M), elsewhere the packages asked for and a summary, and apt's own output only when it fails.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# ./run and nothing else, so that the fakes below are all it finds to install with.
mkdir -p "$scratch/project" "$scratch/bin"
cp "$source_dir/run" "$scratch/project/run"
cat >"$scratch/bin/dpkg-query" <<'FAKE'
#!/bin/sh
exit 1
FAKE
cat >"$scratch/bin/id" <<'FAKE'
#!/bin/sh
echo 0
FAKE
# Three packages to set up: as apt prints them with -qq, among lines that only the log keeps.
cat >"$scratch/bin/apt-get" <<'FAKE'
#!/bin/sh
case "$*" in
  update*) echo "Reading package lists..." ;;
  "install -s"*) for p in liba libb libc; do echo "Inst $p (1.0 Debian:12)"; echo "Conf $p (1.0 Debian:12)"; done ;;
  install*)
    echo "Selecting previously unselected package liba."
    echo "Unpacking liba (1.0) ..."
    [ -n "${FAKE_APT_FAILS:-}" ] && { echo "E: Sub-process /usr/bin/dpkg returned an error code (1)"; exit 100; }
    for p in liba libb libc; do echo "Setting up $p (1.0) ..."; done ;;
esac
FAKE
chmod +x "$scratch/bin/"*
run_deps() { (cd "$scratch/project" && PATH="$scratch/bin:$PATH" "$@"); }

# Not on a terminal: the packages asked for and the summary.
err=$(run_deps ./run deps 2>&1 >/dev/null) || fail "./run deps failed: $err"
[ "$(grep -c '' <<<"$err")" -eq 2 ] || fail "not two lines:"$'\n'"$err"
grep -q '^run: installing Debian packages: g++ cmake ' <<<"$err" || fail "no list of packages: $err"
grep -qx 'run: installed [0-9]* packages with what they need: 3 set up' <<<"$err" ||
  fail "no summary: $err"
! grep -q 'Setting up\|Unpacking\|Reading' <<<"$err" || fail "apt's own output shown: $err"

# On a terminal: "package N of 3", each over the one before, then the summary on a line of its own.
if command -v script >/dev/null; then
  tty=$(run_deps script -qec "./run deps" /dev/null) || fail "./run deps on a terminal failed"
  for n in 1 2 3; do
    grep -qF $'\r'"run: setting up package $n of 3: lib" <<<"$tty" || fail "no package $n of 3: $tty"
  done
  [ "$(grep -c 'setting up package' <<<"$tty")" -eq 1 ] || fail "not one line in place: $tty"
  grep -q 'run: installed .* 3 set up' <<<"$tty" || fail "no summary on the terminal: $tty"
fi

# When apt fails, its own output says why.
if failed=$(run_deps env FAKE_APT_FAILS=1 ./run deps 2>&1 >/dev/null); then
  fail "./run deps succeeded though apt failed"
fi
grep -q 'E: Sub-process /usr/bin/dpkg returned an error code' <<<"$failed" || fail "apt's error not shown: $failed"
grep -q '^run: installing failed; run this yourself' <<<"$failed" || fail "no advice: $failed"
echo "run: the install output checks out"
