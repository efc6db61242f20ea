#!/usr/bin/env bash
# Sets everything up and runs every test: the normal build, the sanitizer build (AddressSanitizer and
# UndefinedBehaviorSanitizer), then each fuzz target for FUZZ_SECONDS (default 20; 0 skips them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fuzz_seconds=${FUZZ_SECONDS:-20}

bash "$root/scripts/install-deps.sh"

bash "$root/scripts/build.sh" release
(cd "$root/build" && ctest --output-on-failure -j "$(nproc)")

bash "$root/scripts/build.sh" asan
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$(nproc)")

if [ "$fuzz_seconds" -gt 0 ]; then
  bash "$root/scripts/fuzz.sh" "$fuzz_seconds"
fi
