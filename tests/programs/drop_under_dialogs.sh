#!/usr/bin/env bash
# A file dragged from another program onto the main window while "Save
# attachment as...", "Save audio track as..." or "Set credits position" is
# open changes nothing: the dialog then saves from the file it was opened
# over (each file written equals what mkvextract or ffmpeg's stream copy
# made of it), and the report still names that file. With no dialog open the
# same drag is analysed. (The tests run the sanitizer build, and its standard
# error must stay free of reports.)
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/main_window.bash"
start_private_display
cd "$scratch"
fresh_settings
cp "$QUARVELIN_FIXTURES/mkv/mkv_merged.mkv" film.mkv
cp "$QUARVELIN_FIXTURES/avi_mpeg4_mp3.avi" other.avi
cp "$QUARVELIN_FIXTURES/analysis/plain.mp3" other.mp3
expected="$QUARVELIN_FIXTURES/demux/attachments"
first_attachment=$(head -n 1 "$QUARVELIN_FIXTURES/demux/attachments.expected" | cut -d' ' -f1)

# The stand-in file manager, below the main window (800 x 600, centred).
: > offered
"$QUARVELIN_DRAG_SOURCE" "$scratch/offered" 0 700 &
source_pid=$!
source_win=$(wait_window "$source_pid" "drag source")

"$bin" film.mkv 2>stderr &
pid=$!
win=$(wait_window "$pid" "$main_title")
report_shows "^Name  *film.mkv"

# The rectangle of window $1 as "x y width height".
rect() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$X $Y $WIDTH $HEIGHT"
}

# Drags file $1 from the source onto the main window, at a point of it that
# window $2 (when given) does not cover.
drop() {
  printf 'file://%s\r\n' "$scratch/$1" > offered
  local mx my mw mh dx=0 dy=0 dw=0 dh=0 x y
  read -r mx my mw mh < <(rect "$win")
  [ -n "${2:-}" ] && read -r dx dy dw dh < <(rect "$2")
  for x in $((mx + 20)) $((mx + mw - 20)) $((mx + mw / 2)); do
    for y in $((my + mh / 2)) $((my + mh - 20)); do
      if [ -z "${2:-}" ] || [ "$x" -lt "$dx" ] || [ "$x" -ge $((dx + dw)) ] ||
         [ "$y" -lt "$dy" ] || [ "$y" -ge $((dy + dh)) ]; then
        local sx sy sw sh
        read -r sx sy sw sh < <(rect "$source_win")
        xdotool mousemove --sync $((sx + sw / 2)) $((sy + sh / 2))
        sleep 0.2
        xdotool mousedown 1
        sleep 0.2
        for step in 1 2 3 4 5 6 7 8; do
          xdotool mousemove --sync $((sx + (x - sx) * step / 8)) $((sy + (y - sy) * step / 8))
          sleep 0.05
        done
        sleep 0.3
        xdotool mouseup 1
        sleep 1
        return 0
      fi
    done
  done
  fail "window $2 covers the main window"
}

# Demux menu item $1, whose dialog is titled $2, with other.avi dropped
# while it is open; then its Save (the name field has the focus; backwards
# past Cancel to Save).
save_under_a_drop() {
  menu_item 2 "$1"
  local dialog
  dialog=$(wait_window "$pid" "$2")
  sleep 0.5
  drop other.avi "$dialog"
  xdotool windowfocus --sync "$dialog" key shift+Tab
  sleep 0.2
  xdotool key shift+Tab
  sleep 0.2
  xdotool key space
}

save_under_a_drop 2 "Save attachment as..."
box=$(wait_window "$pid" Quarvelin)
[ "$(box_text "$box")" = "Attachment saved as \`$scratch/$first_attachment'" ] || fail "box '$(box_text "$box")'"
dismiss_box "$box"
cmp "$first_attachment" "$expected/$first_attachment" || fail "$first_attachment differs from what mkvextract wrote"
report_shows "^Name  *film.mkv" "other.avi"

save_under_a_drop 1 "Save audio track as..."
box=$(wait_window "$pid" Quarvelin)
[ "$(box_text "$box")" = "Audio track saved as \`$scratch/film.1.aac'" ] || fail "box '$(box_text "$box")'"
dismiss_box "$box"
cmp film.1.aac "$QUARVELIN_FIXTURES/mkv/mkv_merged.adts" || fail "the track differs from ffmpeg's stream copy"
report_shows "^Name  *film.mkv" "other.avi"

# Misc > Full analysis, then Misc > Set credits position with an MP3
# dropped meanwhile; Ok (after the two spin buttons and the combo box)
# stores the numbers for the file the window was opened over.
menu_item 3 1
report_shows "^Name  *film.mkv" "Analysis not complete"
menu_item 3 2
credits=$(wait_window "$pid" "Set credits position")
sleep 0.5
drop other.mp3 "$credits"
xdotool windowfocus --sync "$credits" key Tab
sleep 0.2
xdotool key Tab
sleep 0.2
xdotool key Tab
sleep 0.2
xdotool key space
for _ in $(seq 50); do
  left=""
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null || true)" = "Set credits position" ] && left=1
  done
  [ -z "$left" ] && break
  sleep 0.1
done
[ -z "$left" ] || fail "Ok left the credits window open"
report_shows "^Name  *film.mkv" "other.mp3"

# No window open: the drop is analysed.
drop other.avi
report_shows "^Name  *other.avi"

menu_exit
wait_exit "$pid"
[ "$exit_code" -eq 0 ] || fail "exit code $exit_code"
! grep -q "Sanitizer\|runtime error" stderr || fail "sanitizer report: $(cat stderr)"
kill "$source_pid" 2>/dev/null || true
wait "$source_pid" 2>/dev/null || true
echo ok
