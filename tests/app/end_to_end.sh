#!/usr/bin/env bash
# The whole application: start it with a fresh home folder on a JACK dummy
# device, see it join the audio graph, hand it a second launch, quit it the
# way a desktop does, and check what it left in its settings file. Also: no
# display means a clear error, not a crash.
set -uo pipefail

APP="$1"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/script_lib.sh"

fresh_home

# --- no display: a message and a non-zero status ---------------------------
env -u DISPLAY "$APP" > "$WORK/nodisplay.out" 2>&1
status=$?
check "without a display the app exits non-zero (got $status)" test "$status" -ne 0 -a "$status" -lt 128
check "without a display the app says why" grep -q "DISPLAY" "$WORK/nodisplay.out"

if [ -z "${DISPLAY:-}" ]; then
    echo "FAILED: the rest needs a display; run under xvfb-run -a"
    exit 1
fi

start_jack vorla-e2e
jack_settings 1200 850

"$APP" > "$WORK/app.out" 2>&1 &
APP_PID=$!

app_ports() { jack_lsp -s "$JACK_DEFAULT_SERVER" 2>/dev/null | grep -q "^VORLA Chord:"; }
check "the app joins the JACK graph with its output ports" wait_for 120 app_ports

connected() { jack_lsp -s "$JACK_DEFAULT_SERVER" -c 2>/dev/null | grep -A1 "^VORLA Chord:" | grep -q "system:playback"; }
check "its outputs are connected to the device" wait_for 120 connected

check "the main window is shown" wait_for 120 own_window_shown

# --- a second launch hands over its command line and leaves ------------------
# An analysis file whose export tempo is 87.5: once the running instance has
# opened it, that tempo is in the session it saves at exit.
mkdir -p "$WORK/my songs"
cat > "$WORK/my songs/take one.vchord" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<VORLA_CHORD_DOCUMENT duration="10.0" bpm="87.5" source="gone.wav">
  <CHORD start="0.0" end="4.0" label="Am"/>
</VORLA_CHORD_DOCUMENT>
XML
(cd "$WORK/my songs" && timeout 60 "$APP" "take one.vchord" > "$WORK/second.out" 2>&1)
status=$?
check "a second launch with a relative file path exits at once with status 0 (got $status)" test "$status" -eq 0
check "the first instance is still running" kill -0 "$APP_PID"
clients=$(jack_lsp -s "$JACK_DEFAULT_SERVER" 2>/dev/null | grep -c "^VORLA Chord" || true)
check "the second launch opened no audio device of its own" test "$clients" -eq 2

timeout 60 "$APP" > /dev/null 2>&1
check "a second launch without arguments also exits at once" test $? -eq 0

# --- quitting as the desktop does saves the settings -------------------------
check "the app quits cleanly on SIGTERM" quit_app

check "settings keep windowWidth" grep -q 'name="windowWidth" val="1200"' "$SETTINGS"
check "settings keep windowHeight" grep -q 'name="windowHeight" val="850"' "$SETTINGS"
check "settings hold the session" grep -q 'name="session" val="[0-9]*\.' "$SETTINGS"
check "settings hold the JACK device state" grep -q 'deviceType="JACK"' "$SETTINGS"

# The file the second launch named was opened: its tempo is in the session.
session_xml > "$WORK/session.xml"
check "the running instance opened the file the second launch named" grep -q '<PARAM id="bpm" value="87.5"/>' "$WORK/session.xml"

# A stale socket left by the killed instance must not block the next start.
"$APP" > /dev/null 2>&1 &
APP_PID=$!
check "after a crash the next start comes up" wait_for 120 own_window_shown
kill -9 "$APP_PID"; wait "$APP_PID" 2>/dev/null; APP_PID=""
"$APP" > /dev/null 2>&1 &
APP_PID=$!
check "a start after a killed instance is not swallowed by the stale socket: its own window comes up" wait_for 120 own_window_shown
stop_process "$APP_PID"; APP_PID=""

# --- damaged files never freeze the app --------------------------------------
# Texts on which JUCE's own XML parser loops for ever or reads past its end.
printf '<PROPERTIES><VALUE name="windowWidth" val="1300"/>&#x' > "$SETTINGS"
printf '<A>&#x' > "$WORK/cut.vchord"
printf '<VORLA_CHORD_DOCUMENT duration="5"><?x?>y</VORLA_CHORD_DOCUMENT>' > "$WORK/pi.vchord"
"$APP" "$WORK/cut.vchord" > "$WORK/damaged.out" 2>&1 &
APP_PID=$!
check "a damaged settings file and a cut analysis file still bring up the window" wait_for 120 own_window_shown
check "the damaged settings file is kept aside" test -f "$SETTINGS.damaged"
own_window_shown || { echo "--- app output:"; grep -v -i jack "$WORK/damaged.out"; ls -la "$HOME/.config/VORLA"; ps aux | grep -v grep | grep vorla-chord; }
timeout 60 "$APP" "$WORK/pi.vchord" > /dev/null 2>&1
check "a second launch hands over an analysis file with a processing instruction" test $? -eq 0
# The hand-over is opened before the quit: both reach the message thread in turn.
stop_process "$APP_PID" 30; ended=$?; APP_PID=""
check "the app still quits: nothing hung its message thread" test "$ended" -ne 124
check "a new settings file is written" grep -q 'name="session"' "$SETTINGS"

finish "end to end"
