#!/usr/bin/env bash
# How fast a complete analysis is next to other tools that read the same
# files: quarvelin-dump --complete, mediainfo --ParseSpeed=1 (its own
# complete parse), ffprobe -show_packets (every packet of every stream) and a
# plain sequential read of the file (dd, the floor set by the page cache),
# each timed several times in turns on a warm page cache. Prints the medians,
# how long quarvelin-dump takes as a share of each other tool, the peak
# memory of every tool and the bytes each read (rchar of /proc/PID/io, from
# one more untimed run through bench/read_bytes.py), also as a share of the
# file. quarvelin-dump --complete --read-all (every container sample read
# whole) runs beside it to show what the reduced reads save. Speed is judged
# by these ratios, not by a timed test.
#
# The media are 10 minutes of 1280x720 at 25 fps: Xvid + MP3 in AVI (about
# 650 MB, 8.6 Mbit/s) and the same picture and sound as x264 + AAC in
# Matroska and MP4. They are made once with ffmpeg into bench/media/ (not
# committed) from a one-minute segment repeated ten times, which keeps the
# making under a minute; a parser meets every frame anyway.
#
# quarvelin-dump is built without sanitizers (RelWithDebInfo) in its own
# build folder, build-compare/ unless --build names another.
#
# Usage: bench/compare.sh [--runs=N] [--build=DIR] [FILE...]
#   --runs=N     timed runs of each tool per file (default 5)
#   --build=DIR  build folder for quarvelin-dump (default build-compare)
#   FILE...      files to compare instead of the generated media
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
media="$root/bench/media"
build="$root/build-compare"
runs=5
files=()
for arg in "$@"; do
    case "$arg" in
    --runs=*) runs="${arg#--runs=}" ;;
    --build=*) build="${arg#--build=}" ;;
    -h | --help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option: $arg" >&2; exit 2 ;;
    *) files+=("$arg") ;;
    esac
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "--runs needs a positive number" >&2; exit 2; }

for tool in ffmpeg ffprobe mediainfo dd /usr/bin/time cmake python3; do
    command -v "$tool" >/dev/null ||
        { echo "$tool is missing: run bash scripts/setup.sh --media-tools" >&2; exit 1; }
done

work="$(mktemp -d /tmp/quarvelin-compare-XXXXXX)"
trap 'rm -rf "$work"' EXIT

# --- The media ---------------------------------------------------------------

# Moving colour bars with temporal noise: cheap to make, yet the noise keeps
# the encoders at the asked bit rate instead of a few hundred kbit/s.
picture="testsrc2=size=1280x720:rate=25,noise=alls=12:allf=t+u"
sound="sine=frequency=440:sample_rate=44100"
segment_seconds=60
segments=10

# Makes $2 (a container named by its extension) from ten copies of the
# segment $1, without re-encoding; the result appears only when complete.
repeat_segment() {
    local list="$work/segments.txt"
    : >"$list"
    for ((i = 0; i < segments; i++)); do
        echo "file '$1'" >>"$list"
    done
    ffmpeg -hide_banner -loglevel error -y -f concat -safe 0 -i "$list" -c copy "${@:3}" "$2.part.${2##*.}"
    mv "$2.part.${2##*.}" "$2"
}

make_media() {
    mkdir -p "$media"
    local avi="$media/xvid_mp3.avi" mkv="$media/x264_aac.mkv" mp4="$media/x264_aac.mp4"
    if [ ! -s "$avi" ]; then
        echo "making $avi ..." >&2
        # 8.7 Mbit/s of video and the MP3 track come to about 650 MB;
        # B-frames and a 250-frame GOP as Xvid users set them.
        ffmpeg -hide_banner -loglevel error -y -f lavfi -i "$picture" -f lavfi -i "$sound" \
            -t "$segment_seconds" -c:v libxvid -me_quality 1 -b:v 8700k -g 250 -bf 2 -vtag XVID \
            -c:a libmp3lame -b:a 128k -ac 2 "$work/segment.avi"
        repeat_segment "$work/segment.avi" "$avi" -vtag XVID
    fi
    if [ ! -s "$mkv" ] || [ ! -s "$mp4" ]; then
        echo "making $mkv and $mp4 ..." >&2
        ffmpeg -hide_banner -loglevel error -y -f lavfi -i "$picture" -f lavfi -i "$sound" \
            -t "$segment_seconds" -c:v libx264 -preset ultrafast -b:v 8700k -g 250 \
            -c:a aac -b:a 128k -ac 2 "$work/segment.mkv"
        [ -s "$mkv" ] || repeat_segment "$work/segment.mkv" "$mkv"
        [ -s "$mp4" ] || repeat_segment "$work/segment.mkv" "$mp4"
    fi
    files=("$avi" "$mkv" "$mp4")
}

[ ${#files[@]} -gt 0 ] || make_media
for file in "${files[@]}"; do
    [ -r "$file" ] || { echo "cannot read $file" >&2; exit 1; }
done

# --- quarvelin-dump ----------------------------------------------------------

echo "building quarvelin-dump in $build ..." >&2
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVELIN_SANITIZE=OFF \
    -DQUARVELIN_TESTS=OFF -DQUARVELIN_BENCH=OFF && cmake --build "$build" -j3 --target quarvelin-dump; } \
    >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    exit 1
fi
dump="$build/quarvelin-dump"

# --- Timing ------------------------------------------------------------------

names=("quarvelin-dump --complete" "mediainfo --ParseSpeed=1" "ffprobe -show_packets" "sequential read (dd)"
    "quarvelin-dump --read-all")
tools=(0 1 2 3 4)

# The command line of tool $1 on file $2.
tool_command() {
    case "$1" in
    0) command=("$dump" --complete "$2") ;;
    1) command=(mediainfo --ParseSpeed=1 "$2") ;;
    2) command=(ffprobe -v error -show_packets "$2") ;;
    3) command=(dd if="$2" of=/dev/null bs=1M status=none) ;;
    4) command=("$dump" --complete --read-all "$2") ;;
    esac
}

# Runs tool $1 on file $2 with its output thrown away; prints the wall time
# in seconds and the peak resident set in KiB.
run_tool() {
    local start end
    local -a command
    tool_command "$1" "$2"
    start=$EPOCHREALTIME
    if ! /usr/bin/time -f %M -o "$work/rss" "${command[@]}" >/dev/null 2>"$work/stderr"; then
        echo "failed: ${command[*]}" >&2
        cat "$work/stderr" >&2
        return 1
    fi
    end=$EPOCHREALTIME
    echo "$start $end $(tail -n 1 "$work/rss")" | awk '{printf "%.6f %d\n", $2 - $1, $3}'
}

# The bytes tool $1 reads when it analyses file $2 (an untimed run).
read_bytes() {
    local -a command
    tool_command "$1" "$2"
    : >"$work/rchar"
    python3 "$root/bench/read_bytes.py" "$work/rchar" "${command[@]}" >/dev/null 2>&1 || true
    cat "$work/rchar"
}

# Median, minimum and maximum of the numbers on standard input.
summary() {
    sort -g | awk '{v[NR] = $1} END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.6f %.6f %.6f\n", m, v[1], v[NR]}'
}

echo "quarvelin-dump: $(git -C "$root" log -1 --format='%h %s' 2>/dev/null || echo '?'); $runs runs of each tool per file"
echo "machine: $(nproc) CPUs, $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)"
for file in "${files[@]}"; do
    size=$(stat -c %s "$file")
    echo
    echo "$(basename "$file"): $size bytes ($(awk -v s="$size" 'BEGIN {printf "%.1f MB", s / 1e6}'))," \
        "$(ffprobe -v error -show_entries format=duration,bit_rate -of csv=p=0 "$file" |
            awk -F, '{printf "%.1f s, %.2f Mbit/s", $1, $2 / 1e6}')"

    # Warm the page cache so every tool reads from memory, as the last one
    # would anyway; the first dump also tells whether the format is analysed.
    dd if="$file" of=/dev/null bs=1M status=none
    "$dump" --complete "$file" >"$work/report.txt" 2>/dev/null || true
    # The probes (file facts, libmagic, ID3, EXIF) write their sections for
    # any file; a walker that took the file adds the rest, and a file that no
    # walker took gets only the hex dump. With no section of a walker the
    # container is not analysed yet and its time says nothing.
    walker_sections=$(grep '^\[ .* \]' "$work/report.txt" |
        grep -cv -e '^\[ About file \]' -e '^\[ Magic \]' -e '^\[ ID3 Tags \]' -e '^\[ EXIF \]' \
            -e '^\[ Hex dump \]' || true)
    if [ "$walker_sections" -gt 0 ]; then
        note="analysed"
    else
        note="NOT YET ANALYSED: no walker took the file, only the probes ran"
    fi
    echo "  quarvelin-dump: $note ($(grep -c '^\[ .* \]' "$work/report.txt" || true) report sections)"

    for tool in "${tools[@]}"; do : >"$work/times.$tool"; : >"$work/rss.$tool"; done
    # In turns, so a change in the machine's load touches every tool alike.
    for ((r = 0; r < runs; r++)); do
        for tool in "${tools[@]}"; do
            read -r seconds kib < <(run_tool "$tool" "$file") || exit 1
            echo "$seconds" >>"$work/times.$tool"
            echo "$kib" >>"$work/rss.$tool"
        done
    done

    read -r dump_median _ < <(summary <"$work/times.0")
    printf "  %-28s %10s %10s %10s %11s %13s %12s %8s\n" tool "median s" "min s" "max s" "peak RSS" "dump / tool" \
        "read MB" "of file"
    for tool in "${tools[@]}"; do
        read -r median low high < <(summary <"$work/times.$tool")
        peak=$(sort -n "$work/rss.$tool" | tail -n 1)
        ratio=$(awk -v d="$dump_median" -v t="$median" 'BEGIN {if (t > 0) printf "%.2f", d / t; else print "-"}')
        rchar=$(read_bytes "$tool" "$file")
        printf "  %-28s %10.3f %10.3f %10.3f %7.1f MiB %13s %12s %8s\n" "${names[$tool]}" "$median" "$low" "$high" \
            "$(awk -v k="$peak" 'BEGIN {print k / 1024}')" "$ratio" \
            "$(awk -v b="$rchar" 'BEGIN {if (b != "") printf "%.1f", b / 1e6; else print "?"}')" \
            "$(awk -v b="$rchar" -v s="$size" 'BEGIN {if (b != "") printf "%.1f%%", 100 * b / s; else print "?"}')"
    done
    if [ "$note" = analysed ]; then
        awk -v d="$dump_median" -v s="$size" \
            'BEGIN {if (d > 0) printf "  quarvelin-dump analyses %.0f MB/s\n", s / 1e6 / d}'
    fi
done
echo
echo "dump / tool: quarvelin-dump's median time divided by the tool's (below 1: quarvelin-dump is faster)"
echo "read MB: bytes the tool read (rchar), its data files (such as libmagic's database) included"
