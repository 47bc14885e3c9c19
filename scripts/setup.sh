#!/usr/bin/env bash
# Installs every Debian package Quarvelin needs to build, run and test.
# With --media-tools it also installs the tools that make test fixtures and
# run the benchmarks (the tests themselves use committed fixtures).
set -euo pipefail

packages=(
  build-essential cmake pkg-config git file
  libgtk2.0-dev libsqlite3-dev zlib1g-dev libmagic-dev libid3tag0-dev libexif-dev
  libpng-dev libjpeg62-turbo-dev libcurl4-openssl-dev libgmp-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool xclip sqlite3 python3
)
if [ "${1:-}" = "--media-tools" ]; then
  packages+=(ffmpeg x264 mkvtoolnix mediainfo imagemagick hyperfine time)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
