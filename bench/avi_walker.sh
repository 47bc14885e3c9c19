#!/usr/bin/env bash
# Times a complete walk of a 650 MB AVI against mediainfo --ParseSpeed=1 and
# measures the walk's peak memory. ffmpeg makes 1280x720 Xvid with MP3 audio
# (about 10 minutes at 8.5 Mbit/s) in a temporary folder, removed afterwards;
# pass a file to time that one instead.
# Usage: bench/avi_walker.sh [file.avi] [build folder, default build-bench]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
file="${1:-}"
build="${2:-$root/build-bench}"
work="$(mktemp -d /tmp/quarvelin-walk-XXXXXX)"
trap 'rm -rf "$work"' EXIT
if [ -z "$file" ]; then
    file="$work/xvid_mp3.avi"
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=25 \
        -f lavfi -i sine=frequency=440:sample_rate=48000 -t 600 \
        -c:v libxvid -b:v 8500k -g 250 -c:a libmp3lame -b:a 128k "$file"
fi
ls -l "$file"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARVELIN_BENCH=ON -DQUARVELIN_TESTS=OFF \
    >"$work/build.log" 2>&1 && cmake --build "$build" -j3 --target avi_walker_bench >>"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; exit 1; }

# Warm the page cache so both programs read from memory.
cat "$file" >/dev/null
echo "quarvelin complete walk:"
QUARVELIN_AVI_WALK="$file" /usr/bin/time -f "  %e s, peak %M KiB" "$build/bench/avi_walker_bench" \
    --benchmark_filter=Large 2>&1 | grep -E "Large|peak"
if command -v mediainfo >/dev/null; then
    echo "mediainfo --ParseSpeed=1:"
    /usr/bin/time -f "  %e s, peak %M KiB" mediainfo --ParseSpeed=1 "$file" 2>&1 >/dev/null | grep peak
fi
