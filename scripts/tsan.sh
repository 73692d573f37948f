#!/usr/bin/env bash
# Builds the engine's and the audio device's tests with clang and
# ThreadSanitizer into build-tsan/ and runs the tests where threads meet: the
# engine's jobs on their worker thread, its autosave and timers, the preview
# read-ahead thread, processBlock called from a real device callback (JACK on
# the dummy driver, started by the test itself), the settings file's
# background writer, and the command line's job pool. Any data race or
# lock-order fault fails the run.
#   scripts/tsan.sh [extra gtest filter, e.g. 'Jobs.*']
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
TREE="$ROOT/build-tsan"

"$ROOT/scripts/setup.sh"
"$ROOT/scripts/sanitizer-tree.sh" "$TREE" thread OFF engine_tests app_tests cli_tests
source "$ROOT/scripts/test-env.sh"

status=0
run() {
    echo "== $*"
    xvfb-run -a -s "-screen 0 1600x1200x24" "$@" || status=1
}
run "$TREE/tests/engine/engine_tests" --gtest_filter="${1:-*}"
run "$TREE/tests/app/app_tests" --gtest_filter="AudioOutput.*:SettingsWrite*"
run "$TREE/tests/cli/cli_tests" --gtest_filter="CliPool.*:CliCommand.TwoJobs*"

[ $status -eq 0 ] && echo "ThreadSanitizer found nothing" || echo "ThreadSanitizer runs FAILED"
exit $status
