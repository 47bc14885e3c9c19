#!/usr/bin/env bash
# Sets up the machine, builds Quarvelin and starts it (with an optional file).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVELIN_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"
exec build/quarvelin "$@"
