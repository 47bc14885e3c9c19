#!/usr/bin/env bash
# Takes docs/main_window.png: the main window with the report of a file, in
# the default colours, on a private Xvfb display with fresh settings.
#
#     scripts/screenshot.sh [QUARVELIN_BINARY] [MEDIA_FILE] [OUTPUT_PNG]
#
# Needs Xvfb, xdotool and ImageMagick's import.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(realpath "${1:-$root/build/quarvelin}")"
file="$(realpath "${2:-$root/tests/fixtures/avi_mpeg4_mp3.avi}")"
out="$(realpath -m "${3:-$root/docs/main_window.png}")"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/quarvelin-screenshot.XXXXXX")"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 3>"$scratch/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(tr -d '\n' <"$scratch/display")"
export HOME="$scratch" LC_ALL=C LANG=C ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

cd "$scratch"
sqlite3 quarvelin.cfg "CREATE TABLE config(key char unique not null,value char not null)"
"$bin" "$file" &
pids+=($!)
win=""
for _ in $(seq 100); do
  win=$(xdotool search --onlyvisible --name '^Quarvelin \(' 2>/dev/null | head -1 || true)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "no main window" >&2; exit 1; }
sleep 2  # the analysis and the report
import -window "$win" "$out"
echo "$out"
