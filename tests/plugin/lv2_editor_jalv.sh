#!/usr/bin/env bash
# The LV2 plug-in's window in jalv (LV2's reference host, GTK), on a JACK
# server of the test's own on the dummy driver: the host shows "VORLA Chord"
# with the app's editor embedded at its 1000 x 800 (JUCE's generic editor, which
# a plug-in without the editor factory shows, has another size), and the host
# keeps running. A screenshot is kept under ARTEFACTS. Run under Xvfb.
#   lv2_editor_jalv.sh LV2_DIR URI ARTEFACTS
set -uo pipefail
LV2_DIR="$(realpath "$1")" URI="$2" ARTEFACTS="$3"
WORK="$(mktemp -d)"
JACK_PID="" JALV_PID=""
cleanup() {
    [ -n "$JALV_PID" ] && kill "$JALV_PID" 2> /dev/null && wait "$JALV_PID" 2> /dev/null
    [ -n "$JACK_PID" ] && kill "$JACK_PID" 2> /dev/null && wait "$JACK_PID" 2> /dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
FAILURES=0
check() {
    local what="$1"; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; FAILURES=$((FAILURES + 1)); fi
}
give_up() { echo "FAILED: $1"; exit 1; }
[ -n "${DISPLAY:-}" ] || give_up "no display: run under xvfb-run"
export LV2_PATH="$LV2_DIR:/usr/lib/lv2"
export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$ARTEFACTS"
chmod 700 "$XDG_RUNTIME_DIR"

# A fixed name: JACK frees a dead server's entry in its shared table only when
# a server of the same name starts again.
export JACK_DEFAULT_SERVER=vorla-plugin-editor JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$WORK/jackd.log" 2>&1 &
JACK_PID=$!
jack_wait -w -t 60 -s "$JACK_DEFAULT_SERVER" > /dev/null 2>&1 || give_up "jackd did not start: $(cat "$WORK/jackd.log")"

jalv.gtk3 "$URI" > "$WORK/jalv.log" 2>&1 &
JALV_PID=$!

# The host's window named after the plug-in, with a 1000 x 800 window in it:
# jalv's own (by its process), not another program's on the same display.
shown() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$JALV_PID" --name '^VORLA Chord$' 2> /dev/null); do
        xwininfo -tree -id "$w" 2> /dev/null > "$WORK/tree.txt" || continue
        grep -q ' 1000x800+' "$WORK/tree.txt" && return 0
    done
    return 1
}
# Until the window is there or jalv has ended; a busy machine brings it up
# late, not never (two minutes at most).
end=$(( SECONDS + 120 ))
until shown; do
    kill -0 "$JALV_PID" 2> /dev/null || break
    [ "$SECONDS" -ge "$end" ] && break
    sleep 0.2
done
check "jalv shows the plug-in's window (VORLA Chord, 1000 x 800 inside)" shown
import -window root "$ARTEFACTS/jalv.png" 2> /dev/null || echo "note: no screenshot"
check "jalv is still running with the window open" kill -0 "$JALV_PID"
grep -q -i -e "error" -e "fail" "$WORK/jalv.log" && { echo "jalv said:"; cat "$WORK/jalv.log"; }
[ "$FAILURES" -eq 0 ] || { echo "window tree:"; xwininfo -root -tree 2> /dev/null | grep -v "^ *$" | head -30; }

echo "jalv editor: $FAILURES failure(s)"
[ "$FAILURES" -eq 0 ]
