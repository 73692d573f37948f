# What the app's script tests share: a work folder removed at exit with the
# app, JACK server and display they started, a fresh home folder, a private
# JACK server on the dummy driver, a display of the test's own, the steps'
# bookkeeping, and the session the app saved. Sourced after `set -uo
# pipefail`; the sourcing script names its JACK server (each test its own, so
# tests may run at the same time).

LIB_HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
WORK="$(mktemp -d)"
FAILURES=0
APP_PID=""
JACK_PID=""
DISPLAY_PID=""
SETTINGS=""

cleanup() {
    [ -n "$APP_PID" ] && kill -9 "$APP_PID" 2>/dev/null
    [ -n "$JACK_PID" ] && kill "$JACK_PID" 2>/dev/null && wait "$JACK_PID" 2>/dev/null
    [ -n "$DISPLAY_PID" ] && kill "$DISPLAY_PID" 2>/dev/null && wait "$DISPLAY_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

check() {  # check "what" command...: counts a failure, goes on
    local what="$1"; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; FAILURES=$((FAILURES + 1)); fi
}

wait_for() {  # wait_for seconds command...: until it succeeds or the time is up
    local end=$(( SECONDS + $1 )); shift
    until "$@"; do
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.2
    done
}

give_up() {  # give_up "why": the rest cannot run
    echo "FAILED: $1"
    [ -f "$WORK/app.out" ] && { echo "--- app output:"; grep -v -i jack "$WORK/app.out" | tail -20; }
    exit 1
}

finish() {  # finish "name": the summary line and the exit status
    echo "$1: $FAILURES failure(s)"
    [ "$FAILURES" -eq 0 ]
}

need_display() {  # a display of the test's own, as large as the test command's
    # The keyboard focus, the pointer, what lies on top in a screenshot and
    # the selections belong to a display: on one shared with a test running
    # beside this one, its key presses, clicks and pictures would land in
    # the other test's windows.
    command -v Xvfb > /dev/null || give_up "Xvfb is missing; scripts/setup.sh installs it"
    Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3> "$WORK/display" 2> "$WORK/xvfb.log" &
    DISPLAY_PID=$!
    wait_for 60 grep -q '[0-9]' "$WORK/display" || give_up "Xvfb did not start: $(cat "$WORK/xvfb.log")"
    export DISPLAY=":$(head -1 "$WORK/display")"
}

fresh_home() {  # a home folder of our own: the app's settings live in $HOME/.config/VORLA
    export HOME="$WORK/home"
    export XDG_RUNTIME_DIR="$WORK/run"
    mkdir -p "$HOME/.config/VORLA" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    SETTINGS="$HOME/.config/VORLA/VORLA Chord.settings"
}

start_jack() {  # start_jack NAME
    # A fixed name per test: JACK frees a dead server's entry in its small
    # shared table only when a server of the same name starts again.
    export JACK_DEFAULT_SERVER="$1"
    export JACK_NO_AUDIO_RESERVATION=1
    # Not synchronous (as the device tests' and the host story's servers are):
    # the stories kill the app with SIGKILL and start it again, and a
    # synchronous server waits on the dead client for its timeout every cycle.
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$WORK/jackd.log" 2>&1 &
    JACK_PID=$!
    jack_wait -w -t 60 -s "$JACK_DEFAULT_SERVER" > /dev/null 2>&1 || give_up "jackd did not start: $(cat "$WORK/jackd.log")"
}

jack_settings() {  # jack_settings [WIDTH HEIGHT]: settings naming JACK, as after a user chose it
    {
        printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
        printf '  <VALUE name="audioOutput">\n    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system"/>\n  </VALUE>\n'
        [ $# -eq 2 ] && printf '  <VALUE name="windowWidth" val="%s"/>\n  <VALUE name="windowHeight" val="%s"/>\n' "$1" "$2"
        printf '</PROPERTIES>\n'
    } > "$SETTINGS"
}

ours() {  # ours WINDOW: of the app started last ($APP_PID) or, with none known, of a process in this test's home folder
    local pid
    pid="$(xdotool getwindowpid "$1" 2> /dev/null)" || return 1
    if [ -n "$APP_PID" ]; then
        [ "$pid" = "$APP_PID" ]
    else
        tr '\0' '\n' < "/proc/$pid/environ" 2> /dev/null | grep -qxF "HOME=$HOME"
    fi
}

own_window() {  # the id of a visible main window that is ours (see ours), if there is one
    local w
    for w in $(xdotool search --onlyvisible --name '^VORLA Chord$' 2>/dev/null); do
        ours "$w" && { echo "$w"; return 0; }
    done
    return 1
}

own_window_shown() {  # a visible main window of the app started last ($APP_PID), not of one before it nor another test's
    own_window > /dev/null
}

session_has() {  # session_has PATTERN: the session in the settings file holds PATTERN
    session_xml 2>/dev/null | grep -q "$1"
}

main_window() {  # the id of the app's visible main window (see ours), waiting up to two minutes
    # A busy machine starts the app late, not never: the limit only catches
    # an app that never shows its window.
    local end=$(( SECONDS + 120 ))
    until own_window; do
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.2
    done
}

find_main_window() {  # the app's main window: its id in WID, its process in WINDOW_PID, place in X, Y, size in WIDTH, HEIGHT
    # Everything is read from one window; should it be gone before the last
    # read (BadWindow), all is read again from the window found then.
    local tries geometry
    for tries in 1 2 3 4 5; do
        WID="$(main_window)"
        [ -n "$WID" ] || return 1
        WINDOW_PID="$(xdotool getwindowpid "$WID" 2>/dev/null)" \
            && geometry="$(xdotool getwindowgeometry --shell "$WID" 2>/dev/null)" \
            && [ -n "$WINDOW_PID" ] && [ -n "$geometry" ] \
            && { eval "$geometry"; return 0; }
        sleep 0.2
    done
    return 1
}

stop_process() {  # stop_process PID [SECONDS]: SIGTERM as a desktop quits, SIGKILL after SECONDS (10)
    # Its exit status (0 for a process not this shell's child) when it ended
    # by itself, 124 when it had to be killed.
    local pid="$1" patience="${2:-10}" child=0
    [ -n "$pid" ] || return 1
    [ "$(ps -o ppid= -p "$pid" 2>/dev/null | tr -d ' ')" = "$$" ] && child=1
    kill -TERM "$pid" 2>/dev/null
    if ! wait_for "$patience" bash -c "! kill -0 $pid 2>/dev/null"; then
        echo "process $pid did not end within $patience s of SIGTERM: killed"
        kill -9 "$pid" 2>/dev/null
        [ "$child" -eq 1 ] && wait "$pid" 2>/dev/null
        return 124
    fi
    [ "$child" -eq 0 ] || wait "$pid" 2>/dev/null
}

timeline_width() {  # timeline_width WIDTH HEIGHT: the timeline's width; the chord diagrams take its right end
    local e=$(( ($2 - 800) * 55 / 100 ))
    local panel=$(( (e + 185) * 12 / 10 ))
    local widest=$(( $1 * 36 / 100 ))
    [ "$panel" -gt "$widest" ] && panel=$widest
    [ "$panel" -lt 236 ] && panel=236
    echo $(( $1 - 68 - panel ))
}

start_app() {  # start_app [ARGS...]: the app on $APP, its window's id in WID, place in X, Y and size in WIDTH, HEIGHT
    "$APP" "$@" >> "$WORK/app.out" 2>&1 &
    APP_PID=$!
    find_main_window || give_up "no window came up"
    [ "$WINDOW_PID" = "$APP_PID" ] || give_up "the window found belongs to process $WINDOW_PID, not to the app started ($APP_PID)"
}

quit_app() {  # quit as a desktop does (SIGTERM); true when the app ended with status 0 within 10 s
    local status
    stop_process "$APP_PID" 10; status=$?
    APP_PID=""
    return "$status"
}

session_xml() {  # the session the app saved in its settings file, as XML text
    /usr/bin/python3 "$LIB_HERE/session_xml.py" "$SETTINGS"
}

render_chords() {  # render_chords FILE SECONDS "F1 F2 F3 F4"...: a plucked four-note chord a SECONDS each, in turn
    local out="$1" seconds="$2" n=0 parts=()
    shift 2
    local notes
    for notes in "$@"; do
        local f=($notes)
        # Two strokes a chord, so each one rings through its time.
        sox -n -r 44100 -c 1 "$WORK/stroke.wav" synth "$(awk -v s="$seconds" 'BEGIN { print s / 2 }')" \
            pluck "${f[0]}" pluck "${f[1]}" pluck "${f[2]}" pluck "${f[3]}" remix - gain -n -3 2> /dev/null || return 1
        sox "$WORK/stroke.wav" "$WORK/stroke.wav" "$WORK/chord-$n.wav" 2> /dev/null || return 1
        parts+=("$WORK/chord-$n.wav")
        n=$((n + 1))
    done
    sox "${parts[@]}" "$out"
}

render_progression() {  # render_progression FILE: C - Am - F - G twice, 2.5 s a chord, bass an octave down
    local name notes=()
    declare -A chord=(
        [C]="130.81 261.63 329.63 392.00"
        [Am]="110.00 220.00 261.63 329.63"
        [F]="87.31 174.61 220.00 261.63"
        [G]="98.00 196.00 246.94 293.66"
    )
    for name in C Am F G C Am F G; do notes+=("${chord[$name]}"); done
    render_chords "$1" 2.5 "${notes[@]}"
}

# The stories: $ARTEFACTS is their screenshot folder, $WID the main window.
shot() {  # shot NAME: a picture of the screen for whoever reads the artefacts
    import -window root "$ARTEFACTS/$1.png" 2> /dev/null
}

click() {  # click X Y: one left click at a point of the window
    xdotool mousemove --window "$WID" "$1" "$2" click 1
}

chord_field_selected() {  # the edit row's chord field has the keyboard and its text all selected, in a fresh picture of the window
    # The field lies at (212, H - 163, W - 844, 28), its text in the middle
    # 20 rows; a single letter's selection is some hundred pixels of them.
    local share width=$(( WIDTH - 844 ))
    import -window "$WID" "$WORK/chord-field.png" 2> /dev/null || return 1
    share="$(/usr/bin/python3 "$LIB_HERE/window_pixels.py" share "$WORK/chord-field.png" 212 $(( HEIGHT - 159 )) "$width" 20 selection)" || return 1
    /usr/bin/python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) * int(sys.argv[2]) * 20 >= 40 else 1)' "$share" "$width"
}

selection() { /usr/bin/python3 "$LIB_HERE/x_selection.py"; }   # the display's PRIMARY selection: a field's selected text
field_filled() { [ -n "$(selection 2> /dev/null)" ]; }
field_holds() { [ "$(selection 2> /dev/null)" = "$1" ]; }

in_dialog() {  # in_dialog TITLE PATH: the file dialog titled TITLE comes up; PATH goes into its name field, then Return
    local dialog tries
    dialog="$(timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" 2> /dev/null | head -1)"
    [ -n "$dialog" ] || return 1
    # GTK puts the suggested name into the name field, selected, after the
    # window maps; a path typed before that would give way to it.
    wait_for 60 field_filled || return 1
    xdotool windowfocus --sync "$dialog" 2> /dev/null
    # Return only once the field holds the path, all of it selected: the
    # field answers with its text when asked for the selection.
    for tries in 1 2 3; do
        xdotool key --clearmodifiers ctrl+a
        xdotool type --delay 30 "$2"
        xdotool key --clearmodifiers ctrl+a
        wait_for 30 field_holds "$2" && break
    done
    field_holds "$2" || return 1
    xdotool key Return
    wait_for 60 bash -c "! xdotool search --onlyvisible --name '^$1\$' > /dev/null 2>&1"
}

read_region() {  # read_region PNG WxH+X+Y LANG PSM [TESSERACT ARGS...]: the text tesseract reads in that part of a screenshot
    # Three readings at three thresholds, a line each (a reading's own lines
    # joined by " | ", "?" for nothing read): thin strokes survive one
    # threshold or another. Light text on a dark ground is turned over
    # first, since tesseract reads ink on paper.
    local png="$1" region="$2" lang="$3" psm="$4" level
    shift 4
    local negate=()
    [ "$(convert "$png" -crop "$region" +repage -colorspace gray -format '%[fx:mean < 0.5]' info: 2> /dev/null)" = 1 ] && negate=(-negate)
    for level in 60 70 80; do
        convert "$png" -crop "$region" +repage -colorspace gray "${negate[@]}" -resize 400% -threshold "$level%" \
            -bordercolor white -border 20 "$WORK/region.png" 2> /dev/null || return 1
        tesseract "$WORK/region.png" - -l "$lang" --psm "$psm" "$@" 2> /dev/null \
            | sed 's/^ *//; s/ *$//' | grep -v '^$' | awk 'NR > 1 { printf " | " } { printf "%s", $0 } END { print NR ? "" : "?" }'
    done
}

most_read() {  # most_read READINGS: the reading (one a line) more than half the lines agree on, "" for none
    sort <<< "$1" | uniq -c | sort -rn | awk -v total="$(grep -c '' <<< "$1")" 'NR == 1 && 2 * $1 > total { $1 = ""; sub(/^ /, ""); print }'
}

session_param() {  # session_param ID: the value the saved session keeps for the parameter ID ("1" for 1.0)
    session_xml 2> /dev/null | /usr/bin/python3 -c '
import sys, xml.etree.ElementTree as ET
found = [p.get("value") for p in ET.fromstring(sys.stdin.read()).findall("PARAM") if p.get("id") == sys.argv[1]]
print(f"{float(found[0]):g}" if found else "")' "$1"
}
