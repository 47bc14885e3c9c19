#!/usr/bin/env bash
# An AVI file of audio alone, which the AVI index reader refuses: the main
# window shows the whole report, its audio track and the closing line
# included, and File > Save the report writes it, byte for byte what
# quarvelin-dump gives.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/main_window.bash"
start_private_display
cd "$scratch"
fresh_settings
cp "$QUARVELIN_FIXTURES/report/mp3_only.avi" tone.avi

"$bin" tone.avi &
pid=$!
win=$(wait_window "$pid" "$main_title")
report_shows "^Sampling frequency (bs)  *44100 Hz"
report_shows "^Delay  *0 ms"
report_shows "^This report was created by Quarvelin"

save_report_as_dump tone.avi
grep -aq $'^Mode (bs): joint stereo\r$' tone.txt || fail "no audio track in the saved report"
grep -aq "^This report was created by Quarvelin" tone.txt || fail "no closing line"

menu_exit
wait_exit "$pid"
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code"
echo ok
