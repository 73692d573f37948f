#!/usr/bin/env bash
# The whole song's MIDI dragged out of the window onto another application's
# window (a small XDND target standing in for a DAW track, under Xvfb): the
# target receives the URI of a MIDI file that an independent reader (mido)
# opens with the song's chords.
# Usage: drag_out.sh APP   (starts a display of its own: Xvfb)
set -uo pipefail

APP="$1"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/script_lib.sh"

need_display
fresh_home
start_jack vorla-drag
jack_settings 1000 800

cat > "$WORK/song.vchord" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<VORLA_CHORD_DOCUMENT duration="8.0" bpm="120.0" source="gone.wav">
  <CHORD start="0.0" end="4.0" label="C"/>
  <CHORD start="4.0" end="8.0" label="Am"/>
</VORLA_CHORD_DOCUMENT>
XML

start_app "$WORK/song.vchord"

# The target sits right of the app's window, on the same screen.
TX=$(( X + WIDTH + 20 )); TY=$(( Y + 40 ))
/usr/bin/python3 "$HERE/xdnd_target.py" "$TX" "$TY" 200 200 90 > "$WORK/target.out" 2>&1 &
TARGET_PID=$!
wait_for 30 grep -q '^ready' "$WORK/target.out" || give_up "the drop target did not come up: $(cat "$WORK/target.out")"

# "拖出整曲 MIDI ↗" is at (W - 252, 55, 224, 24) in the window; it drags the
# song's chords, so the press waits until the app has the opened analysis.
BX=$(( X + WIDTH - 252 + 112 )); BY=$(( Y + 55 + 12 ))
wait_for 30 session_has 'label="Am"' || echo "the app did not take the analysis in"
xdotool mousemove "$BX" "$BY" mousedown 1
for step in $(seq 1 12); do
    xdotool mousemove $(( BX + step * (TX + 100 - BX) / 12 )) $(( BY + step * (TY + 100 - BY) / 12 ))
done
# The app asks the window under the pointer to take the drag at the first
# pointer move after the drag has begun, which may come after the moves
# above were read: the pointer stirs over the target until it is asked.
# The drop needs the target's answer to the drag first; the release is sent
# after it, so the app reads the two in that order.
STIR=0
asked() {
    grep -q '^accepting' "$WORK/target.out" && return 0
    STIR=$(( 1 - STIR ))
    xdotool mousemove $(( TX + 100 + STIR )) $(( TY + 100 ))
    return 1
}
wait_for 30 asked || echo "the target was never asked to take the drag"
xdotool mouseup 1

wait "$TARGET_PID"; status=$?
echo "target: $(tr '\n' ' ' < "$WORK/target.out")"
check "the target window received a drop" test "$status" -eq 0
URI="$(grep '^file://' "$WORK/target.out" | head -1)"
check "the drop carries one .mid file" bash -c "[[ '$URI' == file://*.mid ]]"

FILE="$(/usr/bin/python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(urllib.parse.urlparse(sys.argv[1]).path))' "$URI")"
/usr/bin/python3 - "$FILE" <<'PY'
import sys, mido
song = mido.MidiFile(sys.argv[1])
notes = sorted({m.note for track in song.tracks for m in track if m.type == "note_on" and m.velocity > 0})
print("notes:", notes)
# C major and A minor chords: C E G and A C E in some octave.
sys.exit(0 if {n % 12 for n in notes} == {0, 4, 7, 9} else 1)
PY
check "mido reads the dragged file with the song's chords" test $? -eq 0

check "the app quits cleanly" quit_app
finish "drag out"
