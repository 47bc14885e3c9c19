#!/usr/bin/env bash
# A stored "lang" other than 0 or 1 ends the program at once with 0, no
# window; 0 and 1 start normally.
source "$(dirname "$0")/lib/common.bash"
start_private_display
cd "$scratch"
make_cfg() {
  sqlite3 "$1" "CREATE TABLE config(key char unique not null,value char not null);
                INSERT INTO config VALUES('lang','$2');"
}

make_cfg bad.cfg 2
"$bin" --cfg=bad.cfg &
pid=$!
wait_exit "$pid"; rc=$exit_code
[ "$rc" -eq 0 ] || fail "lang 2: exit code $rc"
[ "$(sqlite3 bad.cfg "SELECT value FROM config WHERE key='runs'")" = "1" ] || fail "lang 2: runs not counted"

make_cfg word.cfg english
"$bin" --cfg=word.cfg &
pid=$!
wait_exit "$pid"; rc=$exit_code
[ "$rc" -eq 0 ] || fail "lang english: exit code $rc"

# 0 and 1 are the languages: the program runs on to its main window.
for lang in 0 1; do
  make_cfg "lang$lang.cfg" "$lang"
  "$bin" "--cfg=lang$lang.cfg" &
  pid=$!
  win=$(wait_window "$pid" "Quarvelin (18-12-2011)")
  close_window "$win"
  wait_exit "$pid"; rc=$exit_code
  [ "$rc" -eq 0 ] || fail "lang $lang: exit code $rc"
done
echo ok
