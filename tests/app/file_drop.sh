#!/usr/bin/env bash
# A file dragged from a Linux file manager onto the window is opened: the
# drop goes through the real XDND protocol (tests/app/xdnd_drop.py plays the
# file manager), and the analysis file it names becomes the app's document,
# as the session the app saves at quit shows.
# Usage: file_drop.sh APP   (needs a display: xvfb-run -a)
set -uo pipefail

APP="$1"
HERE="$(cd "$(dirname "$0")" && pwd)"
WORK="$(mktemp -d)"
FAILURES=0
APP_PID=""
JACK_PID=""

cleanup() {
    [ -n "$APP_PID" ] && kill -9 "$APP_PID" 2>/dev/null
    [ -n "$JACK_PID" ] && kill "$JACK_PID" 2>/dev/null && wait "$JACK_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

check() {  # check "what" command...
    local what="$1"; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; FAILURES=$((FAILURES + 1)); fi
}

give_up() {
    echo "FAILED: $1"
    [ -f "$WORK/app.out" ] && { echo "--- app output:"; grep -v -i jack "$WORK/app.out" | tail -20; }
    exit 1
}

[ -n "${DISPLAY:-}" ] || give_up "this test needs a display; run it under xvfb-run -a"

# --- a fresh home, a private JACK server on the dummy driver ----------------
export HOME="$WORK/home"
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$HOME/.config/VORLA" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# A fixed name: JACK frees a dead server's entry in its small shared table
# only when a server of the same name starts again.
export JACK_DEFAULT_SERVER="vorla-drop"
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$WORK/jackd.log" 2>&1 &
JACK_PID=$!
jack_wait -w -t 10 -s "$JACK_DEFAULT_SERVER" > /dev/null || give_up "jackd did not start: $(cat "$WORK/jackd.log")"

cat > "$HOME/.config/VORLA/VORLA Chord.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioOutput">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system"/>
  </VALUE>
  <VALUE name="windowWidth" val="1200"/>
  <VALUE name="windowHeight" val="850"/>
</PROPERTIES>
XML

# An analysis file with a tempo of its own, in a folder whose name a file
# manager has to escape in the URI (a space and Chinese characters).
FOLDER="$WORK/我的 歌"
mkdir -p "$FOLDER"
DROPPED="$FOLDER/第一遍 take.vchord"
cat > "$DROPPED" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<VORLA_CHORD_DOCUMENT duration="10.0" bpm="93.5" source="gone.wav">
  <CHORD start="0.0" end="4.0" label="Am"/>
</VORLA_CHORD_DOCUMENT>
XML

# --- the app comes up empty; the file is dropped on the middle of it --------
"$APP" > "$WORK/app.out" 2>&1 &
APP_PID=$!
WID="$(timeout 30 xdotool search --sync --onlyvisible --name '^VORLA Chord$' 2>/dev/null | head -1)"
[ -n "$WID" ] || give_up "no window came up"
eval "$(xdotool getwindowgeometry --shell "$WID")"   # WIDTH, HEIGHT
check "the window says it takes drops (XdndAware)" bash -c "xprop -id $WID XdndAware | grep -q '^XdndAware('"

timeout 30 /usr/bin/python3 "$HERE/xdnd_drop.py" "$WID" $((WIDTH / 2)) $((HEIGHT / 2)) "$DROPPED"
check "the window accepted the drag and finished the drop" test $? -eq 0
# JUCE hands the files to the editor in a message of its own after the drop.
sleep 1

# --- quitting as the desktop does saves the session -------------------------
kill -TERM "$APP_PID"
for _ in $(seq 100); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$APP_PID" 2>/dev/null && give_up "the app did not quit on SIGTERM"
wait "$APP_PID"; APP_PID=""

# JUCE's base64 (its own alphabet, bits taken from the low end) around the
# binary XML block of the session: the dropped file's tempo is the document's.
SETTINGS="$HOME/.config/VORLA/VORLA Chord.settings"
/usr/bin/python3 - "$SETTINGS" <<'PY'
import re, struct, sys
text = open(sys.argv[1], encoding="utf-8").read()
found = re.search(r'name="session" val="(\d+)\.([^"]*)"', text)
if not found:
    sys.exit("no session in the settings file")
count, encoded = found.groups()
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = 0
for i, ch in enumerate(encoded):
    bits |= alphabet.index(ch) << (6 * i)
n = int(count)
data = (bits & ((1 << (8 * n)) - 1)).to_bytes(n, "little")
magic, size = struct.unpack("<II", data[:8])
xml = data[8:8 + size].decode("utf-8")
print("session:", re.findall(r'<PARAM id="bpm" value="[^"]*"/>', xml))
sys.exit(0 if magic == 0x21324356 and '<PARAM id="bpm" value="93.5"/>' in xml else 1)
PY
check "the dropped analysis file became the document" test $? -eq 0

echo "file drop: $FAILURES failure(s)"
[ "$FAILURES" -eq 0 ]
