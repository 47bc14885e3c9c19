#!/usr/bin/env bash
# An unknown option shows "<arg>: invalid option" and ends with -1 once the
# box is dismissed, before any settings file is touched.
source "$(dirname "$0")/lib/common.bash"
start_private_display
cd "$scratch"
"$bin" --bogus &
pid=$!
box=$(wait_window "$pid" Quarvelin)
text=$(box_text "$box")
[ "$text" = "--bogus: invalid option" ] || fail "box text '$text'"
running "$pid" || fail "ended before the box was dismissed"
dismiss_box "$box"
wait_exit "$pid"; rc=$exit_code
[ "$rc" -eq 255 ] || fail "exit code $rc"
[ ! -e "$scratch/quarvelin.cfg" ] || fail "a settings file was created"
echo ok
