#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds VORLA Chord and runs every test.
# Tests that need a window run under Xvfb; tests that need an audio device
# start their own JACK server on the dummy driver.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"

"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh"

cd "$ROOT/build"
export VORLA_TEST_TMP="$(mktemp -d)"
trap 'rm -rf "$VORLA_TEST_TMP"' EXIT
# Keep the tests away from the real user's settings, fonts and sockets.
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

xvfb-run -a -s "-screen 0 1600x1200x24" ctest --output-on-failure --timeout 600 -j1
