#!/usr/bin/env bash
# The session survives the app: a musician opens two songs (the second with
# its corrected chords from an analysis file), quits, and starts the app again:
# the chords, the music list and the settings are back, in the saved session
# and in the window. Then a chord is deleted, and once the running app has
# saved that by itself it is killed (kill -9, no chance to save at exit): the
# next start shows the song without that chord.
# Usage: session_restore.sh APP ARTEFACT_FOLDER   (starts a display of its own: Xvfb)
set -uo pipefail

APP="$1"
SHOTS="${2:?artefact folder}"
HERE="$(cd "$(dirname "$0")" && pwd)"
PIXELS="$HERE/window_pixels.py"
source "$HERE/script_lib.sh"

need_display
rm -rf "$SHOTS"
mkdir -p "$SHOTS"

mkdir -p "$WORK/songs"
FIRST="$WORK/songs/first take.wav"
SECOND="$WORK/songs/C Am F G.wav"
sox -n -r 44100 -c 1 "$FIRST" synth 6 sine 220 gain -n -6 2> /dev/null || give_up "sox could not render the first song"
render_progression "$SECOND" || give_up "sox could not render the second song"

# The second song's corrections, kept as an analysis file: four chords over
# its 20 s, an export tempo of 87.5, three semitones up, capo on the 2nd fret.
cat > "$WORK/songs/corrected.vchord" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<VORLA_CHORD_DOCUMENT capoFret="2" displayTranspose="3" source="$SECOND" duration="20.0" bpm="87.5">
  <CHORD start="0.0" end="5.0" label="C" edited="1"/>
  <CHORD start="5.0" end="10.0" label="Am" edited="1"/>
  <CHORD start="10.0" end="15.0" label="F" edited="1"/>
  <CHORD start="15.0" end="20.0" label="G" edited="1"/>
</VORLA_CHORD_DOCUMENT>
XML

fresh_home
start_jack vorla-session
jack_settings 1200 850

facts() { session_xml | python3 "$HERE/session_facts.py"; }
saved_facts_are() {  # saved_facts_are "expected line": the session in the settings file says exactly that
    local now
    now="$(facts 2> /dev/null)" || return 1
    [ "$now" = "$1" ]
}
well_formed() { xmllint --noout "$SETTINGS" 2> /dev/null; }


# The window's layout (as window_story.sh measures it): everything under the
# header moves down by e = (H - 800) * 0.55; the chord band starts 99 pixels
# above the bottom of the timeline (28, 154, timeline_width, e + 185).
band_geometry() {
    local e=$(( (HEIGHT - 800) * 55 / 100 ))
    LANE_X0=28; LANE_X1=$(( 28 + $(timeline_width "$WIDTH" "$HEIGHT") ))
    BAND_TOP=$(( 154 + e + 185 - 99 ))
    ROW=$(( BAND_TOP + 5 ))
}
shot() { import -window "$WID" "$SHOTS/$1.png" 2> /dev/null; }
blocks_in() { python3 "$PIXELS" blocks "$SHOTS/$1.png" "$ROW" "$LANE_X0" "$LANE_X1"; }
shows_blocks() {  # shows_blocks NAME COUNT: the chord band of a fresh screenshot holds COUNT blocks
    shot "$1" || return 1
    blocks_in "$1" > "$WORK/$1.blocks" && [ "$(wc -l < "$WORK/$1.blocks")" -eq "$2" ]
}

# --- first run: two songs into the music list --------------------------------
start_app "$FIRST"
timeout 60 "$APP" "$WORK/songs/corrected.vchord" > /dev/null 2>&1
check "the analysis file is handed to the running app" test $? -eq 0

EXPECTED="bpm=87.5 transpose=3 capo=2 chords=C,Am,F,G tracks=first take.wav/1,C Am F G.wav/4 active=2"
check "the running app saves the session by itself, before any quit" wait_for 30 saved_facts_are "$EXPECTED"
check "the app quits cleanly" quit_app
check "after quitting the session holds both songs, the chords and the settings" saved_facts_are "$EXPECTED"
echo "saved: $(facts)"

# --- second run: everything comes back ----------------------------------------
touch "$WORK/before-restart"
saved_since_restart() { [ "$SETTINGS" -nt "$WORK/before-restart" ]; }
start_app
band_geometry
check "the restored song's four chords are in the window" wait_for 30 shows_blocks restored 4
echo "restored: $(tr '\n' ';' < "$WORK/restored.blocks")"
check "the restored app saves its session by itself" wait_for 30 saved_since_restart
check "what the restored app saves is what it was given" saved_facts_are "$EXPECTED"

# --- an edit, then a crash -----------------------------------------------------
# A click in the middle of the third block (F) selects it; Delete removes it.
read -r PICK_START PICK_END _ < <(sed -n 3p "$WORK/restored.blocks")
[ -n "${PICK_START:-}" ] || give_up "no third block to click"
PICK_X=$(( (PICK_START + PICK_END) / 2 ))
xdotool mousemove --window "$WID" "$PICK_X" $(( BAND_TOP + 20 )) click 1
shows_in_pick() {  # shows_in_pick NAME KIND: a fresh screenshot NAME shows the picked block's left half as KIND ("red", "field")
    shot "$1" || return 1
    python3 - "$SHOTS/$1.png" "$PIXELS" "$ROW" "$(( PICK_START + 4 ))" "$(( PICK_X - PICK_START - 8 ))" "$2" <<'PY'
import subprocess, sys
png, pixels, row, x, w, kind = sys.argv[1:]
share = float(subprocess.run(["python3", pixels, "share", png, x, row, w, "10", kind],
                             capture_output=True, text=True, check=True).stdout.split()[0])
sys.exit(0 if share > 0.9 else 1)
PY
}
gap_shown() { shows_in_pick deleted field; }
# Delete acts on the selected block: it is pressed once the click has
# selected the F block (drawn red).
wait_for 30 shows_in_pick picked red || echo "the clicked block was not drawn selected"
xdotool key Delete
check "Delete leaves a gap where the F block was" wait_for 30 gap_shown
EDITED="bpm=87.5 transpose=3 capo=2 chords=C,Am,G tracks=first take.wav/1,C Am F G.wav/3 active=2"
check "the running app saves the deletion by itself" wait_for 30 saved_facts_are "$EDITED"
kill -9 "$APP_PID"; wait "$APP_PID" 2> /dev/null; APP_PID=""

check "after kill -9 the settings file is whole XML" well_formed
check "the session saved before the kill holds the deletion" saved_facts_are "$EDITED"

# --- third run: the edit survived the crash ------------------------------------
start_app
band_geometry
check "after the crash the window shows the song without the deleted chord" wait_for 30 shows_blocks after-crash 3
echo "after the crash: $(tr '\n' ';' < "$WORK/after-crash.blocks")"
check "the app quits cleanly" quit_app
check "and saves the same session again" saved_facts_are "$EDITED"
echo "saved: $(facts)"

echo "screenshots: $SHOTS"
finish "session restore"
