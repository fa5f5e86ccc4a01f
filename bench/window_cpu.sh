#!/usr/bin/env bash
# What the window costs the whole process: plays the built-in show for SECONDS (default 20) in
# the default window on a virtual X display (Xvfb, 1280 × 960), then holds the end screen for
# as long, and prints the share of a core (CPU time over wall time) and the peak memory of each,
# and the share of a core the X server spent meanwhile on what the program drew while playing.
#
#   bench/window_cpu.sh [--seconds N] [--cpu native|8086] SHOWPLAYER [SHOWPLAYER...]
#
# Several programs (an old and a new build, say) are measured one after the other in the same
# run, on the same display; --cpu is given to each of them (the 8086 core's share: --cpu 8086).
set -euo pipefail

seconds=20
cpu=()
while [ $# -ge 2 ]; do
  case $1 in
  --seconds) seconds=$2 ;;
  --cpu) cpu=(--cpu "$2") ;;
  *) break ;;
  esac
  shift 2
done
[ $# -gt 0 ] || { echo "usage: $0 [--seconds N] [--cpu native|8086] SHOWPLAYER [SHOWPLAYER...]" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "$0: Xvfb is not installed (Debian package xvfb)" >&2; exit 1; }

work=$(mktemp -d)
exec 3<> >(:)
Xvfb -displayfd 3 -screen 0 1280x960x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
read -r -t 10 number <&3 || { echo "$0: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$number SDL_VIDEODRIVER=x11
unset WAYLAND_DISPLAY

# CPU ticks (user + system) of a process, from /proc.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

frames=$(awk -v s="$seconds" 'BEGIN { printf "%d", s * 70.086 }')
printf '%-44s %10s %10s %10s %10s\n' program playing peak_MB holding x_server
for program in "$@"; do
  # Playing: the whole process from start to end, as /usr/bin/time sees it.
  server_before=$(ticks $xvfb)
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$program" "${cpu[@]}" --frames "$frames" >/dev/null 2>&1
  server_after=$(ticks $xvfb)
  read -r wall user sys rss <"$work/time"
  server=$(awk -v a="$server_after" -v b="$server_before" -v hz="$hz" -v w="$wall" \
    'BEGIN { printf "%.1f%%", 100 * (a - b) / hz / w }')
  playing=$(awk -v w="$wall" -v u="$user" -v s="$sys" 'BEGIN { printf "%.1f%%", 100 * (u + s) / w }')
  # Holding the end screen: the show ends at once, then the still picture is measured.
  "$program" "${cpu[@]}" --keys 70:esc --hold >/dev/null 2>"$work/hold.err" &
  pid=$!
  sleep 4
  if ! [ -e "/proc/$pid" ]; then
    wait $pid || echo "$0: $program --hold ended with status $?: $(cat "$work/hold.err")" >&2
    continue
  fi
  before=$(ticks $pid)
  sleep "$seconds"
  after=$(ticks $pid)
  kill $pid
  wait $pid 2>/dev/null || true
  holding=$(awk -v a="$after" -v b="$before" -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "%.1f%%", 100 * (a - b) / hz / s }')
  printf '%-44s %10s %10.1f %10s %10s\n' "$program" "$playing" "$(awk -v r="$rss" 'BEGIN { print r / 1024 }')" "$holding" "$server"
done
