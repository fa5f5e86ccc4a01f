#!/usr/bin/env bash
# The table of docs/encoder-settings.md: records FRAMES frames (default 700) of the built-in show
# as a .y4m (the reference), then encodes it with each candidate setting of x264 and VP9 as the
# .mp4 and .webm recordings would (4:2:0 from the .y4m), ROUNDS times (default 2), keeping the best
# wall time; prints each file's size, its PSNR and SSIM against the .y4m (ffmpeg's psnr and ssim
# filters, luma and chroma together), and its speed as a multiple of real time. Works in /dev/shm.
#
#   bench/encoder-settings.sh [--frames N] [--rounds N] [--only mp4|webm] [--match TEXT] SHOWPLAYER
#
# --only keeps one container's candidates, --match those whose name holds TEXT.
set -euo pipefail

frames=700
rounds=2
only=
match=
while [ $# -gt 0 ]; do
  case "$1" in
    --frames) frames=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --match) match=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || { echo "usage: $0 [--frames N] [--rounds N] [--only mp4|webm] [--match TEXT] SHOWPLAYER" >&2; exit 2; }
command -v ffmpeg >/dev/null || { echo "$0: ffmpeg is not installed" >&2; exit 1; }

work=$(mktemp -d /dev/shm/showplayer-encoders.XXXXXX)
trap 'rm -rf "$work"' EXIT
seconds=$(echo "scale=6; $frames * 1000 / 70086" | bc)
"$1" --headless --frames "$frames" --record "$work/source.y4m" >/dev/null

# name | container | the encoder's arguments
candidates=(
  "x264 medium crf 18 (before)|mp4|-c:v libx264 -preset medium -crf 18"
  "x264 veryfast crf 18|mp4|-c:v libx264 -preset veryfast -crf 18"
  "x264 veryfast crf 16|mp4|-c:v libx264 -preset veryfast -crf 16"
  "x264 veryfast tune animation crf 18|mp4|-c:v libx264 -preset veryfast -tune animation -crf 18"
  "x264 faster tune animation crf 18|mp4|-c:v libx264 -preset faster -tune animation -crf 18"
  "x264 superfast crf 18|mp4|-c:v libx264 -preset superfast -crf 18"
  "x264 ultrafast crf 18|mp4|-c:v libx264 -preset ultrafast -crf 18"
  "x264 fast crf 18|mp4|-c:v libx264 -preset fast -crf 18"
  "x264 faster crf 18|mp4|-c:v libx264 -preset faster -crf 18"
  "x264 faster crf 17|mp4|-c:v libx264 -preset faster -crf 17"
  "x264 faster crf 17 keyint 700|mp4|-c:v libx264 -preset faster -crf 17 -g 700"
  "x264 veryfast crf 17 keyint 700|mp4|-c:v libx264 -preset veryfast -crf 17 -g 700"
  "x264 veryfast tune ssim crf 18|mp4|-c:v libx264 -preset veryfast -tune ssim -crf 18"
  "x264 veryfast tune ssim crf 17|mp4|-c:v libx264 -preset veryfast -tune ssim -crf 17"
  "x264 faster tune ssim crf 18|mp4|-c:v libx264 -preset faster -tune ssim -crf 18"
  "x264 veryfast tune psnr crf 17|mp4|-c:v libx264 -preset veryfast -tune psnr -crf 17"
  "x264 superfast tune ssim crf 19|mp4|-c:v libx264 -preset superfast -tune ssim -crf 19"
  "vp9 good cpu-used 4 crf 30 (before)|webm|-c:v libvpx-vp9 -crf 30 -b:v 0 -deadline good -cpu-used 4 -row-mt 1"
  "vp9 realtime cpu-used 8 crf 30|webm|-c:v libvpx-vp9 -crf 30 -b:v 0 -deadline realtime -cpu-used 8 -row-mt 1 -tile-columns 2"
  "vp9 realtime cpu-used 6 crf 30|webm|-c:v libvpx-vp9 -crf 30 -b:v 0 -deadline realtime -cpu-used 6 -row-mt 1 -tile-columns 2"
  "vp9 realtime cpu-used 6 crf 24|webm|-c:v libvpx-vp9 -crf 24 -b:v 0 -deadline realtime -cpu-used 6 -row-mt 1 -tile-columns 2"
  "vp9 good cpu-used 5 crf 30 tiles 2|webm|-c:v libvpx-vp9 -crf 30 -b:v 0 -deadline good -cpu-used 5 -row-mt 1 -tile-columns 2"
  "vp9 good cpu-used 5 crf 28 tiles 2|webm|-c:v libvpx-vp9 -crf 28 -b:v 0 -deadline good -cpu-used 5 -row-mt 1 -tile-columns 2"
  "vp9 realtime cpu-used 8 crf 24|webm|-c:v libvpx-vp9 -crf 24 -b:v 0 -deadline realtime -cpu-used 8 -row-mt 1 -tile-columns 2"
  "vp9 realtime cpu-used 5 crf 30|webm|-c:v libvpx-vp9 -crf 30 -b:v 0 -deadline realtime -cpu-used 5 -row-mt 1 -tile-columns 2"
)

# Size, PSNR and SSIM against the reference, both at 4:4:4 as a viewer's player shows the file,
# frame by frame in order (a container's rounded timestamps would pair the wrong frames), and the
# speed of `seconds` wall time.
report() { # name file seconds
  local pair="[0:v]format=yuv444p,settb=AVTB,setpts=N[a];[1:v]settb=AVTB,setpts=N[b];[a][b]"
  local psnr ssim
  psnr=$(ffmpeg -v info -i "$2" -i "$work/source.y4m" -lavfi "${pair}psnr" -f null - 2>&1 |
    sed -n 's/.* average:\([0-9.inf]*\).*/\1/p' | tail -1)
  ssim=$(ffmpeg -v info -i "$2" -i "$work/source.y4m" -lavfi "${pair}ssim" -f null - 2>&1 |
    sed -n 's/.* All:\([0-9.]*\).*/\1/p' | tail -1)
  printf '%-48s %10s %8s %8s %8sx\n' "$1" "$(stat -c %s "$2")" "$psnr" "$ssim" \
    "$(echo "scale=2; $seconds / $3" | bc)"
}

declare -A best
printf '%-48s %10s %8s %8s %9s\n' setting bytes PSNR SSIM speed
for candidate in "${candidates[@]}"; do
  IFS='|' read -r name container codec <<<"$candidate"
  [ -z "$only" ] || [ "$only" = "$container" ] || continue
  [[ "$name" == *"$match"* ]] || continue
  out="$work/out.$container"
  for ((round = 0; round < rounds; ++round)); do
    start=$(date +%s.%N)
    # shellcheck disable=SC2086
    ffmpeg -v error -i "$work/source.y4m" $codec -pix_fmt yuv420p -y "$out"
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc)
    if [ -z "${best[$name]:-}" ] || [ "$(echo "$t < ${best[$name]}" | bc)" = 1 ]; then best[$name]=$t; fi
  done
  report "$name" "$out" "${best[$name]}"
done
# The recordings themselves: showplayer's own 4:2:0, through its settings.
for container in mp4 webm; do
  [ -z "$only" ] || [ "$only" = "$container" ] || continue
  [ -z "$match" ] || [[ "recording" == *"$match"* ]] || continue
  name="showplayer --record .$container"
  for ((round = 0; round < rounds; ++round)); do
    start=$(date +%s.%N)
    "$1" --headless --frames "$frames" --record "$work/rec.$container" >/dev/null
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc)
    if [ -z "${best[$name]:-}" ] || [ "$(echo "$t < ${best[$name]}" | bc)" = 1 ]; then best[$name]=$t; fi
  done
  report "$name" "$work/rec.$container" "${best[$name]}"
done
echo "$frames frames, best of $rounds; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
