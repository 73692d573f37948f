#!/usr/bin/env bash
# A new user's first session with VORLA Chord, with real X input only:
# they start the app, drop two songs from the file manager, analyse both in
# one batch, switch between them, correct a chord by double-clicking its
# block and typing, write two timed lyric lines, set capo 2, save the
# analysis with its audio, save the MIDI file and export the chart as PDF
# through the desktop's file dialogs, quit, start again and find their work
# as they left it. What they saved is read back by xmllint, mido and
# pdftotext. Screenshots of each step are kept in ARTEFACTS.
# Usage: user_walkthrough.sh APP ARTEFACTS   (starts a display of its own: Xvfb)
set -uo pipefail

APP="$1"
ARTEFACTS="$2"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/script_lib.sh"

need_display
command -v zenity > /dev/null || give_up "zenity (the desktop's file dialog) is missing; scripts/setup.sh installs it"
fresh_home
start_jack vorla-walkthrough
jack_settings 1000 800
rm -rf "$ARTEFACTS"; mkdir -p "$ARTEFACTS"

# Two songs in a folder of the user's: C-Am-F-G, and the same a fourth up.
SONGS="$WORK/我的歌"
mkdir -p "$SONGS" "$HOME/Documents"
FIRST="$SONGS/first song.wav"; SECOND="$SONGS/second song.wav"
render_progression "$FIRST" || give_up "sox could not render the first song"
sox "$FIRST" "$SECOND" pitch 500 2> /dev/null || give_up "sox could not render the second song"

facts() {  # the saved session, read back: one line of facts
    session_xml 2> /dev/null | /usr/bin/python3 "$HERE/walkthrough_facts.py"
}

facts_say() {  # facts_say PATTERN: the saved session's facts match the extended regular expression
    facts > "$WORK/facts.txt" && grep -Eq "$1" "$WORK/facts.txt"
}

# The layout of a 1000 x 800 window (the editor fills it).
BATCH_X=273; BATCH_Y=455                 # "批量分析" above the music list
ROW_X=120; FIRST_ROW_Y=503; SECOND_ROW_Y=557
BAND_Y=260                               # the timeline's chord band
LYRICS_TAB_X=195; LYRICS_TAB_Y=389       # "歌词编辑"
LYRICS_X=500; LYRICS_Y=560               # the lyrics text box
CAPO_PLUS_X=497; CAPO_PLUS_Y=764         # the capo's "+"
SAVE_X=676; SAVE_Y=105                   # "保存分析"
PDF_X=789; PDF_Y=105                     # "打印 / PDF"
MIDI_X=912; MIDI_Y=727                   # "保存 MIDI"

# --- the app on a fresh home folder ------------------------------------------
start_app
xdotool windowfocus --sync "$WID" 2> /dev/null
shot 01-started

# --- two songs dropped from the file manager ---------------------------------
timeout 150 /usr/bin/python3 "$HERE/xdnd_drop.py" "$WID" 500 300 "$FIRST" "$SECOND"
check "the window took the two dropped songs" test $? -eq 0
check "both songs are in the music list, waiting" wait_for 30 facts_say 'tracks=first song\.wav:pending,second song\.wav:pending '
shot 02-dropped

# --- one batch analyses both --------------------------------------------------
click "$BATCH_X" "$BATCH_Y"
check "the batch analyses both songs" wait_for 90 facts_say 'tracks=first song\.wav:analysed,second song\.wav:analysed '
shot 03-batch-done

# --- switching to the second song ---------------------------------------------
click "$ROW_X" "$SECOND_ROW_Y"
check "a click on the second row makes it the current song" \
    wait_for 30 facts_say 'active=2 .* source=second song\.wav$'
shot 04-second-song

# --- a chord corrected: double-click its block, type, Return ------------------
# The view shows the whole 20 s song; 4 s is the second chord (2.5 .. 5 s).
facts > "$WORK/before-edit.txt"
session_xml > "$WORK/before-edit.xml" 2> /dev/null
WRONG="$(grep -o 'chords=[^ ]*' "$WORK/before-edit.txt" | cut -d= -f2 | cut -d, -f3)"
xdotool mousemove --window "$WID" $(( 28 + $(timeline_width "$WIDTH" "$HEIGHT") * 4 / 20 )) "$BAND_Y" click --repeat 2 --delay 80 1
# Typed once the chord field has the keyboard with the chord selected.
wait_for 30 chord_field_selected || echo "the chord field never showed the chord selected"
xdotool type --delay 60 "Ebmaj7"
xdotool key Return
check "the chord at 4 s (was $WRONG) is now Ebmaj7" wait_for 30 facts_say 'chords=[^,]*,[^,]*,Ebmaj7,'
only_that_chord_changed() {
    session_xml > "$WORK/after-edit.xml" 2> /dev/null
    /usr/bin/python3 - "$WORK/before-edit.xml" "$WORK/after-edit.xml" <<'PY'
import sys, xml.etree.ElementTree as ET
spans = lambda path: [(c.get("start"), c.get("end"), c.get("label"), c.get("edited"))
                      for c in ET.parse(path).getroot().find("VORLA_CHORD_DOCUMENT").findall("CHORD")]
before, after = spans(sys.argv[1]), spans(sys.argv[2])
expected = list(before)
expected[2] = (before[2][0], before[2][1], "Ebmaj7", "1")
for want, got in zip(expected, after):
    if want != got:
        print("expected", want, "found", got)
sys.exit(0 if after == expected else 1)
PY
}
check "only that chord changed: same borders, its neighbours untouched" only_that_chord_changed
shot 05-chord-corrected

# --- two timed lyric lines -------------------------------------------------------
# The tab shows the lyrics box at once, while the click is handled: the
# click after it, read after it, lands in the box.
click "$LYRICS_TAB_X" "$LYRICS_TAB_Y"
click "$LYRICS_X" "$LYRICS_Y"
xdotool type --delay 40 "[00:02.00]first line"
xdotool key Return
xdotool type --delay 40 "[00:06.00]second line"
check "the two lyric lines are kept with their times" \
    wait_for 30 facts_say 'lyrics=2\.00:first line\|6\.00:second line '
shot 06-lyrics

# --- capo 2 ------------------------------------------------------------------------
click "$CAPO_PLUS_X" "$CAPO_PLUS_Y"
# The second press once the first has counted, as a user sees the capo move.
wait_for 30 facts_say ' capo=1 ' || echo "the first press did not put the capo on the first fret"
click "$CAPO_PLUS_X" "$CAPO_PLUS_Y"
check "the capo is on the second fret" wait_for 30 facts_say ' capo=2 '
shot 07-capo

# --- save the analysis with its audio, through the file dialog ---------------
OUT="$HOME/Documents/walk"
mkdir -p "$OUT"
click "$SAVE_X" "$SAVE_Y"
check "the save dialog came, took a path and closed" in_dialog "保存分析（同时拷贝源音频）" "$OUT/my song.vchord"
check "the analysis file was written" wait_for 30 test -s "$OUT/my song.vchord"
check "xmllint reads it as well-formed XML" xmllint --noout "$OUT/my song.vchord"
check "the song's audio was copied beside it" cmp -s "$SECOND" "$OUT/my song-audio.wav"
saved_analysis_holds() {
    /usr/bin/python3 - "$OUT/my song.vchord" <<'PY'
import sys, xml.etree.ElementTree as ET
doc = ET.parse(sys.argv[1]).getroot()
labels = [c.get("label") for c in doc.findall("CHORD")]
lyrics = [(float(l.get("start")), l.get("text")) for l in doc.findall("LYRIC")]
ok = (doc.tag == "VORLA_CHORD_DOCUMENT" and "Ebmaj7" in labels and doc.get("capoFret") == "2"
      and lyrics[:2] == [(2.0, "first line"), (6.0, "second line")] and doc.get("source") == "my song-audio.wav")
print("saved:", doc.get("source"), doc.get("capoFret"), labels[:5], lyrics[:2])
sys.exit(0 if ok else 1)
PY
}
check "it holds the corrected chord, the lyrics, capo 2 and names the copy" saved_analysis_holds

# --- save the MIDI file ------------------------------------------------------------
click "$MIDI_X" "$MIDI_Y"
check "the MIDI dialog came, took a path and closed" in_dialog "保存整曲和弦 MIDI" "$OUT/my song.mid"
check "the MIDI file was written" wait_for 30 test -s "$OUT/my song.mid"
midi_reads() {
    /usr/bin/python3 - "$OUT/my song.mid" <<'PY'
import sys, mido
song = mido.MidiFile(sys.argv[1])
notes = [m for t in song.tracks for m in t if m.type == "note_on" and m.velocity > 0]
print("midi:", song.type, song.ticks_per_beat, len(notes), "notes")
sys.exit(0 if song.type == 1 and song.ticks_per_beat == 960 and len(notes) >= 8 else 1)
PY
}
check "mido reads it: format 1, 960 ticks a quarter, the chords' notes" midi_reads

# --- export the chord chart as PDF --------------------------------------------------
app_windows() { xdotool search --onlyvisible --pid "$APP_PID" 2> /dev/null | wc -l; }   # the main window, and a menu when one shows
menu_shown() { [ "$(app_windows)" -gt "$WINDOWS_BEFORE" ]; }
WINDOWS_BEFORE="$(app_windows)"
click "$PDF_X" "$PDF_Y"
# The keys go to the menu once it shows.
wait_for 30 menu_shown || echo "the \"打印 / PDF\" menu did not show"
xdotool key Down Return
check "the PDF dialog came, took a path and closed" in_dialog "导出PDF和弦谱" "$OUT/my song.pdf"
check "the PDF was written" wait_for 30 test -s "$OUT/my song.pdf"
pdftotext "$OUT/my song.pdf" "$WORK/chart.txt" 2> /dev/null
check "pdftotext finds the lyrics in the chart" grep -q "first line" "$WORK/chart.txt"
# With capo 2 the chart shows the shapes played: Ebmaj7 two frets down.
check "and the corrected chord as played with capo 2 (Dbmaj7 or C#maj7)" grep -Eq "Dbmaj7|C#maj7" "$WORK/chart.txt"
shot 08-exported

# --- quit, start again: everything is back --------------------------------------------
facts > "$WORK/before-quit.txt"
check "the app quits cleanly" quit_app
touch "$WORK/before-restart"
saved_since_restart() { [ "$SETTINGS" -nt "$WORK/before-restart" ]; }
start_app
check "the restarted app saves its session by itself" wait_for 30 saved_since_restart
shot 09-restarted
check "the restarted app quits cleanly" quit_app
facts > "$WORK/after-restart.txt"
cat "$WORK/after-restart.txt"
check "after the restart: both songs analysed, the second current, Ebmaj7, the lyrics and capo 2" \
    grep -Eq '^tracks=first song\.wav:analysed,second song\.wav:analysed active=2 capo=2 chords=[^,]*,[^,]*,Ebmaj7,.* lyrics=2\.00:first line\|6\.00:second line ' \
    "$WORK/after-restart.txt"
check "the restarted app kept the session exactly as it was left" cmp -s "$WORK/before-quit.txt" "$WORK/after-restart.txt"

finish "user walk-through"
