#!/usr/bin/env bash
# Misc > Full analysis/DRF Graph after an ordinary analysis of an AVI file:
# the complete analysis runs and the report is shown again. On a long file
# the progress window shows; Abort, answered OK, ends the analysis and the
# report says so.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/main_window.bash"
start_private_display
cd "$scratch"
fresh_settings
cp "$QUARVELIN_FIXTURES/avi_mpeg4_mp3.avi" movie.avi
# 246,000 video chunks: long enough that the window is up for seconds.
python3 "$lib_dir/make_long_avi.py" movie.avi 6000 long.avi

"$bin" movie.avi &
pid=$!
win=$(wait_window "$pid" "$main_title")
report_shows "^Note  *Analysis not complete"
menu_item 3 1
report_shows "^Name  *movie.avi" "Analysis not complete"
menu_exit
wait_exit "$pid"
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code"

"$bin" long.avi &
pid=$!
win=$(wait_window "$pid" "$main_title")
report_shows "^Note  *Analysis not complete"
menu_item 3 1
progress=$(wait_window "$pid" "Analysis...")
# The Abort button is the window's only control, so it has the focus.
xdotool windowfocus --sync "$progress" key space
question=$(wait_window "$pid" Quarvelin)
# Tab moves the focus through the buttons before it reaches the text.
asked=""
for _ in 1 2 3; do
  asked=$(box_text "$question" 2>/dev/null || true)
  [ "$asked" = $'The current operation will be aborted.\nAre you sure?' ] && break
done
[ "$asked" = $'The current operation will be aborted.\nAre you sure?' ] || fail "question '$asked'"
xdotool windowfocus --sync "$question" key alt+o
report_shows "^Note  *Analysis aborted"
for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
  [ "$(xdotool getwindowname "$w")" != "Analysis..." ] || fail "the progress window stays"
done
menu_exit
wait_exit "$pid"
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code"
echo ok
