#!/usr/bin/env bash
# A musician and the beat grid, with real X input only: they open a song with
# a clear beat, press "分析和弦" and find its bars (4/4 at the song's tempo)
# in the saved session; wanting to count it in eighths, they right-click
# above the chord band, pick "速度加倍" from the grid menu and get twice the
# beats, the first ones kept; "撤销" gives the first grid back. Then
# they set "时间方式" to "节拍吸附" and save the MIDI file through the
# desktop's dialog: mido finds its tempo events on the grid's beats.
# Screenshots of each step are kept in ARTEFACTS.
# Usage: beat_grid_story.sh APP ARTEFACTS   (starts a display of its own: Xvfb)
set -uo pipefail

APP="$1"
ARTEFACTS="$2"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/script_lib.sh"

need_display
command -v zenity > /dev/null || give_up "zenity (the desktop's file dialog) is missing; scripts/setup.sh installs it"
fresh_home
start_jack vorla-beat-grid
jack_settings 1000 800
rm -rf "$ARTEFACTS"; mkdir -p "$ARTEFACTS"

# C Am F G twice, a 4/4 bar each at 100 BPM (2.4 s, 19.2 s in all): a kick
# and the chord plucked on every beat.
render_song() {  # render_song FILE
    local out="$1" name parts=()
    declare -A chord=(
        [C]="130.81 261.63 329.63 392.00"
        [Am]="110.00 220.00 261.63 329.63"
        [F]="87.31 174.61 220.00 261.63"
        [G]="98.00 196.00 246.94 293.66"
    )
    sox -n -r 44100 -c 1 "$WORK/kick.wav" synth 0.03 sine 80 fade q 0 0.03 0.028 gain -n -1 pad 0 0.57 2> /dev/null || return 1
    for name in C Am F G; do
        local f=(${chord[$name]})
        sox -n -r 44100 -c 1 "$WORK/c.wav" synth 0.6 pluck "${f[0]}" pluck "${f[1]}" pluck "${f[2]}" pluck "${f[3]}" \
            remix - gain -n -3 2> /dev/null || return 1
        sox -m "$WORK/c.wav" "$WORK/kick.wav" "$WORK/beat.wav" 2> /dev/null || return 1
        sox "$WORK/beat.wav" "$WORK/beat.wav" "$WORK/beat.wav" "$WORK/beat.wav" "$WORK/bar-$name.wav" || return 1
    done
    for name in C Am F G C Am F G; do parts+=("$WORK/bar-$name.wav"); done
    sox "${parts[@]}" "$out"
}

SONG="$WORK/beat song.wav"
render_song "$SONG" || give_up "sox could not render the song"

grid() {  # the saved session's current grid, one line of facts
    session_xml 2> /dev/null | /usr/bin/python3 "$HERE/grid_facts.py"
}

grid_says() {  # grid_says PATTERN: the grid's facts match the extended regular expression
    grid > "$WORK/grid.txt" 2> /dev/null && grep -Eq "$1" "$WORK/grid.txt"
}

beats_to() {  # beats_to FILE: the saved grid, beat by beat
    session_xml 2> /dev/null | /usr/bin/python3 "$HERE/grid_facts.py" --beats > "$1"
}

fact() {  # fact NAME FILE: a value of the facts line in FILE
    grep -Eo "(^| )$1=[^ ]*" "$2" | cut -d= -f2
}

near() {  # near VALUE WANTED TOLERANCE: |VALUE - WANTED| <= TOLERANCE
    awk -v v="$1" -v w="$2" -v t="$3" 'BEGIN { d = v - w; if (d < 0) d = -d; exit !(v != "" && d <= t) }'
}

app_windows() {  # how many windows of the app are shown (the main window, menus)
    xdotool search --onlyvisible --pid "$APP_PID" 2> /dev/null | wc -l
}

menu_opened() { [ "$(app_windows)" -gt "$WINDOWS_BEFORE" ]; }
menu_closed() { [ "$(app_windows)" -le "$WINDOWS_BEFORE" ]; }

bar_flags_on_downbeats() {  # bar_flags_on_downbeats PNG BEATS: the timeline's red bar flags stand on the grid's downbeats
    # Each bar line carries a small red flag at the timeline's top; read
    # along that row of the screenshot, the flags are as many as the
    # downbeats and stand where the downbeats' times put them.
    convert "$1" -crop "${TIMELINE_WIDTH}x1+$(( X + TIMELINE_LEFT ))+$(( Y + TIMELINE_TOP + 2 ))" -depth 8 "rgb:$WORK/row.rgb" \
        && /usr/bin/python3 - "$WORK/row.rgb" "$2" "$TIMELINE_WIDTH" "$SONG_SECONDS" <<'PY'
import sys
row = open(sys.argv.pop(1), "rb").read()
downbeats = [float(l.split()[0]) for l in open(sys.argv[1]) if l.split()[1] == "1"]
width, seconds = int(sys.argv[2]), float(sys.argv[3])
red = [r > 170 and g < 130 and b < 110 for r, g, b in zip(row[0::3], row[1::3], row[2::3])]
# A flag starts two pixels right of its line; red in the first two columns is
# the playhead's line at the song's start.
runs = [x for x in range(2, len(red)) if red[x] and not red[x - 1]]
wanted = [round(t / seconds * width) + 2 for t in downbeats]
print("bar flags at", runs, "downbeats put them at", wanted)
sys.exit(0 if len(runs) == len(wanted) and all(abs(a - b) <= 2 for a, b in zip(runs, wanted)) else 1)
PY
}

shows_bars() {  # shows_bars NAME BEATS: a screenshot NAME, its bar flags on the downbeats of BEATS
    shot "$1" && bar_flags_on_downbeats "$ARTEFACTS/$1.png" "$2" > "$WORK/flags.txt" 2>&1
}

# The layout of a 1000 x 800 window (the editor fills it).
ANALYSE_X=352; ANALYSE_Y=105             # "分析和弦"
TIMELINE_LEFT=28; TIMELINE_TOP=154       # the timeline shows the whole song
TIMELINE_WIDTH=$(timeline_width 1000 800)
ABOVE_BAND_Y=200                         # the timeline above its chord band (240 .. 280)
UNDO_X=795; UNDO_Y=651                   # "撤销"
TIMING_X=275; TIMING_Y=727               # "时间方式"
MIDI_X=912; MIDI_Y=727                   # "保存 MIDI"
SONG_SECONDS=19.2

# --- the song opened from the command line, then analysed --------------------
start_app "$SONG"
xdotool windowfocus --sync "$WID" 2> /dev/null
check "the song is the current one, without a grid yet" wait_for 30 grid_says '^source=beat song\.wav chords=[0-9]+ beats=0 '
shot 01-opened

click "$ANALYSE_X" "$ANALYSE_Y"
check "the analysis gives the song chords and a grid in bars of 4" \
    wait_for 120 grid_says '^source=beat song\.wav chords=[1-9][0-9]* beats=[1-9][0-9]* bpm=[0-9.]+ meter=4 downbeats=[1-9]'
grid > "$WORK/first.txt"; beats_to "$WORK/first-beats.txt"
cat "$WORK/first.txt"
FIRST_BPM="$(fact bpm "$WORK/first.txt")"; FIRST_BEATS="$(fact beats "$WORK/first.txt")"
check "its tempo is the song's 100 BPM within 3 % (found $FIRST_BPM)" near "$FIRST_BPM" 100 3
# 32 beats sound from 0 s to 18.6 s; the grid may carry on to the song's end.
check "it has a beat for each of the 32 the song plays, give or take one (found $FIRST_BEATS)" \
    test "${FIRST_BEATS:-0}" -ge 31 -a "${FIRST_BEATS:-0}" -le 34
first_downbeat_on_a_bar() {
    # The song's bars start every 2.4 s from 0; a downbeat lies on one.
    awk '$2 == "1" { d = $1 % 2.4; if (d > 1.2) d = 2.4 - d; exit !(d < 0.05) }' "$WORK/first-beats.txt"
}
check "its first downbeat lies on one of the song's bar lines" first_downbeat_on_a_bar
check "the timeline shows a bar line with its flag on each downbeat" wait_for 30 shows_bars 02-analysed "$WORK/first-beats.txt"
cat "$WORK/flags.txt"

# --- the grid menu above the chord band: "速度加倍" -------------------------------
# A right-click over the fourth bar (8 s), then the menu's second entry with
# the keys: "此拍设为小节第一拍", then "速度加倍".
WINDOWS_BEFORE="$(app_windows)"
xdotool mousemove --window "$WID" $(( TIMELINE_LEFT + TIMELINE_WIDTH * 8 * 10 / 192 )) "$ABOVE_BAND_Y" click 3
check "a right-click above the chord band opens a menu" wait_for 30 menu_opened
shot 03-grid-menu
xdotool key Down Down Return
check "the menu closes after the choice" wait_for 30 menu_closed
grid_changed() { grid > "$WORK/now.txt" 2> /dev/null && ! cmp -s "$WORK/now.txt" "$WORK/first.txt"; }
check "the saved grid has changed" wait_for 30 grid_changed
grid > "$WORK/doubled.txt"
cat "$WORK/doubled.txt"
DOUBLED_BPM="$(fact bpm "$WORK/doubled.txt")"; DOUBLED_BEATS="$(fact beats "$WORK/doubled.txt")"
check "the tempo is doubled: $DOUBLED_BPM BPM against $FIRST_BPM" \
    near "$(awk -v a="${DOUBLED_BPM:-0}" -v b="$FIRST_BPM" 'BEGIN { print a / b }')" 2 0.01
check "twice the beats: $DOUBLED_BEATS against $FIRST_BEATS" \
    test "${DOUBLED_BEATS:-0}" -ge $(( 2 * FIRST_BEATS - 1 )) -a "${DOUBLED_BEATS:-0}" -le $(( 2 * FIRST_BEATS + 1 ))
every_first_beat_kept() {
    # Doubling puts a beat between each two; the song's own beats stay where they were.
    beats_to "$WORK/doubled-beats.txt"
    /usr/bin/python3 - "$WORK/first-beats.txt" "$WORK/doubled-beats.txt" <<'PY'
import sys
first = [float(l.split()[0]) for l in open(sys.argv[1])]
doubled = [float(l.split()[0]) for l in open(sys.argv[2])]
lost = [t for t in first if min(abs(t - d) for d in doubled) > 0.002]
print("beats no longer on the grid:", lost) if lost else None
sys.exit(1 if lost else 0)
PY
}
check "every beat of the first grid is still one" every_first_beat_kept
check "the doubled grid's bars are drawn where its downbeats are" wait_for 30 shows_bars 04-doubled "$WORK/doubled-beats.txt"
cat "$WORK/flags.txt"

# --- "撤销" gives the first grid back ----------------------------------------------
click "$UNDO_X" "$UNDO_Y"
same_beats_as_first() { beats_to "$WORK/undone-beats.txt" && cmp -s "$WORK/first-beats.txt" "$WORK/undone-beats.txt"; }
check "one undo gives back the first grid, beat for beat" wait_for 30 same_beats_as_first
shot 05-undone

# --- MIDI on the song's beats ---------------------------------------------------------
# "时间方式" opens its list; the keys move from the first entry to "节拍吸附".
WINDOWS_BEFORE="$(app_windows)"
click "$TIMING_X" "$TIMING_Y"
check "the timing box opens its list" wait_for 30 menu_opened
xdotool key Down Return
check "the list closes after the choice" wait_for 30 menu_closed
shot 06-beat-snap

OUT="$HOME/Documents"
mkdir -p "$OUT"
click "$MIDI_X" "$MIDI_Y"
check "the MIDI dialog came, took a path and closed" in_dialog "保存整曲和弦 MIDI" "$OUT/beat song.mid"
check "the MIDI file was written" wait_for 30 test -s "$OUT/beat song.mid"
midi_on_the_beats() {
    /usr/bin/python3 - "$OUT/beat song.mid" "$WORK/first-beats.txt" <<'PY'
import sys, mido
song = mido.MidiFile(sys.argv[1])
beats = [float(l.split()[0]) for l in open(sys.argv[2])]
# Song seconds of every tempo event, walking the tempo map from the start.
changes = []
for track in song.tracks:
    tick = 0
    for m in track:
        tick += m.time
        if m.type == "set_tempo":
            changes.append((tick, m.tempo))
changes.sort()
seconds, last_tick, tempo, at = 0.0, 0, 500000, []
for tick, new in changes:
    seconds += mido.tick2second(tick - last_tick, song.ticks_per_beat, tempo)
    last_tick, tempo = tick, new
    at.append(seconds)
off = [b for b in beats if min(abs(b - s) for s in at) > 0.002] if at else beats
# Besides one per beat, only the lead-in before a first beat later than 0 s.
stray = [s for s in at if min(abs(b - s) for b in beats) > 0.002 and not (s == 0.0 and beats[0] > 0.002)]
print(f"midi: {len(changes)} tempo events for {len(beats)} beats; beats without one within 2 ms: {off}; "
      f"events off the beats: {stray}")
sys.exit(0 if not off and not stray and song.ticks_per_beat == 960 else 1)
PY
}
check "mido finds a tempo event on every beat of the grid and none elsewhere, within 2 ms" midi_on_the_beats

# A setting is written with the session when the app quits.
check "the app quits cleanly" quit_app
check "the session keeps beat snap as the MIDI timing ($(session_xml 2> /dev/null | grep -o '<PARAM id="timing"[^>]*>'))" \
    session_has '<PARAM id="timing" value="1'
finish "beat grid story"
