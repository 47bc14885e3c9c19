#!/usr/bin/env bash
# Without a libmagic database (MAGIC points nowhere and there is no
# "magic.mgc" here) a warning comes before the main window, unless the
# setting "enabled-magic" is stored as false.
source "$(dirname "$0")/lib/common.bash"
start_private_display
cd "$scratch"
export MAGIC="$scratch/no-such-database"
title="Quarvelin (18-12-2011)"
warning="\`libmagic' is not available (disable \`Magic' to remove this message)"
sqlite3 quarvelin.cfg "CREATE TABLE config(key char unique not null,value char not null)"

"$bin" &
pid=$!
box=$(wait_window "$pid" Quarvelin)
text=$(box_text "$box")
[ "$text" = "$warning" ] || fail "box text '$text'"
[ "$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | wc -l)" -eq 0 ] ||
  fail "main window shown before the warning was answered"
dismiss_box "$box"
close_window "$(wait_window "$pid" "$title")"
wait_exit "$pid"
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code"

# false, as the settings store encodes it
sqlite3 quarvelin.cfg "INSERT INTO config VALUES('enabled-magic',
  CAST(X'9B9B980D03FEFDFDFDFFFDFDFDFFFDFDFD01FF02' AS TEXT))"
"$bin" &
pid=$!
win=$(wait_window "$pid" "$title")
[ "$(xdotool search --onlyvisible --pid "$pid" | wc -l)" -eq 1 ] || fail "a box next to the main window"
close_window "$win"
wait_exit "$pid"
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code"
echo ok
