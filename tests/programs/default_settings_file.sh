#!/usr/bin/env bash
# Without --cfg= the settings file is "quarvelin.cfg" in the current folder.
source "$(dirname "$0")/lib/common.bash"
start_private_display
cd "$scratch"
"$bin" &
pid=$!
box=$(wait_window "$pid" Quarvelin)
text=$(box_text "$box")
[ "$text" = "the settings file was saved as \`$scratch/quarvelin.cfg'" ] || fail "box text '$text'"
dismiss_box "$box"
win=$(wait_window "$pid" "Quarvelin (18-12-2011)")
close_window "$win"
wait_exit "$pid"; rc=$exit_code
[ "$rc" -eq 0 ] || fail "exit code $rc"
[ "$(sqlite3 quarvelin.cfg "SELECT value FROM config WHERE key='runs'")" = "1" ] || fail "runs"
echo ok
