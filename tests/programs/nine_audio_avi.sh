#!/usr/bin/env bash
# An AVI file with nine audio tracks, one more than the AVI reader keeps: the
# main window shows the whole report, the index and the ninth track included,
# down to its closing line, and File > Save the report writes it, byte for
# byte what quarvelin-dump gives.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/main_window.bash"
start_private_display
cd "$scratch"
fresh_settings
cp "$QUARVELIN_FIXTURES/report/nine_mp3.avi" nine.avi

"$bin" nine.avi &
pid=$!
win=$(wait_window "$pid" "$main_title")
report_shows "^AVI has index  *Yes"
report_shows "^Audio track nr. 9$"
report_shows "^This report was created by Quarvelin"
last=$(report_text | grep -v '^[[:space:]]*$' | tail -n 1)
grep -q "^This report was created by Quarvelin" <<<"$last" || fail "the report ends with '$last'"

save_report_as_dump nine.avi
grep -aq $'^\\[ Audio track nr. 9 \\]\r$' nine.txt || fail "no ninth audio track in the saved report"
[ "$(grep -a -c $'^Chunks: 16\r$' nine.txt)" = 8 ] || fail "not eight tracks with their chunk counts"
grep -aq "^This report was created by Quarvelin" nine.txt || fail "no closing line"

menu_exit
wait_exit "$pid"
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code"
echo ok
