#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds VORLA Chord and runs every test.
# Tests that need a window run under Xvfb; tests that need an audio device
# start their own JACK server on the dummy driver. Then the same tests run
# again built with AddressSanitizer and UndefinedBehaviorSanitizer
# (scripts/sanitize.sh), and each fuzz harness runs for 30 s from its corpus
# (scripts/fuzz.sh). Every part runs; the script fails if any part failed.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"

"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh"

failed=()
(
    source "$ROOT/scripts/test-env.sh"
    cd "$ROOT/build"
    xvfb-run -a -s "-screen 0 1600x1200x24" ctest --output-on-failure --timeout 600 -j1
) || failed+=("tests")

"$ROOT/scripts/sanitize.sh" || failed+=("sanitized tests")
VORLA_FUZZ_SEED=1 "$ROOT/scripts/fuzz.sh" 30 || failed+=("fuzzing")

if [ ${#failed[@]} -gt 0 ]; then
    echo "FAILED: ${failed[*]}"
    exit 1
fi
echo "all tests, sanitized tests and fuzz runs passed"
