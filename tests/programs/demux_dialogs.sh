#!/usr/bin/env bash
# The Demux menu driven from the keyboard: Save audio track as... on an AVI
# with two audio tracks writes the track chosen in the combo box, under the
# proposed name, byte for byte what ffmpeg's stream copy of it gives; a
# second save of it asks before overwriting.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/main_window.bash"
start_private_display
cd "$scratch"
fresh_settings
cp "$QUARVELIN_FIXTURES/avi_msmpeg4_mp3_ac3.avi" movie.avi

"$bin" movie.avi &
pid=$!
win=$(wait_window "$pid" "$main_title")
report_shows "^Name  *movie.avi"

# Demux > Save audio track as...: the name field has the focus with the
# first track's name proposed. Backwards past Cancel and Save to the combo
# box, whose Down picks the second track and proposes movie.2.ac3; then
# forwards to Save.
save_second_track() {
  menu_item 2 1
  local dialog
  dialog=$(wait_window "$pid" "Save audio track as...")
  sleep 0.5
  xdotool windowfocus --sync "$dialog" key shift+Tab
  sleep 0.2
  xdotool key shift+Tab
  sleep 0.2
  xdotool key shift+Tab
  sleep 0.2
  xdotool key Down
  sleep 0.5
  xdotool key Tab
  sleep 0.2
  xdotool key space
}
save_second_track
box=$(wait_window "$pid" Quarvelin)
[ "$(box_text "$box")" = "Audio track saved as \`$scratch/movie.2.ac3'" ] || fail "box '$(box_text "$box")'"
dismiss_box "$box"
cmp movie.2.ac3 "$QUARVELIN_FIXTURES/demux/avi_msmpeg4_mp3_ac3.2.ac3" || fail "the extracted track differs"
[ ! -e movie.1.mp3 ] || fail "the first track was written too"

# Again: the target exists, and Cancel on the question keeps the dialog
# and the file.
echo "old" > movie.2.ac3
save_second_track
question=$(wait_window "$pid" Quarvelin)
# The question's first Tab may land on a button before its label.
expected="File \`$scratch/movie.2.ac3' exists.
Do you want to overwrite it?"
text=$(box_text "$question" || true)
[ "$text" = "$expected" ] || text=$(box_text "$question" || true)
[ "$text" = "$expected" ] || fail "question '$text'"
xdotool windowfocus --sync "$question" key Escape
sleep 0.5
[ "$(cat movie.2.ac3)" = old ] || fail "the file changed without consent"
dialog=$(wait_window "$pid" "Save audio track as...")
close_window "$dialog"

menu_exit
wait_exit "$pid"
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code"
[ -n "$(sqlite3 quarvelin.cfg "SELECT value FROM config WHERE key='win-save-width'")" ] ||
  fail "the dialog's geometry was not kept"
echo ok
