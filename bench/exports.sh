#!/usr/bin/env bash
# What an export costs, as a multiple of real time: records FRAMES frames (default 700, ten
# seconds) of the built-in show into each format, and takes a trace, with each SHOWPLAYER given
# (an old and a new build, say), interleaved, ROUNDS times (default 3), keeping the best wall
# time of each; beside them ffmpeg encodes the same frames from the .y4m with the codec settings
# of each video format, which is what our own encode is measured against. Outputs go to a
# folder in /dev/shm (a tmpfs), so that the disk is not measured. Prints the load average.
#
#   bench/exports.sh [--frames N] [--rounds N] SHOWPLAYER [SHOWPLAYER...]
set -euo pipefail

frames=700
rounds=3
while [ $# -gt 0 ]; do
  case "$1" in
    --frames) frames=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--frames N] [--rounds N] SHOWPLAYER [SHOWPLAYER...]" >&2; exit 2; }
command -v ffmpeg >/dev/null || { echo "$0: ffmpeg is not installed" >&2; exit 1; }

work=$(mktemp -d /dev/shm/showplayer-exports.XXXXXX)
trap 'rm -rf "$work"' EXIT
seconds=$(echo "scale=6; $frames * 1000 / 70086" | bc) # the show's 70.086 frames a second
trace_frames=$((frames * 60))
trace_seconds=$(echo "scale=6; $trace_frames * 1000 / 70086" | bc)

# The encoders' settings of the .mp4 and .webm recordings (src/host/record/video_recorder.cpp).
mp4_codec=(-c:v libx264 -preset medium -crf 18 -pix_fmt yuv420p -movflags +faststart)
webm_codec=(-c:v libvpx-vp9 -crf 30 -b:v 0 -deadline good -cpu-used 4 -row-mt 1 -pix_fmt yuv420p)

declare -A best
keep() { # name seconds
  if [ -z "${best[$1]:-}" ] || [ "$(echo "$2 < ${best[$1]}" | bc)" = 1 ]; then best[$1]=$2; fi
}
timed() { # name command...
  local name=$1
  shift
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  keep "$name" "$(echo "$end - $start" | bc)"
}

"$1" --headless --frames "$frames" --record "$work/source.y4m" >/dev/null
for ((round = 0; round < rounds; ++round)); do
  for ((i = 1; i <= $#; ++i)); do
    player=${!i}
    for format in y4m gif mp4 webm; do
      timed "$i $format" "$player" --headless --frames "$frames" --record "$work/out.$format"
      rm -f "$work/out.$format"
    done
    timed "$i trace" "$player" --headless --frames "$trace_frames" --trace /dev/null
  done
  timed "ffmpeg mp4" ffmpeg -v error -i "$work/source.y4m" "${mp4_codec[@]}" -y "$work/f.mp4"
  timed "ffmpeg webm" ffmpeg -v error -i "$work/source.y4m" "${webm_codec[@]}" -y "$work/f.webm"
  rm -f "$work/f.mp4" "$work/f.webm"
done

multiple() { echo "scale=2; $1 / $2" | bc; }
echo "best of $rounds interleaved rounds, multiples of real time ($frames frames; the trace $trace_frames)"
for ((i = 1; i <= $#; ++i)); do
  echo "${!i}:"
  for format in y4m gif mp4 webm; do
    printf '  --record .%-5s %8sx  (%s s)\n' "$format" "$(multiple "$seconds" "${best[$i $format]}")" \
      "${best[$i $format]}"
  done
  printf '  --trace         %8sx  (%s s)\n' "$(multiple "$trace_seconds" "${best[$i trace]}")" \
    "${best[$i trace]}"
done
for format in mp4 webm; do
  printf 'ffmpeg from the .y4m to .%-4s %8sx  (%s s)\n' "$format" \
    "$(multiple "$seconds" "${best[ffmpeg $format]}")" "${best[ffmpeg $format]}"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
