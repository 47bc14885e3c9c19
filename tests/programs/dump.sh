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

if "$dump" --mode=pdf "$mp3" > /dev/null 2>&1; then fail "status 0 for an unknown mode"; fi
if "$dump" > /dev/null 2>&1; then fail "status 0 without a file"; fi

# Settings from a file: a stored language of 1 is Italian. The analysis
# does not record the file in it.
sqlite3 settings.cfg "CREATE TABLE config(key char unique not null, value char not null);
                      INSERT INTO config VALUES('lang', '1');"
"$dump" --cfg=settings.cfg "$mp3" > italian.txt || fail "exit code $? with settings"
grep -q $'^Nome: tagged.mp3\r$' italian.txt || fail "not in Italian"
[ "$(sqlite3 settings.cfg "SELECT count(*) FROM config WHERE key = 'path'")" = 0 ] || fail "the settings changed"
echo ok
