# Sourced by the test scripts: a private home, runtime folder and JACK table
# for the tests, and the sanitizers' settings for instrumented trees.
# Keeps the tests away from the real user's settings, fonts and sockets.
export VORLA_TEST_TMP="$(mktemp -d)"
trap 'rm -rf "$VORLA_TEST_TMP"' EXIT
export HOME="$VORLA_TEST_TMP/home"
export XDG_RUNTIME_DIR="$VORLA_TEST_TMP/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# JACK's shared table of servers fills up with entries of servers that were
# killed; with no JACK server running at all, everything JACK left in shared
# memory is stale and safe to remove.
if ! pgrep -x jackd > /dev/null && ! pgrep -x jackdbus > /dev/null; then
    rm -f /dev/shm/jack-shm-registry /dev/shm/jack_sem.* /dev/shm/jack-[0-9]*
    rm -rf /dev/shm/jack_vorla-*
fi

# Every finding stops the process with an error. The suppression files hold
# faults inside third-party libraries only, each with its reason.
VORLA_SUPPRESSIONS="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/sanitizers"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=0:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$VORLA_SUPPRESSIONS/ubsan.supp"
export LSAN_OPTIONS="suppressions=$VORLA_SUPPRESSIONS/lsan.supp:print_suppressions=0"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$VORLA_SUPPRESSIONS/tsan.supp"
