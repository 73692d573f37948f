# Sourced by the test scripts: a private home, runtime folder and JACK table
# for the tests. (Instrumented trees carry their sanitizer settings in every
# executable: cmake/SanitizerDefaults.cpp.in.)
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
