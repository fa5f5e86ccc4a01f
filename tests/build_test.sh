#!/bin/sh
# build_test.sh GENERATOR SOURCE BUILD JOBS: a clean parallel build (JOBS at once) of the
# programs, the example shows, the icons and the man pages with one of CMake's generators ("Unix
# Makefiles", the default, or Ninja). A rule that needs a file made in another folder must reach
# it through a target, or the Makefile generator stops ("No rule to make target") where Ninja
# goes on.
set -e
generator=$1
source=$2
dir=$3
jobs=$4
rm -rf "$dir"
cmake -S "$source" -B "$dir" -G "$generator" -DCMAKE_BUILD_TYPE=Debug -DSHOWPLAYER_TESTS=OFF \
  >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
rm -f "$dir.configure.log"
cmake --build "$dir" -j "$jobs" >"$dir.log" 2>&1 || { tail -n 30 "$dir.log"; exit 1; }
rm -rf "$dir" "$dir.log"
echo "built with $generator"
