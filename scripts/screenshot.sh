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

source "$root/scripts/screenshot_lib.sh"
start_display
start_program "$file"
win=$(wait_window '^Quarvelin \(')
sleep 2  # the analysis and the report
import -window "$win" "$out"
echo "$out"
