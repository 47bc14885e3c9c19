#!/usr/bin/env bash
# The AVI reader on a real OpenDML file: ffmpeg writes 34 s of raw 1280x720
# video with MP3 audio (1.2 GB, so a second RIFF AVIX part and standard
# indexes ix00/ix01, the last of them ending the file). The reader's chunk
# counts, byte totals and key frames must equal what ffprobe reports: 851
# video chunks, one of them empty (ffprobe leaves it out and the index marks
# it as no key frame), and 1,303 audio chunks, of which an index read by the
# standard index's dwSize + 32 finds only 1,190.
# The file is made in a temporary folder and removed afterwards; too big and
# too slow for the test suite, it runs with the benchmarks.
# Usage: bench/avi_opendml.sh [build folder, default build-bench]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
work="$(mktemp -d /tmp/quarvelin-odml-XXXXXX)"
trap 'rm -rf "$work"' EXIT
file="$work/opendml.avi"

ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=1280x720:rate=25 \
    -f lavfi -i sine=frequency=440:sample_rate=44100 -t 34 \
    -c:v rawvideo -pix_fmt yuv420p -c:a libmp3lame -b:a 128k "$file"

read -r v_packets v_bytes v_keys a_packets a_bytes < <(
    ffprobe -v error -show_entries packet=stream_index,size,flags -of csv=p=0 "$file" |
    awk -F, '{n[$1]++; s[$1]+=$2; if ($3 ~ /^K/) k[$1]++}
             END {printf "%d %d %d %d %d\n", n[0], s[0], k[0], n[1], s[1]}')
echo "ffprobe: video $v_packets packets ($v_keys key), $v_bytes bytes; audio $a_packets packets, $a_bytes bytes"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARVELIN_BENCH=ON -DQUARVELIN_TESTS=OFF \
    >"$work/build.log" 2>&1 && cmake --build "$build" -j3 --target avi_reader_bench >>"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; exit 1; }
QUARVELIN_AVI_LARGE="$file" "$build/bench/avi_reader_bench" --benchmark_filter=Large \
    --benchmark_format=json --benchmark_out="$work/result.json" --benchmark_out_format=json >/dev/null

python3 - "$work/result.json" "$v_packets" "$v_bytes" "$v_keys" "$a_packets" "$a_bytes" <<'PY'
import json, sys
result = json.load(open(sys.argv[1]))["benchmarks"][0]
if result.get("error_occurred"):
    sys.exit("reader failed: " + result.get("error_message", ""))
v_packets, v_bytes, v_keys, a_packets, a_bytes = map(int, sys.argv[2:])
got = {k: int(result[k]) for k in ("odml", "video_entries", "video_packets", "video_bytes",
                                   "video_keyframes", "audio_chunks", "audio_bytes")}
print("reader:", got, "in %.1f ms" % result["real_time"])
want = {"odml": 1, "video_entries": 851, "video_packets": v_packets, "video_bytes": v_bytes,
        "video_keyframes": v_keys, "audio_chunks": a_packets, "audio_bytes": a_bytes}
bad = {k: (got[k], v) for k, v in want.items() if got[k] != v}
if a_packets != 1303:
    bad["ffprobe audio packets"] = (a_packets, 1303)
if bad:
    sys.exit("mismatch (got, expected): %s" % bad)
print("OpenDML index matches ffprobe")
PY
