#!/usr/bin/env bash
# A new settings file named by --cfg= is created with its table and the run
# keys, the user is told where it is; the next start counts a second run.
source "$(dirname "$0")/lib/common.bash"
start_private_display
cd "$scratch"
cfg="$scratch/sub dir/it's.cfg"
mkdir -p "$scratch/sub dir"
title="Quarvelin (18-12-2011)"
value() { sqlite3 "$cfg" "SELECT value FROM config WHERE key='$1'"; }
value_hex() { sqlite3 "$cfg" "SELECT hex(value) FROM config WHERE key='$1'"; }

"$bin" "--cfg=$cfg" -psn_0_12345 &
pid=$!
box=$(wait_window "$pid" Quarvelin)
text=$(box_text "$box")
[ "$text" = "the settings file was saved as \`$cfg'" ] || fail "box text '$text'"
dismiss_box "$box"
win=$(wait_window "$pid" "$title")
close_window "$win"
wait_exit "$pid"; rc=$exit_code
[ "$rc" -eq 0 ] || fail "first start: exit code $rc"

schema=$(sqlite3 "$cfg" "SELECT sql FROM sqlite_master WHERE name='config'")
[ "$schema" = "CREATE TABLE config(key char unique not null,value char not null)" ] || fail "schema '$schema'"
[ "$(value runs)" = "1" ] || fail "runs '$(value runs)'"
for key in date-run-first date-run-last profiles; do
  case "$(value_hex "$key")" in 9B9B98*) ;; *) fail "$key is not an encoded value" ;; esac
done
first=$(value_hex date-run-first)
[ ! -e "$scratch/quarvelin.cfg" ] || fail "the default settings file was created too"

# Second start: no box, straight to the main window.
"$bin" "--cfg=$cfg" &
pid=$!
win=$(wait_window "$pid" "$title")
[ "$(xdotool search --onlyvisible --pid "$pid" | wc -l)" -eq 1 ] || fail "more than the main window"
close_window "$win"
wait_exit "$pid"; rc=$exit_code
[ "$rc" -eq 0 ] || fail "second start: exit code $rc"
[ "$(value runs)" = "2" ] || fail "runs '$(value runs)'"
[ "$(value_hex date-run-first)" = "$first" ] || fail "date-run-first changed"
echo ok
