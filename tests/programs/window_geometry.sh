#!/usr/bin/env bash
# Closing the main window from its title bar stores its size and position;
# the next start opens it there again.
source "$(dirname "$0")/lib/common.bash"
start_private_display
cd "$scratch"
title="Quarvelin (18-12-2011)"
value() { sqlite3 quarvelin.cfg "SELECT value FROM config WHERE key='$1'"; }
value_hex() { sqlite3 quarvelin.cfg "SELECT hex(value) FROM config WHERE key='$1'"; }

"$bin" &
pid=$!
dismiss_box "$(wait_window "$pid" Quarvelin)"
win=$(wait_window "$pid" "$title")
close_window "$win"
wait_exit "$pid"; rc=$exit_code
[ "$rc" -eq 0 ] || fail "exit code $rc"
[ "$(value win-main-width)" = "800" ] || fail "width '$(value win-main-width)'"
[ "$(value win-main-height)" = "600" ] || fail "height '$(value win-main-height)'"
case "$(value_hex win-main-position)" in 9B9B98*) ;; *) fail "no stored position" ;; esac

# Stored elsewhere by hand: the next start opens there, at that size.
sqlite3 quarvelin.cfg "UPDATE config SET value='700' WHERE key='win-main-width';
  UPDATE config SET value='500' WHERE key='win-main-height';
  DELETE FROM config WHERE key='win-main-position';"
"$bin" &
pid=$!
win=$(wait_window "$pid" "$title")
geometry=$(xdotool getwindowgeometry "$win")
case "$geometry" in *"Geometry: 700x500"*) ;; *) fail "geometry '$geometry'" ;; esac
close_window "$win"
wait_exit "$pid"
[ "$(value win-main-width)" = "700" ] || fail "width not kept '$(value win-main-width)'"
echo ok
