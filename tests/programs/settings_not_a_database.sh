#!/usr/bin/env bash
# A settings file that is there but empty is set up as a new one is; a file
# that holds no settings table the program can read and write (a text file,
# another program's database) is named in an error box, the program ends
# with -1 and the file is left byte for byte as it was.
source "$(dirname "$0")/lib/common.bash"
start_private_display
cd "$scratch"
title="Quarvelin (18-12-2011)"

# $1 is the settings file the program should take for a new one; the rest
# are its arguments.
starts_as_new() {
  local cfg="$1"; shift
  "$bin" "$@" &
  pid=$!
  box=$(wait_window "$pid" Quarvelin)
  text=$(box_text "$box")
  [ "$text" = "the settings file was saved as \`$cfg'" ] || fail "$cfg: box text '$text'"
  dismiss_box "$box"
  win=$(wait_window "$pid" "$title")
  close_window "$win"
  wait_exit "$pid"; rc=$exit_code
  [ "$rc" -eq 0 ] || fail "$cfg: exit code $rc"
  schema=$(sqlite3 "$cfg" "SELECT sql FROM sqlite_master WHERE name='config'")
  [ "$schema" = "CREATE TABLE config(key char unique not null,value char not null)" ] || fail "$cfg: schema '$schema'"
  [ "$(sqlite3 "$cfg" "SELECT value FROM config WHERE key='runs'")" = 1 ] || fail "$cfg: runs"
  case "$(sqlite3 "$cfg" "SELECT hex(value) FROM config WHERE key='date-run-first'")" in
    9B9B98*) ;;
    *) fail "$cfg: no date-run-first" ;;
  esac
}

# $1 is a file the program must refuse; the rest are its arguments.
refuses() {
  local cfg="$1"; shift
  cp "$cfg" "$scratch/before"
  "$bin" "$@" &
  pid=$!
  box=$(wait_window "$pid" Quarvelin)
  text=$(box_text "$box")
  [ "$text" = "cannot open \`$cfg'" ] || fail "$cfg: box text '$text'"
  dismiss_box "$box"
  wait_exit "$pid"; rc=$exit_code
  [ "$rc" -eq 255 ] || fail "$cfg: exit code $rc"
  cmp -s "$scratch/before" "$cfg" || fail "$cfg: the file changed"
  [ ! -e "$cfg-journal" ] || fail "$cfg: a journal was left"
}

# An empty file named by --cfg=, and an empty quarvelin.cfg in the current
# folder.
: > "$scratch/empty.cfg"
starts_as_new "$scratch/empty.cfg" "--cfg=$scratch/empty.cfg"
: > "$scratch/quarvelin.cfg"
starts_as_new "$scratch/quarvelin.cfg"

printf 'runs=3\nlang=0\n' > "$scratch/notes.txt"
refuses "$scratch/notes.txt" "--cfg=$scratch/notes.txt"
printf 'not a settings file\n' > "$scratch/quarvelin.cfg"
refuses "$scratch/quarvelin.cfg"
sqlite3 "$scratch/music.db" "CREATE TABLE songs(title char); INSERT INTO songs VALUES('a');"
refuses "$scratch/music.db" "--cfg=$scratch/music.db"
[ "$(sqlite3 "$scratch/music.db" "SELECT count(*) FROM sqlite_master WHERE name='config'")" = 0 ] ||
  fail "a config table was added to another program's database"

# A settings database the program may only read. Root writes past the file
# mode, so there it is made immutable, where the file system allows that;
# the case runs wherever the file ends up not writable.
sqlite3 "$scratch/readonly.cfg" "CREATE TABLE config(key char unique not null,value char not null);
                                 INSERT INTO config VALUES('runs','4');"
chmod a-w "$scratch/readonly.cfg"
if [ -w "$scratch/readonly.cfg" ] && chattr +i "$scratch/readonly.cfg" 2>/dev/null; then
  trap 'chattr -i "$scratch/readonly.cfg" 2>/dev/null || true; cleanup' EXIT
fi
if [ ! -w "$scratch/readonly.cfg" ]; then
  refuses "$scratch/readonly.cfg" "--cfg=$scratch/readonly.cfg"
  [ "$(sqlite3 "$scratch/readonly.cfg" "SELECT value FROM config WHERE key='runs'")" = 4 ] || fail "runs changed"
fi
echo ok
