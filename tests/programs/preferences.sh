#!/usr/bin/env bash
# File > Preferences driven from the keyboard: closing the window writes
# nothing; choosing Italiano on the Misc page and pressing Ok stores every
# setting, says in Italian that windows already open keep their language,
# and draws the report in Italian at once; the next start is Italian from
# the beginning.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/main_window.bash"
start_private_display
cd "$scratch"
fresh_settings
cp "$QUARVELIN_FIXTURES/avi_mpeg4_mp3.avi" movie.avi
value() { sqlite3 quarvelin.cfg "SELECT value FROM config WHERE key='$1'"; }
# Every row but the run counters and dates each start writes.
settings_rows() {
  sqlite3 quarvelin.cfg "SELECT key, hex(value) FROM config
    WHERE key NOT IN ('runs', 'date-run-first', 'date-run-last') ORDER BY key"
}
# Waits until process $1 shows no window titled $2.
wait_gone() {
  for _ in $(seq 100); do
    local found=""
    for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null || true); do
      [ "$(xdotool getwindowname "$w" 2>/dev/null || true)" = "$2" ] && found=1
    done
    [ -z "$found" ] && return 0
    sleep 0.1
  done
  fail "window '$2' still open"
}
# File > Preferences (the sixth item while a report is loaded).
open_preferences() {
  menu_item 0 6
  wait_window "$pid" "$1"
}

"$bin" movie.avi &
pid=$!
win=$(wait_window "$pid" "$main_title")
report_shows "^Name  *movie.avi"
before=$(settings_rows)

prefs=$(open_preferences Preferences)
close_window "$prefs"
wait_gone "$pid" Preferences
[ "$(settings_rows)" = "$before" ] || fail "closing the Preferences wrote settings"

# The notebook's tabs have the focus: four pages on is Misc, whose fifth
# widget is the language; Tab then reaches Ok.
prefs=$(open_preferences Preferences)
xdotool windowfocus --sync "$prefs" key ctrl+Page_Down ctrl+Page_Down ctrl+Page_Down ctrl+Page_Down
sleep 0.3
xdotool key Tab Tab Tab Tab Tab
sleep 0.3
xdotool key Down
sleep 0.3
xdotool key Tab space
box=$(wait_window "$pid" Quarvelin)
text=$(box_text "$box")
[ "$text" = "Per usufruire della modifica della lingua occorre far ripartire il programma." ] ||
  fail "box '$text'"
dismiss_box "$box"
wait_gone "$pid" Preferences

[ "$(value lang)" = 1 ] || fail "lang '$(value lang)'"
[ "$(value length-field)" = 26 ] || fail "length-field '$(value length-field)'"
[ "$(value profile)" = 22 ] || fail "profile '$(value profile)'"
case "$(sqlite3 quarvelin.cfg "SELECT hex(value) FROM config WHERE key='enabled-magic'")" in
  9B9B98*) ;; *) fail "enabled-magic is not an encoded value" ;;
esac
stored=$(sqlite3 quarvelin.cfg "SELECT count(*) FROM config WHERE key NOT LIKE 'win-%'
  AND key NOT IN ('runs', 'date-run-first', 'date-run-last', 'path')")
[ "$stored" = 41 ] || fail "$stored settings stored"

# The report at once in Italian; dialogs opened from now on too.
report_shows "^Nome  *movie.avi" "^Name "
prefs=$(open_preferences Preferenze)
close_window "$prefs"
wait_gone "$pid" Preferenze
menu_exit
wait_exit "$pid"
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code"

# The next start: Italian from the start, the stored language active.
"$bin" movie.avi &
pid=$!
win=$(wait_window "$pid" "$main_title")
report_shows "^Nome  *movie.avi"
prefs=$(open_preferences Preferenze)
close_window "$prefs"
wait_gone "$pid" Preferenze
menu_exit
wait_exit "$pid"
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code"
echo ok
