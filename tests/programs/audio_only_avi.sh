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
dump="$QUARVELIN_BINARY_DIR/quarvelin-dump"
cp "$QUARVELIN_FIXTURES/report/mp3_only.avi" tone.avi
unsigned() { grep -av "^This report was created by " "$1"; }

"$bin" tone.avi &
pid=$!
win=$(wait_window "$pid" "$main_title")
report_shows "^Sampling frequency (bs)  *44100 Hz"
report_shows "^Delay  *0 ms"
report_shows "^This report was created by Quarvelin"

menu_item 0 2
box=$(wait_window "$pid" Quarvelin)
[ "$(box_text "$box")" = "Report saved as \`$scratch/tone.txt'" ] || fail "box '$(box_text "$box")'"
dismiss_box "$box"
"$dump" --cfg=quarvelin.cfg tone.avi > dumped.txt || fail "quarvelin-dump failed"
cmp <(unsigned tone.txt) <(unsigned dumped.txt) || fail "the saved report differs from quarvelin-dump's"
grep -aq $'^Mode (bs): joint stereo\r$' tone.txt || fail "no audio track in the saved report"
grep -aq "^This report was created by Quarvelin" tone.txt || fail "no closing line"

menu_exit
wait_exit "$pid"
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code"
echo ok
