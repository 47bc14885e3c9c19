#!/usr/bin/env bash
# Without a display the program says so on standard error and ends with -1.
source "$(dirname "$0")/lib/common.bash"
cd "$scratch"
rc=0
env -u DISPLAY "$bin" 2>"$scratch/stderr" >/dev/null || rc=$?
[ "$rc" -eq 255 ] || fail "exit code $rc"
printf 'Initialization of GTK failed\n' >"$scratch/expected"
cmp "$scratch/expected" "$scratch/stderr" || fail "stderr: $(cat "$scratch/stderr")"
[ ! -e "$scratch/quarvelin.cfg" ] || fail "a settings file was created"
echo ok
