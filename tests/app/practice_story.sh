#!/usr/bin/env bash
# A musician practises a passage, with real X input only: they open a song,
# slow it to 75 % with five presses of "[", pick two chords on the waveform
# with Shift held and turn on "片段循环", then "预备拍" and "渐进提速" (60 % up
# to 100 % in steps of 5 %), and play. What they see is read off screenshots
# as they read it: the status line (by OCR) names the speed and, before the
# song sounds, the count-in bar; the speed slider's thumb stands further left
# the slower the song plays; and the speed shown rises after passes of the
# loop. When they quit, the saved session keeps the song's speed.
# Screenshots of each step are kept in ARTEFACTS.
# Usage: practice_story.sh APP ARTEFACTS   (starts a display of its own: Xvfb)
set -uo pipefail

APP="$1"
ARTEFACTS="$2"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/script_lib.sh"

need_display
command -v tesseract > /dev/null || give_up "tesseract (the screenshots' reader) is missing; scripts/setup.sh installs it"
tesseract --list-langs 2> /dev/null | grep -qx chi_sim || give_up "tesseract's Chinese is missing; scripts/setup.sh installs it"
fresh_home
start_jack vorla-practice
jack_settings 1000 800
rm -rf "$ARTEFACTS"; mkdir -p "$ARTEFACTS"

SONG="$WORK/practice song.wav"
render_progression "$SONG" || give_up "sox could not render the song"

# The layout of a 1000 x 800 window (the editor fills it).
EMPTY_X=520; EMPTY_Y=40                  # the header: no control, a click gives the window the keys
PLAY_X=469; PLAY_Y=105                   # "试听原音频"
WAVE_Y=185                               # the timeline's waveform
TIMELINE_LEFT=28; TIMELINE_WIDTH=$(timeline_width 1000 800); SONG_SECONDS=20
LOOP_X=330; LOOP_Y=356                   # "片段循环"
STATUS_AT="360x27+260+375"               # the status line's first half: size + place in the window
SPEED_ROW=421                            # the speed slider's thumb row, left of its value box at 148
SPEED_X0=28; SPEED_X1=148
TRAINER_X=372; TRAINER_Y=421             # "渐进提速"
COUNT_IN_X=900; COUNT_IN_Y=421           # "预备拍"

at_time() { echo $(( TIMELINE_LEFT + TIMELINE_WIDTH * $1 / (SONG_SECONDS * 100) )); }  # at_time CENTISECONDS

STATUS_SEEN=""
read_status() {  # read_status NAME: a screenshot NAME; its status line's text in STATUS_SEEN (spaces dropped, three readings)
    shot "$1" || return 1
    # The screenshot is of the whole screen; the window stands at X, Y.
    local size="${STATUS_AT%%+*}" left top
    left="$(cut -d+ -f2 <<< "$STATUS_AT")"; top="$(cut -d+ -f3 <<< "$STATUS_AT")"
    # Red text on paper: a high threshold keeps its thin strokes whole. A
    # "%" is now and then read as "9" at one threshold and not at the next,
    # so three readings are kept, a line each.
    local level
    STATUS_SEEN=""
    for level in 75 80 85; do
        convert "$ARTEFACTS/$1.png" -crop "$size+$(( X + left ))+$(( Y + top ))" +repage -colorspace gray -resize 400% \
            -threshold "$level%" -bordercolor white -border 20 "$WORK/status.png" 2> /dev/null || return 1
        STATUS_SEEN+="$(tesseract "$WORK/status.png" - -l chi_sim --psm 7 2> /dev/null | tr -d ' \n')"$'\n'
    done
}

status_says() {  # status_says NAME PATTERN: the status line, read off a screenshot, matches PATTERN
    read_status "$1" && grep -Eq "$2" <<< "$STATUS_SEEN"
}

shown_speed() {  # the speed the status line names, in percent: the one most readings agree on ("" for none)
    grep -Eo '速度[0-9]+%' <<< "$STATUS_SEEN" | tr -dc '0-9\n' | sort | uniq -c | sort -rn | awk 'NR == 1 { print $2 }'
}

THUMB=""
speed_thumb() {  # speed_thumb NAME: the x of the speed slider's red thumb in screenshot NAME, in THUMB
    THUMB="$(convert "$ARTEFACTS/$1.png" -crop "$(( SPEED_X1 - SPEED_X0 ))x1+$(( X + SPEED_X0 ))+$(( Y + SPEED_ROW ))" +repage -depth 8 rgb:- \
        | /usr/bin/python3 -c '
import sys
row = sys.stdin.buffer.read()
red = [x for x in range(len(row) // 3) if row[3 * x] > 170 and row[3 * x + 1] < 130 and row[3 * x + 2] < 110]
print(sum(red) / len(red) if red else "")')"
    [ -n "$THUMB" ]
}

left_of() { /usr/bin/python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) + 2 < float(sys.argv[2]) else 1)" "$1" "$2"; }

track_speed() {  # the speed the saved session keeps for the current song
    session_xml 2> /dev/null | /usr/bin/python3 -c '
import sys, xml.etree.ElementTree as ET
library = ET.fromstring(sys.stdin.read()).find("LIBRARY")
track = next(t for t in library.findall("TRACK") if t.get("id") == library.get("activeId"))
print(track.get("speed", "1"))'
}

# --- the song opened from the command line, at its own speed -----------------
start_app "$SONG"
xdotool windowfocus --sync "$WID" 2> /dev/null
click "$EMPTY_X" "$EMPTY_Y"
status_has_text() { read_status 01-opened && grep -q . <<< "$STATUS_SEEN"; }
check "the status line has the opening's message" wait_for 30 status_has_text
echo "status: $STATUS_SEEN"
names_no_speed() { ! grep -q '速度' <<< "$STATUS_SEEN"; }
check "and names no speed: the song plays at its own" names_no_speed
speed_thumb 01-opened && OWN_THUMB="$THUMB"
check "the speed slider shows its thumb (at $THUMB)" test -n "${OWN_THUMB:-}"

# --- five presses of "[": 75 % ----------------------------------------------------
saved_speed_is() { [ "$(track_speed 2> /dev/null)" = "$1" ]; }
saved_percent_is() {  # saved_percent_is P: the autosaved session keeps P % for the song
    /usr/bin/python3 -c 'import sys; sys.exit(0 if abs(float(sys.argv[1]) * 100 - int(sys.argv[2])) < 0.5 else 1)' \
        "$(track_speed 2> /dev/null)" "$1" 2> /dev/null
}
# Each press once the one before has taken the speed a step down.
for percent in 95 90 85 80 75; do
    xdotool key --window "$WID" bracketleft
    wait_for 30 saved_percent_is "$percent" || echo "the press for $percent % did not reach the saved session"
done
check "the status line says the song plays at 75 %" wait_for 60 status_says 02-slowed '速度75%'
echo "status: $STATUS_SEEN"
speed_thumb 02-slowed && SLOW_THUMB="$THUMB"
check "the thumb moved left ($OWN_THUMB -> $THUMB)" left_of "${SLOW_THUMB:-0}" "${OWN_THUMB:-0}"
check "the autosaved session keeps 75 % for the song" wait_for 30 saved_speed_is 0.75

# --- a loop over the second and third chords (2.5 s .. 7.5 s) -------------------
xdotool mousemove --window "$WID" "$(at_time 250)" "$WAVE_Y" keydown shift mousedown 1
# The moves carry their places: the app reads them in turn, however late.
for step in 1 2 3 4 5; do xdotool mousemove --window "$WID" "$(at_time $(( 250 + step * 100 )))" "$WAVE_Y"; done
xdotool mouseup 1 keyup shift
click "$LOOP_X" "$LOOP_Y"
# "渐进提速" works only in a loop: the window enables it at its next refresh
# after the loop is on, and a click before that would go unheeded.
trainer_enabled() {  # its label in full ink, not faded, in a fresh screenshot
    shot 03-loop || return 1
    local share
    share="$(/usr/bin/python3 "$HERE/window_pixels.py" share "$ARTEFACTS/03-loop.png" $(( X + TRAINER_X + 6 )) $(( Y + TRAINER_Y - 8 )) 64 16 ink)" || return 1
    /usr/bin/python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) > 0.02 else 1)' "$share"
}
wait_for 30 trainer_enabled || echo "\"渐进提速\" was not enabled by the loop"

# --- count-in, then the trainer: the speed drops to its start, 60 % ----------------
click "$COUNT_IN_X" "$COUNT_IN_Y"
click "$TRAINER_X" "$TRAINER_Y"
check "turning on the trainer puts the speed at its start, 60 %" wait_for 60 status_says 04-trainer '速度60%'
echo "status: $STATUS_SEEN"
speed_thumb 04-trainer && START_THUMB="$THUMB"
check "the thumb stands left of 75 % ($SLOW_THUMB -> $THUMB)" left_of "${START_THUMB:-0}" "${SLOW_THUMB:-0}"

# --- play: the count-in bar is named before the song sounds --------------------
click "$PLAY_X" "$PLAY_Y"
check "the status line names the count-in bar" wait_for 60 status_says 05-count-in '预备拍'
echo "status: $STATUS_SEEN"
count_in_over() { read_status 06-playing && ! grep -q '预备' <<< "$STATUS_SEEN" && grep -q '速度' <<< "$STATUS_SEEN"; }
check "then the count-in is over and the speed is still named" wait_for 30 count_in_over
echo "status: $STATUS_SEEN"

# --- pass by pass, faster ----------------------------------------------------------
# Each pass of the 5 s loop takes 5 s / speed: the trainer reaches 70 % after
# two passes, some 17 s.
faster_than() { read_status 07-faster && [ "$(shown_speed)" -ge "$1" ] 2> /dev/null; }
check "after passes the speed shown has risen to 70 % or more" wait_for 90 faster_than 70
echo "status: $STATUS_SEEN"
speed_thumb 07-faster && RISEN_THUMB="$THUMB"
check "the thumb moved right with it ($START_THUMB -> $THUMB)" left_of "${START_THUMB:-0}" "${RISEN_THUMB:-0}"

# --- stopped: the speed reached is the one the song keeps ---------------------------
click "$PLAY_X" "$PLAY_Y"
# Stopped, the trainer raises the speed no more: two readings in a row name
# the same speed (however long a busy machine takes over the stop).
LAST_SPEED=""
speed_settled() {
    read_status 08-stopped
    local now; now="$(shown_speed)"
    [ -n "$now" ] && [ "$now" = "$LAST_SPEED" ] && return 0
    LAST_SPEED="$now"; return 1
}
check "after the stop the speed shown holds still" wait_for 30 speed_settled
REACHED="$(shown_speed)"
echo "status: $STATUS_SEEN"
check "the app quits cleanly" quit_app
SAVED="$(track_speed)"
check "the saved session keeps the song's speed, $REACHED % (saved: $SAVED)" \
    /usr/bin/python3 -c "import sys; sys.exit(0 if sys.argv[1] and abs(float(sys.argv[2]) * 100 - int(sys.argv[1])) < 0.5 else 1)" \
    "${REACHED:-}" "${SAVED:-0}"
finish "practice story"
