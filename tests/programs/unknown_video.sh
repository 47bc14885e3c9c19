#!/usr/bin/env bash
# quarvelin-dump on AVIs whose video no bitstream parser knows (raw yuv420p,
# HuffYUV): the video track and its index figures are reported, the video
# is no bitstream of any kind (no bitstream section, no DRF, no profile
# check with its buffer underflows), and the audio beside it is analysed.
source "$(dirname "$0")/lib/common.bash"
dump="$QUARVELIN_BINARY_DIR/quarvelin-dump"
cd "$scratch"

for name in avi_rawvideo avi_huffyuv; do
  for complete in "" --complete; do
    "$dump" $complete "$QUARVELIN_FIXTURES/$name.avi" > report.txt || fail "exit code $? for $name $complete"
    tr -d '\r' < report.txt > plain.txt
    grep -q '^\[ Video track \]$' plain.txt || fail "$name $complete: no video track"
    # ffmpeg wrote two empty chunks after the first frame (no key frames).
    grep -q '^Key frames: 8 (0; 3; 4; 5; 6; ... 9)$' plain.txt || fail "$name $complete: key frames '$(grep '^Key frames' plain.txt)'"
    grep -q '^\[ Audio track \]$' plain.txt || fail "$name $complete: no audio track"
    grep -q "^Bitstream type (bs): MPEG-2 Layer III$" plain.txt || fail "$name $complete: no audio bitstream"
    for absent in '^\[ Video bitstream \]' '^\[ DRF analysis' '^\[ Profile compliancy' 'MS-MPEG4' 'MS MPEG4' \
                  'Buffer underflow' '^Error:' '^Average DRF'; do
      if grep -q "$absent" plain.txt; then fail "$name $complete: '$absent' in the report"; fi
    done
  done
done
echo ok
