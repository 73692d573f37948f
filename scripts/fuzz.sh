#!/usr/bin/env bash
# Fuzzes every input that reaches the app from outside, each harness for the
# given time (default 600 s), starting from its corpus in tests/fuzz/corpus.
#   scripts/fuzz.sh [seconds] [harness...]      (harnesses: see tests/fuzz)
#   scripts/fuzz.sh [--merge] [--keep-going] [seconds] [harness...]
# New inputs go to build-san/fuzz/<harness>/work; --merge adds the ones that
# reach new code to the corpus. A crash, hang, leak or sanitizer finding is
# saved as build-san/fuzz/<harness>/finding-* and fails the script; it stops
# that harness unless --keep-going (libFuzzer's fork mode) fuzzes on to
# collect more. Mend each, then keep its input in the corpus as a regression
# input (tests/fuzz/corpus/<harness>/finding-<what>).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
TREE="$ROOT/build-san"
CORPUS="$ROOT/tests/fuzz/corpus"

MERGE=0
KEEP_GOING=()
while [ $# -gt 0 ]; do
    case "$1" in
        --merge) MERGE=1; shift ;;
        --keep-going) KEEP_GOING=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1); shift ;;
        *) break ;;
    esac
done
# VORLA_FUZZ_SEED fixes libFuzzer's random seed, so that a short run in the
# test command explores the same inputs every time: a new finding then shows
# up in a run of this script, not as a test command that fails now and then.
SEED=()
[ -n "${VORLA_FUZZ_SEED:-}" ] && SEED=(-seed="$VORLA_FUZZ_SEED")
SECONDS_EACH="${1:-600}"
# Seconds one input may run before it counts as a hang.
TIMEOUT="${VORLA_FUZZ_TIMEOUT:-120}"
shift $(( $# > 0 ? 1 : 0 ))
HARNESSES=("$@")
if [ ${#HARNESSES[@]} -eq 0 ]; then
    HARNESSES=(document_file chord_symbol lyrics session_state audio_file)
fi

"$ROOT/scripts/setup.sh"
"$ROOT/scripts/sanitizer-tree.sh" "$TREE" address,undefined ON "${HARNESSES[@]/#/fuzz_}"
source "$ROOT/scripts/test-env.sh"

# Audio files need room for a few seconds of sound; text inputs stay small.
max_len() { [ "$1" = audio_file ] && echo 65536 || echo 8192; }

failed=()
for name in "${HARNESSES[@]}"; do
    out="$TREE/fuzz/$name"
    mkdir -p "$out/work"
    rm -f "$out"/finding-*
    echo "== fuzz_$name for ${SECONDS_EACH}s"
    # -timeout: an input still running after this long is a hang. A hang
    # never ends, so a roomy limit finds it as surely as a tight one, while
    # a machine busy with other work (the sanitized build is several times
    # slower already) does not turn a slow input into a finding. Inputs are
    # at most max_len bytes and the harnesses bound the work each does.
    # -rss_limit_mb and -malloc_limit_mb: one input may not take more memory
    # than the app has.
    rc=0
    "$TREE/tests/fuzz/fuzz_$name" -max_total_time="$SECONDS_EACH" -timeout="$TIMEOUT" \
        -rss_limit_mb=2048 -malloc_limit_mb=2048 -max_len="$(max_len "$name")" \
        -print_final_stats=1 -artifact_prefix="$out/finding-" "${SEED[@]}" "${KEEP_GOING[@]}" \
        "$out/work" "$CORPUS/$name" > "$out/log" 2>&1 || rc=$?
    if [ $rc -ne 0 ] || compgen -G "$out/finding-*" > /dev/null; then
        grep -E "ERROR|SUMMARY|broken:|runtime error|ALARM|timeout" "$out/log" | head -n 20 || true
        echo "fuzz_$name FOUND A FAULT: inputs saved as $(ls "$out"/finding-* 2>/dev/null | tr '\n' ' '); log $out/log"
        failed+=("$name")
        continue
    fi
    # Plain runs end with statistics, fork mode with its last progress line.
    { grep -E "^(Done|stat::new_units_added)" "$out/log" || grep -E "^#[0-9]+: cov" "$out/log" | tail -n 1 || true; } | tr -s ' \n' ' '
    echo
    if [ "$MERGE" = 1 ]; then
        "$TREE/tests/fuzz/fuzz_$name" -merge=1 -max_len="$(max_len "$name")" "$CORPUS/$name" "$out/work" > "$out/merge.log" 2>&1
        grep -E "MERGE-OUTER: [0-9]+ new files" "$out/merge.log" || true
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found faults in: ${failed[*]}"
    exit 1
fi
echo "fuzzing found nothing"
