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

source "$root/scripts/screenshot_lib.sh"

start_display

start_program
win=$(wait_window '^Quarvelin \(')
# Help is the fifth menu, About its second item.
xdotool windowfocus --sync "$win" key F10
sleep 0.3
xdotool key Right Right Right Right Down Down Return
about=$(wait_window '^About Quarvelin$')
sleep 1
import -window "$about" "$out"
echo "$out"
