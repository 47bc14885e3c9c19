#!/usr/bin/env bash
# Demux > Save audio track as... when there is nothing to save says so and
# leaves no file: on a fragmented MP4 and on a Matroska file whose MP3 track
# is compressed with zlib (the analysis reaches no frame of either track) the
# box is "operation failed"; on a file written over in place after its
# analysis (cp keeps the inode) it is "operation failed" too, and on one
# deleted after it "<path>: file not found", both over the dialog.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/main_window.bash"
start_private_display
cd "$scratch"
fresh_settings

# Starts the program on file $1 and waits for its report.
start_on() {
  "$bin" "$1" 2>>stderr &
  pid=$!
  win=$(wait_window "$pid" "$main_title")
  report_shows "^Name  *$1"
}

stop() {
  menu_exit
  wait_exit "$pid"
  [ "$exit_code" -eq 0 ] || fail "exit code $exit_code"
}

# The box's text is $1; it is dismissed.
box_reads() {
  local box
  box=$(wait_window "$pid" Quarvelin)
  [ "$(box_text "$box")" = "$1" ] || fail "box '$(box_text "$box")', not '$1'"
  dismiss_box "$box"
  sleep 0.3
}

# Only the files named in $@ are in the folder (besides what the checks
# themselves keep there).
only_files() {
  local listed
  listed=$(ls | grep -v '^stderr$\|^quarvelin.cfg$\|^home$\|^display$' | sort | tr '\n' ' ')
  [ "$listed" = "$(printf '%s\n' "$@" | sort | tr '\n' ' ')" ] || fail "the folder holds $listed"
}

# Tracks without a frame the analysis reaches.
cp "$QUARVELIN_FIXTURES/mp4/fragmented.mp4" fragmented.mp4
cp "$QUARVELIN_FIXTURES/mkv/mkv_mp3_zlib.mkv" zlib.mkv
for entry in "fragmented.mp4 fragmented.1.aac" "zlib.mkv zlib.1.mp3"; do
  read -r file target <<<"$entry"
  start_on "$file"
  save_first_track
  box_reads "operation failed"
  [ ! -e "$target" ] || fail "$target was left"
  stop
done
only_files fragmented.mp4 zlib.mkv

# The analysed file written over in place, then deleted: the dialog stays
# open each time.
cp "$QUARVELIN_FIXTURES/mkv/mkv_merged.mkv" film.mkv
cp "$QUARVELIN_FIXTURES/avi_mpeg4_mp3.avi" other.avi
# The save of film.mkv's first track is refused with the box $1: no
# film.1.aac, and the dialog stays open (it is closed here).
save_refused() {
  save_first_track
  box_reads "$1"
  [ ! -e film.1.aac ] || fail "film.1.aac was written after '$1'"
  dialog=$(wait_window "$pid" "Save audio track as...")
  close_window "$dialog"
  sleep 0.5
}
start_on film.mkv
inode=$(stat -c %i film.mkv)
cp other.avi film.mkv
[ "$(stat -c %i film.mkv)" = "$inode" ] || fail "cp replaced the file instead of writing it"
save_refused "operation failed"
rm film.mkv
save_refused "$scratch/film.mkv: file not found"
stop
only_files fragmented.mp4 zlib.mkv other.avi
! grep -q "Sanitizer\|runtime error" stderr || fail "sanitizer report: $(cat stderr)"
echo ok
