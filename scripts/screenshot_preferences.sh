#!/usr/bin/env bash
# Takes the Preferences window's five pages (General, BBcode, Profiles,
# Switches, Misc) as preferences-1.png ... preferences-5.png in OUTPUT_DIR,
# with a report loaded behind it, on a private Xvfb display with fresh
# settings; docs/preferences.png is the first.
#
#     scripts/screenshot_preferences.sh [QUARVELIN_BINARY] [OUTPUT_DIR]
#
# Needs Xvfb, xdotool and ImageMagick's import.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(realpath "${1:-$root/build/quarvelin}")"
out="$(realpath -m "${2:-.}")"
file="$root/tests/fixtures/avi_mpeg4_mp3.avi"
mkdir -p "$out"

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

find_window() {
  local w=""
  for _ in $(seq 100); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  echo "no window $1" >&2
  exit 1
}

cd "$scratch"
sqlite3 quarvelin.cfg "CREATE TABLE config(key char unique not null,value char not null)"
"$bin" "$file" &
pids+=($!)
win=$(find_window '^Quarvelin \(')
sleep 2  # the analysis and the report
# File > Preferences.
xdotool windowfocus --sync "$win" key F10
sleep 0.3
xdotool key Down Down Down Down Down Down Return
prefs=$(find_window '^Preferences$')
sleep 1
for page in 1 2 3 4 5; do
  import -window "$prefs" "$out/preferences-$page.png"
  echo "$out/preferences-$page.png"
  xdotool windowfocus --sync "$prefs" key ctrl+Page_Down
  sleep 0.5
done
