#!/usr/bin/env bash
# A musician corrects a chord with real X events: the app opens an analysis
# of a rendered song, the user double-clicks the second chord block (the edit
# row takes the chord with its text selected), types "Am7" and presses
# Return; the session the app saves on its own a moment later holds "Am7"
# for that span. A click on "撤销" brings the old chord back, and that too
# reaches the saved session.
# Usage: chord_edit_story.sh APP   (starts a display of its own: Xvfb)
set -uo pipefail

APP="$1"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/script_lib.sh"

need_display
fresh_home
start_jack vorla-edit
jack_settings 1200 850

SONG="$WORK/C Am F G.wav"
render_progression "$SONG" || give_up "sox could not render the song"
DURATION="$(soxi -D "$SONG")"
cat > "$WORK/song.vchord" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<VORLA_CHORD_DOCUMENT duration="$DURATION" bpm="120.0" source="$SONG">
  <CHORD start="0.0" end="10.0" label="C"/>
  <CHORD start="10.0" end="20.0" label="G"/>
</VORLA_CHORD_DOCUMENT>
XML

start_app "$WORK/song.vchord"

# The layout: the timeline (28, 154, timeline_width, e + 185) with
# e = (H - 800) * 0.55 shows the whole song; its chord band starts 99 pixels
# above its bottom.
E=$(( (HEIGHT - 800) * 55 / 100 ))
BAND_Y=$(( 154 + E + 185 - 99 + 20 ))
SECOND_X=$(( 28 + $(timeline_width "$WIDTH" "$HEIGHT") * 3 / 4 ))     # the middle of the span 10..20 s
UNDO_X=$(( WIDTH - 240 + 35 )); UNDO_Y=$(( HEIGHT - 163 + 14 ))

span_in_session() {  # span_in_session LABEL: the saved document's second chord is LABEL
    session_xml 2> /dev/null > "$WORK/session.xml" || return 1
    /usr/bin/python3 - "$WORK/session.xml" "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
chords = root.find("VORLA_CHORD_DOCUMENT").findall("CHORD")
sys.exit(0 if len(chords) == 2 and chords[1].get("label") == sys.argv[2] else 1)
PY
}
check "the opened analysis is in the saved session" wait_for 30 span_in_session G

# JUCE gives the chord field the focus inside the window; the window needs the
# display's focus, which no window manager hands out here.
xdotool windowfocus --sync "$WID" 2> /dev/null
xdotool mousemove --window "$WID" "$SECOND_X" "$BAND_Y" click --repeat 2 --delay 80 1
# The keys are typed once the double-click has given the chord field the
# keyboard with the chord selected, so that they replace it.
wait_for 30 chord_field_selected || echo "the chord field never showed the chord selected"
xdotool type --delay 60 "Am7"
xdotool key Return
check "the corrected chord reaches the saved session within a few seconds" wait_for 30 span_in_session Am7
grep -o '<CHORD start="10[^>]*>' "$WORK/session.xml" | head -1

xdotool mousemove --window "$WID" "$UNDO_X" "$UNDO_Y" click 1
check "\"撤销\" brings the old chord back, in the saved session too" wait_for 30 span_in_session G

check "the app quits cleanly" quit_app
finish "chord edit story"
