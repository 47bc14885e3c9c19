#!/usr/bin/env bash
# The Demux menu's attachment dialogs driven from the keyboard on an mkvmerge
# file with two attachments: Save attachments in... writes both into the
# folder chosen in the chooser, overwriting a file of the same name without
# asking; Save attachment as... proposes each attachment's stored name in the
# analysed file's folder and writes the one chosen in the combo box. Every
# file written equals what `mkvextract attachments` wrote (make_demux.sh).
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/main_window.bash"
start_private_display
cd "$scratch"
fresh_settings
cp "$QUARVELIN_FIXTURES/mkv/mkv_merged.mkv" film.mkv
expected="$QUARVELIN_FIXTURES/demux/attachments"
mapfile -t names < <(cut -d' ' -f1 "$QUARVELIN_FIXTURES/demux/attachments.expected")
[ "${#names[@]}" -eq 2 ] || fail "expected two attachments, not ${#names[@]}"
mkdir out
echo "an older file" > "out/${names[0]}"

"$bin" film.mkv &
pid=$!
win=$(wait_window "$pid" "$main_title")
report_shows "^Name  *film.mkv"

# Demux > Save attachments in...: the chooser starts in the analysed file's
# folder with its file list focused; typing selects the folder "out", and
# Tab leaves the list for the Ok button.
menu_item 2 3
dialog=$(wait_window "$pid" "Select destination folder")
sleep 0.5
xdotool windowfocus --sync "$dialog" type out
sleep 0.5
xdotool key Escape
sleep 0.3
xdotool key Tab
sleep 0.2
xdotool key space
box=$(wait_window "$pid" Quarvelin)
[ "$(box_text "$box")" = "Attachment(s) saved in folder \`$scratch/out'" ] || fail "box '$(box_text "$box")'"
dismiss_box "$box"
for name in "${names[@]}"; do
  cmp "out/$name" "$expected/$name" || fail "out/$name differs from what mkvextract wrote"
  [ ! -e "$name" ] || fail "$name was written beside the analysed file"
done
[ "$(ls out | wc -l)" -eq 2 ] || fail "out holds $(ls out | tr '\n' ' ')"
for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
  [ "$(xdotool getwindowname "$w" 2>/dev/null || true)" != "Select destination folder" ] ||
    fail "the folder dialog is still open"
done

# Demux > Save attachment as...: the name field has the focus with the
# first attachment's name proposed. Backwards past Cancel to Save, or past
# Save to the combo box, whose Down picks the second attachment; then
# forwards to Save.
save_attachment() {
  menu_item 2 2
  local dialog
  dialog=$(wait_window "$pid" "Save attachment as...")
  sleep 0.5
  xdotool windowfocus --sync "$dialog" key shift+Tab
  sleep 0.2
  xdotool key shift+Tab
  sleep 0.2
  if [ "$1" -eq 2 ]; then
    xdotool key shift+Tab
    sleep 0.2
    xdotool key Down
    sleep 0.5
    xdotool key Tab
    sleep 0.2
  fi
  xdotool key space
}
for i in 1 2; do
  name=${names[$((i - 1))]}
  save_attachment "$i"
  box=$(wait_window "$pid" Quarvelin)
  [ "$(box_text "$box")" = "Attachment saved as \`$scratch/$name'" ] || fail "box '$(box_text "$box")'"
  dismiss_box "$box"
  cmp "$name" "$expected/$name" || fail "$name differs from what mkvextract wrote"
done

menu_exit
wait_exit "$pid"
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code"
echo ok
