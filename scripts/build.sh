#!/usr/bin/env bash
# Configures and builds the project: `scripts/build.sh` for the normal build in build/,
# `scripts/build.sh asan` for the sanitizer build in build-asan/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}

case "$kind" in
  release) dir="$root/build"; flags=() ;;
  asan)    dir="$root/build-asan"; flags=(-DBDD_SANITIZE=ON) ;;
  *) echo "usage: scripts/build.sh [release|asan]" >&2; exit 2 ;;
esac

cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
