#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds VORLA Chord and runs every test.
# Tests that need a window run under Xvfb; tests that need an audio device
# start their own JACK server on the dummy driver. Then the same tests run
# again built with AddressSanitizer and UndefinedBehaviorSanitizer
# (as scripts/sanitize.sh does), and each fuzz harness runs for 30 s from its
# corpus (scripts/fuzz.sh). Every part runs; the script fails if any part
# failed. Each phase ends with a line "phase: NAME SECONDS s STATUS", and the
# run with all of them and the total, so that a change can say where its time
# went.
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
START=$SECONDS

TIMES=()
failed=()
phase() {  # phase NAME COMMAND...: runs it, times it, records a failure
    local name="$1"; shift
    local start=$SECONDS status=0
    echo "== $name"
    "$@" || status=$?
    local line
    line="$(printf '%-16s %5d s  %s' "$name" $((SECONDS - start)) "$([ "$status" -eq 0 ] && echo passed || echo FAILED)")"
    echo "phase: $line"
    TIMES+=("$line")
    [ "$status" -eq 0 ] || failed+=("$name")
    return "$status"
}

summary() {
    echo
    echo "phase times:"
    printf '  %s\n' "${TIMES[@]}"
    printf '  %-16s %5d s\n' "total" $((SECONDS - START))
}

if phase "set-up" "$ROOT/scripts/setup.sh" && phase "build" "$ROOT/scripts/build.sh"; then
    phase "normal suite" "$ROOT/scripts/run-suite.sh" "$ROOT/build" 600
    if phase "sanitized build" "$ROOT/scripts/sanitizer-tree.sh" "$ROOT/build-san" address,undefined ON; then
        phase "sanitized suite" "$ROOT/scripts/run-suite.sh" "$ROOT/build-san" 1200
        phase "fuzz" env VORLA_FUZZ_SEED=1 "$ROOT/scripts/fuzz.sh" 30
    fi
fi
summary

if [ ${#failed[@]} -gt 0 ]; then
    echo "FAILED: ${failed[*]}"
    exit 1
fi
echo "all tests, sanitized tests and fuzz runs passed"
