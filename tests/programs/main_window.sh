#!/usr/bin/env bash
# The main window driven from its menus: the file named on the command line
# is analysed at start; File > Save the report writes the report beside it,
# byte for byte what quarvelin-dump gives; File > Open file analyses another
# file; Export (HTML) proposes the name with ".html"; while an H.264 video
# is loaded, opening an x264 log attaches it; File > Exit ends with code 0
# and keeps the window's geometry.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/main_window.bash"
start_private_display
cd "$scratch"
fresh_settings
dump="$QUARVELIN_BINARY_DIR/quarvelin-dump"
value() { sqlite3 quarvelin.cfg "SELECT value FROM config WHERE key='$1'"; }
cp "$QUARVELIN_FIXTURES/avi_mpeg4_mp3.avi" movie.avi
cp "$QUARVELIN_FIXTURES/analysis/tagged.mp3" song.mp3
cp "$QUARVELIN_FIXTURES/avi_x264_mp3.avi" h264.avi
# Not beside the video, where the analysis would find it by itself.
mkdir logs && cp "$QUARVELIN_FIXTURES/analysis/credits/x264.log" logs/encode.log

# The report without its closing line, which holds the time it was made.
unsigned() { grep -av "^This report was created by " "$1"; }

"$bin" movie.avi &
pid=$!
win=$(wait_window "$pid" "$main_title")
report_shows "^Name  *movie.avi"

save_report_as_dump movie.avi
[ -s movie.txt ] || fail "no movie.txt"
grep -aq "^This report was created by Quarvelin" movie.txt || fail "no closing line"

# Saving again asks before overwriting.
menu_item 0 2
question=$(wait_window "$pid" Quarvelin)
xdotool windowfocus --sync "$question" key alt+o
box=$(wait_window "$pid" Quarvelin)
[ "$box" != "$question" ] || fail "no second box"
dismiss_box "$box"

# Open file: the chooser's location field takes the path.
open_file() {
  menu_item 0 1
  local chooser
  chooser=$(wait_window "$pid" "Open file")
  xdotool windowfocus --sync "$chooser" key ctrl+l
  sleep 0.3
  xdotool type --delay 20 "$1"
  xdotool key Return
}
open_file "$scratch/song.mp3"
report_shows "^Name  *song.mp3"
[ "$(value path)" = "$scratch/song.mp3" ] || fail "last file '$(value path)'"

# Export (HTML): the proposed name, accepted as it is.
menu_item 0 5
chooser=$(wait_window "$pid" "Save as...")
xdotool windowfocus --sync "$chooser" key Return
box=$(wait_window "$pid" Quarvelin)
dismiss_box "$box"
"$dump" --cfg=quarvelin.cfg --mode=html song.mp3 > dumped.html || fail "quarvelin-dump failed"
cmp <(unsigned song.html) <(unsigned dumped.html) || fail "the HTML export differs from quarvelin-dump's"
grep -aq "^<title>song.mp3</title>" song.html || fail "no HTML page"

# An x264 log opened while an H.264 video is loaded joins its report.
open_file "$scratch/h264.avi"
report_shows "^Name  *h264.avi" "^x264 log"
open_file "$scratch/logs/encode.log"
report_shows "^x264 log"
report_shows "^Name  *h264.avi"

menu_exit
wait_exit "$pid"
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code"
[ "$(value win-main-width)" = 800 ] || fail "width '$(value win-main-width)'"
[ "$(value win-main-height)" = 600 ] || fail "height '$(value win-main-height)'"
[ -n "$(value win-open-width)" ] || fail "the chooser's geometry was not kept"
echo ok
