#!/usr/bin/env bash
# make_page.sh PROGRAM "WHAT IT DOES" OUT.1.gz [INCLUDE...]: the man page of PROGRAM from its
# --help through help2man, with the sections of the INCLUDE files. Every hyphen becomes roff's
# minus sign, so that options, key names and examples copied from the page type as they read.
set -euo pipefail
program=$1 name=$2 out=$3
shift 3
includes=()
for file in "$@"; do includes+=(--include "$file"); done
LC_ALL=C.UTF-8 help2man --no-info --no-discard-stderr --name "$name" "${includes[@]}" "$program" |
  sed -e '/^\.\\"/!{s/\\-/-/g; s/-/\\-/g}' | gzip -9n >"$out.tmp"
mv "$out.tmp" "$out"
