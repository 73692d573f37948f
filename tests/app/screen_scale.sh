#!/usr/bin/env bash
# The window on a high-density screen: started on displays of our own (Xvfb,
# 2400 x 1800) that report 96 or 192 dpi, with Xft.dpi loaded by xrdb, with
# GDK_SCALE, and with the scale chosen in the settings. Each window is
# measured on a screenshot: its size in pixels, and the "音频设置" button's
# face and text, which at 2x must be twice as large as at 1x. The screenshots
# are kept in the artefact folder.
# Usage: screen_scale.sh APP ARTEFACT_FOLDER
set -uo pipefail

APP="$1"
SHOTS="${2:?artefact folder}"
HERE="$(cd "$(dirname "$0")" && pwd)"
PIXELS="$HERE/window_pixels.py"
source "$HERE/script_lib.sh"

rm -rf "$SHOTS"
mkdir -p "$SHOTS"
fresh_home

XVFB_PID=""
trap 'cleanup; [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null' EXIT

start_screen() {  # start_screen DPI: a display of our own that reports DPI
    rm -f "$WORK/display"
    # -noreset: without it the server forgets the resources xrdb loaded as
    # soon as xrdb disconnects, being its last client.
    Xvfb -displayfd 3 -screen 0 2400x1800x24 -dpi "$1" -nolisten tcp -noreset 3> "$WORK/display" 2> "$WORK/xvfb.log" &
    XVFB_PID=$!
    wait_for 60 grep -q '[0-9]' "$WORK/display" || give_up "Xvfb did not start: $(cat "$WORK/xvfb.log")"
    export DISPLAY=":$(head -1 "$WORK/display")"
}

stop_screen() {
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
}

settings_with() {  # settings_with [CHOICE]: the smallest window, and the scale when given
    {
        printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
        printf '  <VALUE name="windowWidth" val="1000"/>\n  <VALUE name="windowHeight" val="800"/>\n'
        [ $# -eq 1 ] && printf '  <VALUE name="interfaceScale" val="%s"/>\n' "$1"
        printf '</PROPERTIES>\n'
    } > "$SETTINGS"
}

# The "音频设置" button lies at (W - 147, 91, 119, 28) in the window's own
# units, W = 1000 here; at scale S every figure is S times as many pixels.
button_ink() {  # button_ink PNG S: the text's box inside the button
    python3 "$PIXELS" ink "$1" $(python3 -c "s=$2; print(*[round(v * s) for v in (853 + 4, 91 + 4, 119 - 8, 28 - 8)])")
}
button_face() {  # button_face PNG S: the face's box, searched a little around the button
    python3 "$PIXELS" area "$1" $(python3 -c "s=$2; print(*[round(v * s) for v in (853 - 8, 91 - 8, 119 + 16, 28 + 16, 853 + 3, 91 + 14)])")
}
size_of() { if [ $# -eq 4 ]; then echo $(( $3 - $1 )) $(( $4 - $2 )); else echo 0 0; fi; }  # of a box, "0 0" for none

ratio_near() {  # ratio_near A B WANTED: A / B within 10 % of WANTED
    python3 -c "import sys; a, b, w = map(float, sys.argv[1:]); sys.exit(0 if b > 0 and abs(a / b - w) <= 0.1 * w else 1)" "$1" "$2" "$3"
}

# measure NAME SCALE: waits for the window drawn at SCALE with the button's
# text on it, keeps its screenshot as NAME.png, and sets INK and FACE to the
# text's and the face's width and height in pixels.
measure() {
    local name="$1" scale="$2" png="$SHOTS/$1.png"
    local want_w want_h
    want_w=$(python3 -c "print(round(1000 * $scale))"); want_h=$(python3 -c "print(round(800 * $scale))")
    drawn() {
        eval "$(xdotool getwindowgeometry --shell "$WID")"
        [ "$WIDTH" -eq "$want_w" ] && [ "$HEIGHT" -eq "$want_h" ] || return 1
        import -window "$WID" "$png" 2> /dev/null || return 1
        [ "$(button_ink "$png" "$scale")" != none ]
    }
    wait_for 30 drawn
    check "$name: the window is $want_w x $want_h pixels (it is $WIDTH x $HEIGHT)" test "$WIDTH" -eq "$want_w" -a "$HEIGHT" -eq "$want_h"
    INK="0 0" FACE="0 0"
    [ -f "$png" ] && INK=$(size_of $(button_ink "$png" "$scale")) && FACE=$(size_of $(button_face "$png" "$scale"))
    echo "$name: button text $INK, face $FACE"
}

# run_case NAME DPI XFT_DPI CHOICE SCALE [VAR=VALUE...]: one start of the app
# on a display reporting DPI, Xft.dpi loaded unless "-", the scale chosen in
# the settings unless "-", the environment given; expects it drawn at SCALE.
run_case() {
    local name="$1" dpi="$2" xft="$3" choice="$4" scale="$5"
    shift 5
    start_screen "$dpi"
    [ "$xft" != - ] && { echo "Xft.dpi: $xft" | xrdb -nocpp -merge || give_up "xrdb failed"; }
    if [ "$choice" != - ]; then settings_with "$choice"; else settings_with; fi

    ( [ $# -gt 0 ] && export "$@"; exec "$APP" ) >> "$WORK/app.out" 2>&1 &
    APP_PID=$!
    WID="$(main_window)"
    [ -n "$WID" ] || give_up "$name: no window came up"

    measure "$name" "$scale"
    quit_app || give_up "$name: the app did not quit cleanly"
    if [ "$choice" != - ]; then
        check "$name: the choice is still in the settings after quitting" \
            grep -q "<VALUE name=\"interfaceScale\" val=\"$choice\"/>" "$SETTINGS"
    fi
    stop_screen
}

run_case "1x" 96 - - 1
ONE_INK="$INK" ONE_FACE="$FACE"
[ -n "$ONE_INK" ] && [ "${ONE_INK% *}" -gt 0 ] || give_up "no text found on the button at 1x"

twice_as_large() {  # twice_as_large NAME: the last case's button against the 1x one
    local name="$1"
    # text width, height at 1x ($1 $2) and now ($3 $4); the face's likewise ($5 to $8)
    set -- $ONE_INK $INK $ONE_FACE $FACE
    check "$name: the button's text is twice as wide ($3 against $1 pixels)" ratio_near "$3" "$1" 2
    check "$name: the button's text is twice as high ($4 against $2)" ratio_near "$4" "$2" 2
    check "$name: the button's face is twice as wide ($7 against $5)" ratio_near "$7" "$5" 2
    check "$name: the button's face is twice as high ($8 against $6)" ratio_near "$8" "$6" 2
}

run_case "chosen 200 %" 96 - 200 2
twice_as_large "chosen 200 %"

run_case "Xft.dpi 192" 96 192 - 2
twice_as_large "Xft.dpi 192"

run_case "display of 192 dpi" 192 - - 2
twice_as_large "display of 192 dpi"

run_case "GDK_SCALE=2" 96 - - 2 GDK_SCALE=2
twice_as_large "GDK_SCALE=2"

run_case "chosen 100 % beside Xft.dpi 192" 96 192 100 1

# The choice made in the dialog: "音频设置", then "界面缩放" and 200 % from its
# menu (five steps down from "自动"). The window grows at once, and the
# choice is in the settings after quitting and holds at the next start.
start_screen 96
settings_with
start_app
click_at() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
click_at "$WID" $(( 853 + 60 )) $(( 91 + 14 ))
DIALOG="$(timeout 60 xdotool search --sync --onlyvisible --name '^音频输出设置$' 2>/dev/null | head -1)"
if [ -n "$DIALOG" ]; then
    # The panel's scale menu: x from 35 % of 520 plus 8, 160 wide; y 408, 28 high.
    visible_windows() { xdotool search --onlyvisible --name '' 2>/dev/null | wc -l; }
    BEFORE=$(visible_windows)
    click_at "$DIALOG" $(( 190 + 80 )) $(( 408 + 14 ))
    # The menu is a window of its own; it has the keyboard once it shows.
    wait_for 30 bash -c "[ \$(xdotool search --onlyvisible --name '' 2>/dev/null | wc -l) -gt $BEFORE ]"
    xdotool key Down Down Down Down Down Return
    measure "chosen in the dialog" 2
    twice_as_large "chosen in the dialog"
else
    check "the audio settings dialog came up" false
fi
quit_app || give_up "the app did not quit cleanly after the dialog"
check "chosen in the dialog: the choice is in the settings after quitting" \
    grep -q '<VALUE name="interfaceScale" val="200"/>' "$SETTINGS"
start_app
measure "chosen in the dialog, started again" 2
quit_app || give_up "the app did not quit cleanly"
stop_screen

# 300 % would make the smallest window 3000 x 2400 on a 2400 x 1800 screen:
# the largest quarter step that fits is 225 %.
run_case "chosen 300 % on a smaller screen" 96 - 300 2.25

finish "screen scale"
