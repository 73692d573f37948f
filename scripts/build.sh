#!/usr/bin/env bash
# Configures and builds everything (app, libraries, tests, benchmarks) into
# build/. Pass a build type as the first argument to override RelWithDebInfo.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_TYPE="${1:-RelWithDebInfo}"
GENERATOR=()
command -v ninja >/dev/null && GENERATOR=(-G Ninja)
if [ -f build/CMakeCache.txt ] && ! grep -q "CMAKE_GENERATOR:INTERNAL=${GENERATOR[1]:-Unix Makefiles}" build/CMakeCache.txt; then
    GENERATOR=()
fi

cmake -S . -B build "${GENERATOR[@]}" -DCMAKE_BUILD_TYPE="$BUILD_TYPE"
cmake --build build -j"$(nproc)"
