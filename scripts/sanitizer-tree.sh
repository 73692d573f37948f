#!/usr/bin/env bash
# Configures an instrumented clang build tree of the whole project and builds
# the given targets (all when none are given), one at a time through the
# build lock that the shared checkout's builds take.
#   scripts/sanitizer-tree.sh <tree> <sanitizers> <fuzz ON|OFF> [target...]
# Used by sanitize.sh, fuzz.sh and tsan.sh; the flags live in
# cmake/Sanitizers.cmake, the build logic is the ordinary project's.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
TREE="$1" SANITIZERS="$2" FUZZ="$3"
shift 3

LOCK=/tmp/vorla-build.lock
cmake_locked() { flock "$LOCK" cmake "$@"; }

cmake_locked -S "$ROOT" -B "$TREE" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVORLA_SANITIZE="$SANITIZERS" -DVORLA_FUZZ="$FUZZ" > /dev/null

if [ $# -eq 0 ]; then
    cmake_locked --build "$TREE" -j"$(nproc)"
else
    # The libraries every target shares first, so the lock is given up
    # between steps that each take a while.
    cmake_locked --build "$TREE" --target vorla_juce -j"$(nproc)"
    for target in "$@"; do
        cmake_locked --build "$TREE" --target "$target" -j"$(nproc)"
    done
fi
