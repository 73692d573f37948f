#!/usr/bin/env bash
# The normal suite on a busy machine: stress-ng keeps every core and the disk
# busy while the tests run, as a CI machine shared with other work is. Run it
# before submitting a change to a test that waits for anything (a window, a
# file, a socket, a sound, a signal's effect): a test that waits for time to
# pass instead of for the state it needs fails here.
#   scripts/test-busy.sh [--runs N] [ctest arguments, e.g. -R cli_collection]
# Runs the suite N times in a row (3 by default) and stops at the first run
# that fails.
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"

RUNS=3
if [ "${1:-}" = "--runs" ]; then
    RUNS="$2"
    shift 2
fi

"$ROOT/scripts/setup.sh" || exit 1
"$ROOT/scripts/build.sh" || exit 1

# One CPU hog per core and one process doing disk writes and syncs, until the
# suite is done.
stress-ng --cpu "$(nproc)" --io 1 --quiet &
STRESS=$!
trap 'kill "$STRESS" 2> /dev/null; wait "$STRESS" 2> /dev/null' EXIT

for run in $(seq 1 "$RUNS"); do
    start=$SECONDS
    if ! "$ROOT/scripts/run-suite.sh" "$ROOT/build" 600 "$@"; then
        echo "busy machine: run $run of $RUNS FAILED after $((SECONDS - start)) s"
        exit 1
    fi
    echo "busy machine: run $run of $RUNS passed in $((SECONDS - start)) s"
done
echo "busy machine: $RUNS of $RUNS runs passed"
