#!/usr/bin/env bash
# Takes docs/drf_window.png: the DRF graph window after a complete analysis,
# on a private Xvfb display with fresh settings. Without a media file it
# encodes 24 seconds of ffmpeg's test picture as MPEG-4 at a constant bit
# rate (so the quantisers vary) into a scratch folder.
#
#     scripts/screenshot_drf.sh [QUARVELIN_BINARY] [MEDIA_FILE] [OUTPUT_PNG]
#
# Needs Xvfb, xdotool, ImageMagick's import and, without a media file, ffmpeg.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(realpath "${1:-$root/build/quarvelin}")"
out="$(realpath -m "${3:-$root/docs/drf_window.png}")"

source "$root/scripts/screenshot_lib.sh"

if [ -n "${2:-}" ]; then
  file="$(realpath "$2")"
else
  file="$scratch/movie.avi"
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=320x240:rate=25" -t 24 \
    -c:v mpeg4 -b:v 300k -bf 1 -g 50 "$file"
fi

start_display

# Misc > Full analysis/DRF Graph from the keyboard.
drf_item() { xdotool windowfocus --sync "$1" key F10 Right Right Right Down Return; }

start_program "$file"
win=$(wait_window '^Quarvelin \(')
sleep 2     # the ordinary analysis
drf_item "$win"
sleep 4     # the complete analysis
drf_item "$win"
drf=$(wait_window '^DRF graph$')
sleep 1
import -window "$drf" "$out"
echo "$out"
