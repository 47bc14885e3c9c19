#!/usr/bin/env bash
# Usage: fuzz/run.sh BUILD_FOLDER TARGET SECONDS [extra libFuzzer flags]
# Runs one fuzz target (fuzz_TARGET) from its seeds for SECONDS; crashes,
# hangs and oversized allocations land in BUILD_FOLDER/artifacts/TARGET/.
set -euo pipefail
build="$1" target="$2" seconds="$3"
shift 3
here="$(cd "$(dirname "$0")" && pwd)"
[ -d "$build/seeds" ] || python3 "$here/make_seeds.py" "$build/seeds"
corpus="$build/corpus/$target"
mkdir -p "$corpus" "$build/artifacts/$target"
[ -d "$build/seeds/$target" ] && cp -n "$build/seeds/$target"/* "$corpus"/ 2>/dev/null || true
export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=0"
exec "$build/fuzz_$target" "$corpus" -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=2048 -malloc_limit_mb=512 -max_len=65536 -dict="$here/fuzz.dict" \
  -artifact_prefix="$build/artifacts/$target/" -print_final_stats=1 "$@"
