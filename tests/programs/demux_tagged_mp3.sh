#!/usr/bin/env bash
# Demux > Save audio track as... on a raw MP3 whose cover picture makes its
# ID3v2 tag three quarters of the file (audio/mp3_cover23.mp3, with an ID3v1
# tag at its end): the report shows the audio track, the track can be saved,
# and the saved file is the MP3 as it is, or, with "skip garbage" on, its
# frames alone (audio/mp3_cover23.frames.mp3, in which make_audio.sh checked
# that ffprobe counts the file's packets and that it decodes to the file's
# samples).
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/main_window.bash"
start_private_display
cd "$scratch"
fresh_settings
cp "$QUARVELIN_FIXTURES/audio/mp3_cover23.mp3" song.mp3

# Starts the program on song.mp3, saves its audio track under the proposed
# name and ends the program.
save_track() {
  "$bin" song.mp3 2>>stderr &
  pid=$!
  win=$(wait_window "$pid" "$main_title")
  report_shows "^Bitstream type (bs)  *MPEG-1 Layer III"
  report_shows "^Frames (bs)  *41$"
  save_first_track
  local box
  box=$(wait_window "$pid" Quarvelin)
  [ "$(box_text "$box")" = "Audio track saved as \`$scratch/song.1.mp3'" ] || fail "box '$(box_text "$box")'"
  dismiss_box "$box"
  sleep 0.3
  menu_exit
  wait_exit "$pid"
  [ "$exit_code" -eq 0 ] || fail "exit code $exit_code"
}

save_track
cmp song.1.mp3 song.mp3 || fail "the saved track is not the file as it is"

# "skip garbage" on, as the settings store encodes true.
rm song.1.mp3
sqlite3 quarvelin.cfg "INSERT INTO config VALUES('audio-saving-skip-garbage',
  CAST(X'9B9B980D03FEFDFDFDFFFDFDFDFFFDFDFD03FDFF' AS TEXT))"
save_track
cmp song.1.mp3 "$QUARVELIN_FIXTURES/audio/mp3_cover23.frames.mp3" || fail "the saved frames differ"
[ ! -s stderr ] || fail "standard error: $(cat stderr)"
echo ok
