#!/usr/bin/env bash
# A musician records a track into VORLA Chord inside a real LV2 host and
# reads its chords, with real X input only. The host is jalv (its GTK
# window, with the plug-in's own editor in it) on a JACK server of the
# test's own; the rest of the studio is transport_host.py: JACK's transport
# rolling from bar 5 at 120 BPM in 4/4, a player feeding a rendered song
# (C - Am - F - G, a chord a bar, 16 s) into the plug-in and a recorder
# taking what comes out.
#
# The musician clicks "开启捕获", rolls the transport, clicks "● 停止捕获"
# when the song is over and reads the status line and the chord table; then
# saves the plug-in's state with jalv's own File > Save. Checked as
# they would find it: the plug-in left the audio as it was; the capture is a
# WAV file of the song, no more and no less; the window's texts (read off
# screenshots) name the capture's bar and the analysis' chords; the saved
# state holds a captured document placed at bar 5 (16 quarters) on a map at
# 120 BPM. Screenshots of each step are kept in ARTEFACTS.
# Usage: host_story.sh LV2_DIR PLUGIN_URI ARTEFACTS   (starts a display of its own: Xvfb)
set -uo pipefail

PLUGIN_DIR="$(cd "$1" 2> /dev/null && pwd)"   # lilv takes only absolute paths from LV2_PATH
PLUGIN_URI="$2"
ARTEFACTS="$3"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/../app/script_lib.sh"

# bash names a coprocess' own variables after it (STUDIO, STUDIO_PID) and
# drops them when it ends: its process id is kept here for the clean-up.
STUDIO_PROCESS=""
stop_studio() {  # the transport and player, then what script_lib started (jalv as APP_PID, jackd)
    [ -n "$STUDIO_PROCESS" ] && kill "$STUDIO_PROCESS" 2> /dev/null && wait "$STUDIO_PROCESS" 2> /dev/null
    STUDIO_PROCESS=""
    cleanup
}
trap stop_studio EXIT

# A write to a studio that has died fails like any write, rather than
# ending this script before its clean-up.
trap '' PIPE
need_display
for tool in jalv.gtk3 serdi tesseract xwininfo; do
    command -v "$tool" > /dev/null || give_up "$tool is missing; scripts/setup.sh installs it"
done
tesseract --list-langs 2> /dev/null | grep -qx chi_sim || give_up "tesseract's Chinese is missing; scripts/setup.sh installs it"
/usr/bin/python3 -c 'import jack, numpy' 2> /dev/null || give_up "python3-jack-client or numpy is missing; scripts/setup.sh installs them"
[ -f "$PLUGIN_DIR/vorla-chord.lv2/manifest.ttl" ] || give_up "no built plug-in in $PLUGIN_DIR"
fresh_home
# JACK in synchronous mode: each cycle waits for every client (up to 10 s)
# instead of leaving a late one's output silent. On a busy machine the
# studio and jalv are now and then late; the dummy device has no clock a
# late cycle could upset.
export JACK_DEFAULT_SERVER=vorla-hoststory JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime --sync --timeout 10000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$WORK/jackd.log" 2>&1 &
JACK_PID=$!
jack_wait -w -t 60 -s "$JACK_DEFAULT_SERVER" > /dev/null 2>&1 || give_up "jackd did not start: $(cat "$WORK/jackd.log")"
rm -rf "$ARTEFACTS"; mkdir -p "$ARTEFACTS"

RATE=48000
BAR=5; BPM=120                            # bar 5 in 4/4 begins 16 quarters in
SONG_SAMPLES=$(( 16 * RATE ))
CAPTURES="$HOME/.config/VORLA/Chord/Captures"

# --- the song: C - Am - F - G twice, a chord a bar (2 s at 120 BPM) -------------
# Plucked chords over their root an octave down, made at JACK's rate; the
# right channel is the left at half level, so a swap or a mix shows.
declare -A CHORD=(
    [C]="130.81 261.63 329.63 392.00"
    [Am]="110.00 220.00 261.63 329.63"
    [F]="87.31 174.61 220.00 261.63"
    [G]="98.00 196.00 246.94 293.66"
)
NOTES=()
for name in C Am F G C Am F G; do NOTES+=("${CHORD[$name]}"); done
render_chords "$WORK/mono.wav" 2 "${NOTES[@]}" || give_up "sox could not render the song"
SONG="$WORK/song.wav"
sox "$WORK/mono.wav" -r "$RATE" -b 16 "$SONG" remix 1 1v0.5 gain -1 2> /dev/null || give_up "sox could not make the song stereo"
[ "$(soxi -s "$SONG")" = "$SONG_SAMPLES" ] || give_up "the song has $(soxi -s "$SONG") samples, not $SONG_SAMPLES"

# --- the studio: transport, player and recorder ------------------------------
coproc STUDIO { exec /usr/bin/python3 "$HERE/transport_host.py" "$SONG" "$WORK/through.f32" vorla-studio "$BAR" "$BPM" 2> "$WORK/host.log"; }
STUDIO_PROCESS=$!
HOST_IN="${STUDIO[1]}"; HOST_OUT="${STUDIO[0]}"
ask_host() {  # ask_host COMMAND ANSWER SECONDS: the studio does COMMAND and says ANSWER in time
    local line=""
    [ -n "$1" ] && echo "$1" >&"$HOST_IN"
    read -r -t "$3" -u "$HOST_OUT" line && [ "$line" = "$2" ]
}
ask_host "" ready 30 || give_up "the transport did not start: $(cat "$WORK/host.log")"

# --- the plug-in in jalv's window ----------------------------------------------
LV2_PATH="$PLUGIN_DIR" jalv.gtk3 --jack-name vorla-chord --exact-jack-name "$PLUGIN_URI" > "$WORK/app.out" 2>&1 &
APP_PID=$!
jalv_window() {  # jalv's visible window titled with the plug-in's name, in WID
    WID="$(xdotool search --onlyvisible --pid "$APP_PID" --name '^VORLA Chord$' 2> /dev/null | head -1)"
    [ -n "$WID" ]
}
wait_for 60 jalv_window || give_up "jalv showed no window for the plug-in"

EDITOR_X=""; EDITOR_Y=""
find_editor() {  # the plug-in's editor (1000 x 800) inside jalv's window: its place on screen in EDITOR_X, EDITOR_Y
    local place
    place="$(xwininfo -tree -id "$WID" 2> /dev/null | awk '/ 1000x800\+/ { print $NF; exit }')"
    [ -n "$place" ] || return 1
    EDITOR_X="$(cut -d+ -f2 <<< "$place")"; EDITOR_Y="$(cut -d+ -f3 <<< "$place")"
}
wait_for 30 find_editor || give_up "jalv's window shows no plug-in editor: $(xwininfo -tree -id "$WID" 2> /dev/null | head -20)"
echo "jalv's window $WID, the editor at $EDITOR_X,$EDITOR_Y"

ports_there() { jack_lsp 2> /dev/null | grep -qx 'vorla-chord:audio_in_2'; }
wait_for 30 ports_there || give_up "jalv made no JACK ports for the plug-in: $(jack_lsp 2> /dev/null | tr '\n' ' ')"
for c in 1 2; do
    jack_connect "vorla-studio:out_$c" "vorla-chord:audio_in_$c" || give_up "could not connect the player to the plug-in"
    jack_connect "vorla-chord:audio_out_$c" "vorla-studio-rec:in_$c" || give_up "could not connect the plug-in to the recorder"
done

# The editor's layout at its 1000 x 800 (the status line and the table's
# chord column, its first five rows).
CAPTURE_X=912; CAPTURE_Y=105              # "开启捕获" / "● 停止捕获", where the app has "音频设置"
CAPTURE_AT="105x20+860+95"              # the button's text, inside its frame
STATUS_AT="712x27+260+375"
TABLE_CHORDS="100x124+579+472"
CHORD_LETTERS=(-c tessedit_char_whitelist=ABCDEFGNb#m)   # N: no chord

click_editor() { xdotool mousemove --sync $(( EDITOR_X + $1 )) $(( EDITOR_Y + $2 )) click 1; }

SEEN=""
read_part() {  # read_part NAME WxH+X+Y LANG PSM [ARGS...]: a screenshot NAME; that part of the editor as read, in SEEN (spaces dropped)
    local name="$1" region="$2" size left top
    shift 2
    shot "$name" || return 1
    size="${region%%+*}"; left="$(cut -d+ -f2 <<< "$region")"; top="$(cut -d+ -f3 <<< "$region")"
    SEEN="$(read_region "$ARTEFACTS/$name.png" "$size+$(( EDITOR_X + left ))+$(( EDITOR_Y + top ))" "$@" | tr -d ' ')"
}
status_says() { read_part "$1" "$STATUS_AT" chi_sim 7 && grep -Eq "$2" <<< "$SEEN"; }
button_says() { read_part "$1" "$CAPTURE_AT" chi_sim 7 && grep -Eq "$2" <<< "$SEEN"; }

# --- capture on ----------------------------------------------------------------
check "the editor offers \"开启捕获\"" wait_for 30 button_says 01-opened '开启'
echo "read: $(tr '\n' ' ' <<< "$SEEN")"
click_editor "$CAPTURE_X" "$CAPTURE_Y"
# The pointer moves on to the header, where no control (nor its tooltip) is.
xdotool mousemove --sync $(( EDITOR_X + 520 )) $(( EDITOR_Y + 40 ))
# "●" and the small type make the first character unsure; "止捕" is only in "停止捕获".
check "after the click the button says \"停止捕获\"" wait_for 60 button_says 02-button '止捕'
check "and the status line says capture is on" wait_for 60 status_says 02-armed '捕获已开启'
echo "status: $(tr '\n' ' ' <<< "$SEEN")"

# --- the host plays the song from bar 5 -------------------------------------------
echo play >&"$HOST_IN"
# "正在捕获 0:07（自宿主第 5 小节起）": tesseract takes a character here and there
# for another, so the reading is matched loosely, but the bar must be 5.
capturing_shown() {  # while the host still plays the song, the status line counts from bar 5
    local end=$(( SECONDS + 120 ))
    until status_says 03-capturing '正在.{0,3}[0-9]:[0-9]{2}.*[^0-9]5小节'; do
        # The host said "played" (not read here): the song is over.
        read -t 0 -u "$HOST_OUT" && return 1
        [ "$SECONDS" -ge "$end" ] && return 1
    done
    return 0
}
check "while the host plays, the status line counts from bar 5" capturing_shown
echo "status: $(tr '\n' ' ' <<< "$SEEN")"
ask_host "" played 120 || give_up "the song did not play through: $(cat "$WORK/host.log")"
ask_host save saved 30 || give_up "the recording was not written: $(cat "$WORK/host.log")"

# --- capture off: the song is opened and analysed -------------------------------------
click_editor "$CAPTURE_X" "$CAPTURE_Y"
# "分析完成：9 段，1 段需复核。…", its counts and "段" read loosely as above.
check "after stopping, the status line reports the analysis" wait_for 120 status_says 04-analysed '分析完成.?[0-9]+.{1,5}需复核'
echo "status: $(tr '\n' ' ' <<< "$SEEN")"
# The recogniser may open with a moment of N before the first chord sounds.
table_reads() {
    read_part 05-table "$TABLE_CHORDS" eng 6 "${CHORD_LETTERS[@]}" || return 1
    local rows; rows="$(most_read "$SEEN")"
    [[ "${rows#N|}|" == "C|Am|F|G|"* ]]
}
check "the chord table lists C, Am, F, G" wait_for 30 table_reads
echo "read: $(tr '\n' ' ' <<< "$SEEN")"

# --- what the plug-in passed on, and what it kept ---------------------------------------
# The recorder's take against the song: the same samples, after whatever
# latency the graph put between them.
check "the plug-in's output is its input, sample for sample" /usr/bin/python3 - "$SONG" "$WORK/through.f32" <<'EOF'
import sys, wave, numpy
with wave.open(sys.argv[1]) as w:
    song = numpy.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(numpy.float32).reshape(-1, 2) / 32768.0
out = numpy.fromfile(sys.argv[2], dtype=numpy.float32).reshape(-1, 2)
# The latency is where the song's first sound comes out; up to 4096 samples
# (85 ms) of it leave the song's whole length but its tail to compare.
sounding = lambda x: int(numpy.argmax(numpy.abs(x[:, 0]) > 0))
lag = sounding(out) - sounding(song)
n = len(song) - 4096
if not 0 <= lag <= 4096 or not numpy.abs(out).max() > 0:
    sys.exit(f"the song does not come out (first sound {lag} samples late)")
difference = numpy.abs(out[lag:lag + n] - song[:n]).max(axis=1)
print(f"latency {lag} samples, largest difference {difference.max():g} over {n} samples")
if difference.max() > 0.0:
    wrong = numpy.nonzero(difference > 0.0)[0]
    print(f"{len(wrong)} samples differ, in {len(set(wrong // 512))} periods, the first at {wrong[0]}: "
          f"song {song[wrong[0]].tolist()}, out {out[lag + wrong[0]].tolist()}")
sys.exit(0 if difference.max() == 0.0 else 1)
EOF

shopt -s nullglob
TAKES=("$CAPTURES"/*.wav)
check "one capture WAV in $CAPTURES" test "${#TAKES[@]}" -eq 1
TAKE="${TAKES[0]:-/nonexistent}"
TAKE_SAMPLES="$(soxi -s "$TAKE" 2> /dev/null)"
echo "the capture: $(basename "$TAKE"), $TAKE_SAMPLES samples, $(soxi -c "$TAKE" 2> /dev/null) channels"
# The transport rolls for the song's 1500 periods of 512 samples; a period
# more either way is the most a host's timing may add.
check "the capture is the song's length ($SONG_SAMPLES samples, got ${TAKE_SAMPLES:-none})" \
    test "${TAKE_SAMPLES:-0}" -ge $(( SONG_SAMPLES - 512 )) -a "${TAKE_SAMPLES:-0}" -le $(( SONG_SAMPLES + 512 ))
check "the capture holds the song, both channels" /usr/bin/python3 - "$SONG" "$TAKE" <<'EOF'
import subprocess, sys, wave, numpy
with wave.open(sys.argv[1]) as w:
    song = numpy.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(numpy.float32).reshape(-1, 2) / 32768.0
raw = subprocess.run(["sox", sys.argv[2], "-t", "f32", "-"], capture_output=True, check=True).stdout
take = numpy.frombuffer(raw, dtype=numpy.float32).reshape(-1, 2)
n = min(len(song), len(take))
worst = numpy.abs(take[:n] - song[:n]).max() if n else 1.0
print(f"{n} samples compared from the start, largest difference {worst:g}")
sys.exit(0 if n > len(song) - 1024 and worst < 1e-6 else 1)
EOF

# --- the plug-in's state, saved with jalv's File > Save --------------------------------
# (Ctrl+S would reach the editor, which holds the keyboard once clicked.)
jalv_windows() { xdotool search --onlyvisible --pid "$APP_PID" 2> /dev/null | sort; }
MENU=""
menu_opened() {  # a window of jalv's that was not there before: its menu, in MENU
    MENU="$(comm -13 <(echo "$WINDOWS_BEFORE") <(jalv_windows) | head -1)"
    [ -n "$MENU" ]
}
save_state() {  # save_state FOLDER: jalv's File > Save, FOLDER typed into its "Save State" dialog
    local dialog
    # The menu bar runs along the top of jalv's window, above the editor;
    # "Save" is the File menu's first item.
    eval "$(xdotool getwindowgeometry --shell "$WID")"
    WINDOWS_BEFORE="$(jalv_windows)"
    xdotool mousemove --sync $(( X + 19 )) $(( Y + 12 )) click 1
    wait_for 30 menu_opened || return 1
    eval "$(xdotool getwindowgeometry --shell --prefix MENU_ "$MENU")"
    xdotool mousemove --sync $(( MENU_X + 40 )) $(( MENU_Y + 12 )) click 1
    dialog="$(timeout 60 xdotool search --sync --onlyvisible --name '^Save State$' 2> /dev/null | head -1)"
    [ -n "$dialog" ] || return 1
    # The editor took the keyboard when it was clicked, and with no window
    # manager nothing hands it on: the dialog is given it, its name field
    # has it then.
    xdotool windowfocus --sync "$dialog" 2> /dev/null
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 30 "$1"
    # While GTK reads the folder a typed path names, it lets Return pass
    # unheeded: Return again until the dialog has gone. A heeded Return
    # closes it late on a busy machine; another then would reach the editor.
    dialog_gone() { ! xdotool search --onlyvisible --name '^Save State$' > /dev/null 2>&1; }
    return_once() { xdotool key Return; wait_for 10 dialog_gone; }
    wait_for 60 return_once
}
check "jalv saves the state through its dialog" save_state "$WORK/state"
state_saved() { [ -s "$WORK/state/state.ttl" ]; }
check "the state folder has its state.ttl" wait_for 60 state_saved
shot 06-saved
/usr/bin/python3 "$HERE/state_xml.py" "$WORK/state" > "$WORK/state.xml" 2> "$WORK/state.err"
check "the saved state holds the plug-in's block" test -s "$WORK/state.xml"
[ -s "$WORK/state.xml" ] || cat "$WORK/state.err"
document_is() {  # document_is: the saved document is a capture at 16 quarters on a 120 BPM map
    /usr/bin/python3 - "$WORK/state.xml" <<'EOF'
import sys, xml.etree.ElementTree as ET
document = ET.parse(sys.argv[1]).getroot().find("VORLA_CHORD_DOCUMENT")
if document is None:
    sys.exit("no document in the state")
tempo = [float(t.get("bpm", "0")) for t in document.findall("TEMPO")]
print(f'captured="{document.get("captured")}" hostOrigin="{document.get("hostOrigin")}" tempo {tempo}')
captured = document.get("captured") in ("1", "true")
origin = abs(float(document.get("hostOrigin", "nan")) - 16.0) < 1e-6
sys.exit(0 if captured and origin and tempo and abs(tempo[0] - 120.0) < 0.01 else 1)
EOF
}
check "the saved document is a capture from quarter 16 (bar 5) at 120 BPM" document_is

ask_host quit bye 10
check "jalv quits on SIGTERM" stop_process "$APP_PID" 20
APP_PID=""
finish "host story"
