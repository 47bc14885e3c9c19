#!/usr/bin/env bash
# quarvelin-dump: the report bytes of a headless analysis on standard output,
# its exit status, its messages on standard error, and settings read from a
# file that it leaves as it was.
source "$(dirname "$0")/lib/common.bash"
dump="$QUARVELIN_BINARY_DIR/quarvelin-dump"
mp3="$QUARVELIN_FIXTURES/analysis/tagged.mp3"
cd "$scratch"

"$dump" "$mp3" > report.txt || fail "exit code $? for an MP3"
grep -q $'^Name: tagged.mp3\r$' report.txt || fail "no name line"
grep -q $'^Title/songname/content description: Song\r$' report.txt || fail "no ID3 title"
[ "$(tr -cd '\n' < report.txt | wc -c)" = "$(grep -c $'\r$' report.txt)" ] || fail "a line end is not CR LF"
[ "$(head -c 3 report.txt | od -An -tx1 | tr -d ' ')" != "efbbbf" ] || fail "a BOM before plain ASCII"

# A name that is not plain ASCII makes the report UTF-8 with its BOM.
cp "$mp3" "$scratch/ça.mp3"
"$dump" "$scratch/ça.mp3" > utf8.txt || fail "exit code $? for a UTF-8 name"
[ "$(head -c 3 utf8.txt | od -An -tx1 | tr -d ' ')" = "efbbbf" ] || fail "no BOM"

"$dump" --mode=html "$mp3" > report.html || fail "exit code $? in HTML"
grep -q '</html>' report.html || fail "no end of the HTML page"
"$dump" --complete --mode=bbcode "$mp3" > report.bb || fail "exit code $? in BBcode"
[ -s report.bb ] || fail "empty BBcode report"

# Reading every sample whole changes nothing in the report; --stats tells
# how many bytes the process read, at least the file itself.
"$dump" --complete "$mp3" > reduced.txt 2> stats.txt || fail "exit code $? complete"
"$dump" --complete --read-all --stats "$mp3" > whole.txt 2> stats.txt || fail "exit code $? with --read-all"
# (The signature line holds the time of the analysis.)
cmp -s <(grep -v ' Quarvelin (' reduced.txt) <(grep -v ' Quarvelin (' whole.txt) || fail "--read-all changed the report"
read_bytes=$(sed -n 's/^bytes read: \([0-9]*\)$/\1/p' stats.txt)
[ -n "$read_bytes" ] || fail "no byte count: '$(cat stats.txt)'"
[ "$read_bytes" -ge "$(stat -c %s "$mp3")" ] || fail "read $read_bytes bytes, less than the file"

# A file that cannot be opened: the warning, no report, status 1.
if "$dump" "$scratch/missing.mp3" > none.txt 2> err.txt; then fail "status 0 for a missing file"; fi
grep -qx "$scratch/missing.mp3: file not found" err.txt || fail "warning '$(cat err.txt)'"
[ ! -s none.txt ] || fail "a report for a missing file"

# A named pipe is no file either: the same warning at once, not a wait for
# a writer (timeout ends a hung run with 124).
mkfifo "$scratch/pipe"
status=0
timeout 60 "$dump" "$scratch/pipe" > none.txt 2> err.txt || status=$?
[ "$status" = 1 ] || fail "status $status for a FIFO"
grep -qx "$scratch/pipe: file not found" err.txt || fail "FIFO warning '$(cat err.txt)'"
[ ! -s none.txt ] || fail "a report for a FIFO"

# An AVI file of audio alone, which the AVI index reader refuses: the whole
# report, its audio track from the stream header and the stream object.
avi="$QUARVELIN_FIXTURES/report/mp3_only.avi"
"$dump" "$avi" > audio.txt 2> err.txt || fail "exit code $? for an AVI of audio alone: '$(cat err.txt)'"
grep -q $'^Sampling frequency (bs): 44100 Hz\r$' audio.txt || fail "no audio track lines"
grep -q $'^Delay: 0 ms\r$' audio.txt || fail "no delay line"
grep -q "^This report was created by Quarvelin" audio.txt || fail "no closing line"

# Nine audio tracks, one more than the AVI reader keeps: the index is read,
# the ninth track is reported from its header and stream object, and the
# report goes on to its closing line.
avi="$QUARVELIN_FIXTURES/report/nine_mp3.avi"
"$dump" "$avi" > nine.txt 2> err.txt || fail "exit code $? for nine audio tracks: '$(cat err.txt)'"
grep -q $'^AVI has index: Yes\r$' nine.txt || fail "no index in the file of nine audio tracks"
sed -n '/^\[ Audio track nr. 9 \]/,$p' nine.txt | grep -q $'^Bitrate (bs): 16 kbps CBR\r$' || fail "no ninth track"
grep -q "^This report was created by Quarvelin" nine.txt || fail "no closing line after nine audio tracks"

# A JUNK in the video strl that declares 0x101018 bytes (byte 218 set to
# 0x10), far past its list: the reader finds the audio stream after it.
cp "$QUARVELIN_FIXTURES/avi_xvid_ac3.avi" long_junk.avi
printf '\x10' | dd of=long_junk.avi bs=1 seek=218 conv=notrunc status=none
"$dump" long_junk.avi > junk.txt 2> err.txt || fail "exit code $? for a JUNK past its strl: '$(cat err.txt)'"
grep -q $'^Incomplete AVI sections: JUNK\r$' junk.txt || fail "the JUNK past its list is not noted"
grep -q $'^Chunks: 50\r$' junk.txt || fail "no chunk count of the audio track after the JUNK"
grep -q "^This report was created by Quarvelin" junk.txt || fail "no closing line after a JUNK past its strl"

# A report that cannot be written: status 1 and the reason, one line on
# standard error.
status=0
"$dump" "$mp3" > /dev/full 2> err.txt || status=$?
[ "$status" = 1 ] || fail "status $status for a full disk"
[ "$(cat err.txt)" = "$mp3: the report cannot be written" ] || fail "full disk message '$(cat err.txt)'"

if "$dump" --mode=pdf "$mp3" > /dev/null 2>&1; then fail "status 0 for an unknown mode"; fi
if "$dump" > /dev/null 2>&1; then fail "status 0 without a file"; fi

# Settings from a file: a stored language of 1 is Italian. The analysis
# does not record the file in it.
sqlite3 settings.cfg "CREATE TABLE config(key char unique not null, value char not null);
                      INSERT INTO config VALUES('lang', '1');"
"$dump" --cfg=settings.cfg "$mp3" > italian.txt || fail "exit code $? with settings"
grep -q $'^Nome: tagged.mp3\r$' italian.txt || fail "not in Italian"
[ "$(sqlite3 settings.cfg "SELECT count(*) FROM config WHERE key = 'path'")" = 0 ] || fail "the settings changed"

# An empty settings file holds no settings: the report is the one of the
# defaults, and the file stays empty.
: > empty.cfg
"$dump" --cfg=empty.cfg "$mp3" > from_empty.txt || fail "exit code $? with an empty settings file"
cmp -s <(grep -v ' Quarvelin (' report.txt) <(grep -v ' Quarvelin (' from_empty.txt) ||
  fail "an empty settings file changed the report"
[ -e empty.cfg ] && [ ! -s empty.cfg ] || fail "the empty settings file was written"

# A settings file that is missing, or holds no settings table (a text file,
# another program's database), is an error: status 1, one line, no report,
# and the file is left as it was (or not created).
printf 'lang=1\n' > notes.txt
sqlite3 music.db "CREATE TABLE songs(title char);"
cp music.db music.before
for cfg in notes.txt music.db missing.cfg; do
  status=0
  "$dump" "--cfg=$cfg" "$mp3" > none.txt 2> err.txt || status=$?
  [ "$status" = 1 ] || fail "$cfg: status $status"
  [ "$(cat err.txt)" = "$cfg: cannot open the settings" ] || fail "$cfg: message '$(cat err.txt)'"
  [ ! -s none.txt ] || fail "$cfg: a report"
done
[ "$(cat notes.txt)" = "lang=1" ] || fail "the text file changed"
cmp -s music.db music.before || fail "the other database changed"
[ ! -e missing.cfg ] || fail "a missing settings file was created"
echo ok
