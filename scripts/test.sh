#!/usr/bin/env bash
# Sets up the machine, builds Quarvelin with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test; the GUI tests run under
# a private Xvfb display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DQUARVELIN_SANITIZE=ON -DQUARVELIN_BENCH=OFF >/dev/null
cmake --build build-test -j "$(nproc)"
export ASAN_OPTIONS=detect_leaks=0
# -noreset: Xvfb otherwise resets whenever its last client leaves and refuses
# connections for a moment, failing whichever GUI test starts just then.
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  ctest --test-dir build-test --output-on-failure -j "$(nproc)"
