#!/usr/bin/env bash
# Runs a test on an X display of its own: an Xvfb with the test command's
# screen (1600x1200, 24 bits) and no window manager, as xvfb-run gives, gone
# when the test ends. Tests that take the keyboard focus or send real X input
# then run side by side: no other test's window can take their focus, grab
# their pointer or answer their drag.
#   own_display.sh COMMAND [ARGS...]
# Xvfb picks a free display itself (-displayfd), so two starting at once never
# race for the same number as xvfb-run -a's guess can.
set -u

dir="$(mktemp -d "${TMPDIR:-/tmp}/own-display-XXXXXX")"
xvfb=""
test_pid=""
cleanup() {
    [ -n "$test_pid" ] && kill -TERM "$test_pid" 2> /dev/null
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2> /dev/null
        wait "$xvfb" 2> /dev/null
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

mkfifo "$dir/ready"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3> "$dir/ready" 2> "$dir/xvfb.log" &
xvfb=$!
# Xvfb writes the display's number once it accepts clients; should it fail
# first, it closes the pipe and the read ends empty.
read -r number < "$dir/ready"
if [ -z "${number:-}" ]; then
    echo "own_display.sh: Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
fi

export DISPLAY=":$number"
"$@" &
test_pid=$!
wait "$test_pid"
status=$?
test_pid=""
exit "$status"
