# Driving the main window from the keyboard, for the checks that source
# common.bash first. $win is the main window.

main_title="Quarvelin (18-12-2011)"

# Settings that exist already, so no box tells where they were created; a
# home of its own, where the file chooser records recent files.
fresh_settings() {
  sqlite3 quarvelin.cfg "CREATE TABLE config(key char unique not null,value char not null)"
  export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share"
  mkdir -p "$XDG_DATA_HOME"
}

# The text of the report view: select it all (the view has the focus) and
# read the selection.
report_text() {
  xdotool windowfocus --sync "$win" key ctrl+a
  sleep 0.2
  timeout 5 xclip -o -selection primary 2>/dev/null || true
}

# Waits until the report holds a line matching $1 and, when $2 is given,
# none matching $2.
report_shows() {
  local text=""
  for _ in $(seq 50); do
    text=$(report_text)
    if grep -q "$1" <<<"$text" && { [ -z "${2:-}" ] || ! grep -q "$2" <<<"$text"; }; then
      return 0
    fi
  done
  fail "the report does not show '$1'${2:+ without '$2'}: '$text'"
}

# Item $2 (counted from 1) of menu $1 (0 File, 1 Copy, 2 Demux, 3 Misc,
# 4 Help). The keys skip greyed-out items; the menu opens with none
# selected.
menu_item() {
  xdotool windowfocus --sync "$win" key F10
  sleep 0.3
  for _ in $(seq "$1"); do xdotool key Right; done
  for _ in $(seq "$2"); do xdotool key Down; done
  xdotool key Return
}

# File > Exit, the last item of its menu.
menu_exit() { xdotool windowfocus --sync "$win" key F10 Up Return; }

# Demux > Save audio track as... and its Save, in the program $pid: the
# name field has the focus with the first track's name proposed; backwards
# past Cancel to Save.
save_first_track() {
  menu_item 2 1
  local dialog
  dialog=$(wait_window "$pid" "Save audio track as...")
  sleep 0.5
  xdotool windowfocus --sync "$dialog" key shift+Tab
  sleep 0.2
  xdotool key shift+Tab
  sleep 0.2
  xdotool key space
}

# File > Save the report for the analysed file $1 of the current folder, in
# the program $pid: the box names its report file, ${1%.*}.txt, which holds
# byte for byte what quarvelin-dump gives but for the closing line's time.
save_report_as_dump() {
  local name=${1%.*} box
  menu_item 0 2
  box=$(wait_window "$pid" Quarvelin)
  [ "$(box_text "$box")" = "Report saved as \`$scratch/$name.txt'" ] || fail "box '$(box_text "$box")'"
  dismiss_box "$box"
  "$QUARVELIN_BINARY_DIR/quarvelin-dump" --cfg=quarvelin.cfg "$1" > dumped.txt || fail "quarvelin-dump failed"
  cmp <(grep -av "^This report was created by " "$name.txt") <(grep -av "^This report was created by " dumped.txt) ||
    fail "the saved report differs from quarvelin-dump's"
}
