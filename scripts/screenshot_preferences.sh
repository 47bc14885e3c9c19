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

source "$root/scripts/screenshot_lib.sh"

start_display

start_program "$file"
win=$(wait_window '^Quarvelin \(')
sleep 2  # the analysis and the report
# File > Preferences.
xdotool windowfocus --sync "$win" key F10
sleep 0.3
xdotool key Down Down Down Down Down Down Return
prefs=$(wait_window '^Preferences$')
sleep 1
for page in 1 2 3 4 5; do
  import -window "$prefs" "$out/preferences-$page.png"
  echo "$out/preferences-$page.png"
  xdotool windowfocus --sync "$prefs" key ctrl+Page_Down
  sleep 0.5
done
