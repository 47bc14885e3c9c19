#!/usr/bin/env bash
# Takes docs/about_window.png: Help > About Quarvelin over the main window,
# on a private Xvfb display with fresh settings.
#
#     scripts/screenshot_about.sh [QUARVELIN_BINARY] [OUTPUT_PNG]
#
# Needs Xvfb, xdotool and ImageMagick's import.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(realpath "${1:-$root/build/quarvelin}")"
out="$(realpath -m "${2:-$root/docs/about_window.png}")"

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

# Waits for a visible window whose title matches $1.
wait_title() {
  local w=""
  for _ in $(seq 100); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  echo "no window '$1'" >&2
  return 1
}

cd "$scratch"
sqlite3 quarvelin.cfg "CREATE TABLE config(key char unique not null,value char not null)"
"$bin" &
pids+=($!)
win=$(wait_title '^Quarvelin \(')
# Help is the fifth menu, About its second item.
xdotool windowfocus --sync "$win" key F10
sleep 0.3
xdotool key Right Right Right Right Down Down Return
about=$(wait_title '^About Quarvelin$')
sleep 1
import -window "$about" "$out"
echo "$out"
