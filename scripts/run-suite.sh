#!/usr/bin/env bash
# Runs a build tree's tests as the test command does: a private home (see
# test-env.sh), a shared Xvfb display for the tests that draw but send no X
# input (those that do start a display of their own: tests/own_display.sh),
# and as many tests side by side as the machine has cores; the tests that
# want the machine to themselves are marked RUN_SERIAL, those that share a
# resource a RESOURCE_LOCK, in their CMakeLists.txt.
#   scripts/run-suite.sh TREE TIMEOUT [ctest arguments, e.g. -R document]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
TREE="$1" TIMEOUT="$2"
shift 2

source "$ROOT/scripts/test-env.sh"
cd "$TREE"
xvfb-run -a -s "-screen 0 1600x1200x24" \
    ctest --output-on-failure --timeout "$TIMEOUT" -j"${VORLA_TEST_JOBS:-$(nproc)}" "$@"
