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

scratch="$(mktemp -d "${TMPDIR:-/tmp}/quarvelin-screenshot.XXXXXX")"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

if [ -n "${2:-}" ]; then
  file="$(realpath "$2")"
else
  file="$scratch/movie.avi"
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=320x240:rate=25" -t 24 \
    -c:v mpeg4 -b:v 300k -bf 1 -g 50 "$file"
fi

Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 3>"$scratch/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(tr -d '\n' <"$scratch/display")"
export HOME="$scratch" LC_ALL=C LANG=C ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

wait_window() {
  local w=""
  for _ in $(seq 200); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  echo "no window '$1'" >&2
  exit 1
}
# Misc > Full analysis/DRF Graph from the keyboard.
drf_item() { xdotool windowfocus --sync "$1" key F10 Right Right Right Down Return; }

cd "$scratch"
sqlite3 quarvelin.cfg "CREATE TABLE config(key char unique not null,value char not null)"
"$bin" "$file" &
pids+=($!)
win=$(wait_window '^Quarvelin \(')
sleep 2     # the ordinary analysis
drf_item "$win"
sleep 4     # the complete analysis
drf_item "$win"
drf=$(wait_window '^DRF graph$')
sleep 1
import -window "$drf" "$out"
echo "$out"
