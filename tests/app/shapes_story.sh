#!/usr/bin/env bash
# A guitarist and the chord shapes, with real X input only: they open a song
# in E flat (Eb - Cm - Gm - Ab - Bb, twice), full of barre chords, and ask
# "推荐变调夹" for the easiest capo. They take the first suggestion: the capo
# goes on the third fret and the window names the shapes they now play, C,
# Am, Em, F and G, in the table and over the large "当前" diagram. "撤销"
# takes the capo off and the diagram names Eb again. Then they switch the
# diagrams to 尤克里里, tick "简化和弦", tick "图表附和弦图" in the "打印 / PDF"
# menu and export the chart through the desktop's file dialog: pdftotext
# finds the song's chords named over their diagrams before the chart's
# first chord row, and the diagrams have a ukulele's four strings. What the
# window shows is read off screenshots kept in ARTEFACTS with the PDF (OCR
# for the names, pixels for the diagrams' strings).
# Usage: shapes_story.sh APP ARTEFACTS   (starts a display of its own: Xvfb)
set -uo pipefail

APP="$1"
ARTEFACTS="$2"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/script_lib.sh"

need_display
command -v tesseract > /dev/null || give_up "tesseract (the screenshots' reader) is missing; scripts/setup.sh installs it"
command -v zenity > /dev/null || give_up "zenity (the desktop's file dialog) is missing; scripts/setup.sh installs it"
fresh_home
start_jack vorla-shapes
jack_settings 1200 1000
rm -rf "$ARTEFACTS"; mkdir -p "$ARTEFACTS"

# --- the song: Eb Cm Gm Ab Bb twice, 2 s a chord, and its analysis ------------
PROGRESSION=(Eb Cm Gm Ab Bb Eb Cm Gm Ab Bb)
SONG="$WORK/eb song.wav"
declare -A NOTES=(                       # each chord with its root an octave down
    [Eb]="77.78 155.56 196.00 233.08" [Cm]="65.41 130.81 196.00 311.13" [Gm]="98.00 196.00 233.08 293.66"
    [Ab]="103.83 207.65 261.63 311.13" [Bb]="116.54 233.08 293.66 349.23"
)
CHORD_NOTES=()
for name in "${PROGRESSION[@]}"; do CHORD_NOTES+=("${NOTES[$name]}"); done
render_chords "$SONG" 2 "${CHORD_NOTES[@]}" || give_up "sox could not render the song"
# Its analysis is written here, not run: what is judged is the shapes, not
# how well the chords are heard.
{
    printf '<?xml version="1.0" encoding="UTF-8"?>\n'
    printf '<VORLA_CHORD_DOCUMENT duration="%s" bpm="120.0" source="%s">\n' "$(soxi -D "$SONG")" "$SONG"
    at=0
    for name in "${PROGRESSION[@]}"; do
        printf '  <CHORD start="%d.0" end="%d.0" label="%s"/>\n' "$at" $(( at + 2 )) "$name"
        at=$(( at + 2 ))
    done
    printf '</VORLA_CHORD_DOCUMENT>\n'
} > "$WORK/eb song.vchord"

facts() { session_xml 2> /dev/null | /usr/bin/python3 "$HERE/session_facts.py"; }
facts_say() { facts > "$WORK/facts.txt" 2> /dev/null && grep -Eq "$1" "$WORK/facts.txt"; }
param_is() { [ "$(session_param "$1")" = "$2" ]; }

app_windows() { xdotool search --onlyvisible --pid "$APP_PID" 2> /dev/null | wc -l; }
menu_opened() { [ "$(app_windows)" -gt "$WINDOWS_BEFORE" ]; }
menu_closed() { [ "$(app_windows)" -le "$WINDOWS_BEFORE" ]; }
open_menu() {  # open_menu X Y: a click that opens a menu or list; true once it shows
    WINDOWS_BEFORE="$(app_windows)"
    click "$1" "$2"
    wait_for 30 menu_opened
}

# The layout of a 1200 x 1000 window (the editor fills it): e = 110.
TIMELINE_LEFT=28; TIMELINE_WIDTH=$(timeline_width 1200 1000)   # the whole 20 s song
BAND_Y=370                               # the timeline's chord band
PANEL_X=$(( TIMELINE_LEFT + TIMELINE_WIDTH + 12 )); PANEL_Y=154
PANEL_W=$(( 1200 - 28 - PANEL_X )); PANEL_H=295
INSTRUMENT_X=$(( PANEL_X + 50 )); INSTRUMENT_Y=168      # the panel's instrument box
SIMPLIFY_X=$(( PANEL_X + PANEL_W - 40 )); SIMPLIFY_Y=168 # "简化和弦"
TABLE_CHORDS="100x135+647+582"           # the table's chord column, its first five rows
CHORD_LETTERS=(-c tessedit_char_whitelist=ABCDEFGb#m)  # all a chord name of this song is written with
UNDO_X=995; UNDO_Y=851                   # "撤销"
CAPO_ADVICE_X=562; CAPO_ADVICE_Y=964     # "推荐变调夹"
PDF_X=989; PDF_Y=105                     # "打印 / PDF"

# --- what the screenshots show --------------------------------------------------
CARD=""
find_card() {  # find_card NAME: the "当前" diagram's red card in screenshot NAME, "x0 y0 x1 y1" in the window, in CARD
    # The card is framed in red; its frame's sides are the only long red
    # lines in the panel (the red heading above it is short text).
    CARD="$(convert "$ARTEFACTS/$1.png" -crop "${PANEL_W}x${PANEL_H}+$(( X + PANEL_X ))+$(( Y + PANEL_Y ))" +repage \
        -depth 8 rgb:- | /usr/bin/python3 -c '
import sys
w, h = int(sys.argv[1]), int(sys.argv[2])
data = sys.stdin.buffer.read()
red = [[data[3 * (y * w + x)] > 170 and data[3 * (y * w + x) + 1] < 130 and data[3 * (y * w + x) + 2] < 110
        for x in range(w)] for y in range(h)]
cols = [x for x in range(w) if sum(red[y][x] for y in range(h)) > 80]
rows = [y for y in range(h) if sum(red[y]) > 80]
if cols and rows:
    print(cols[0] + int(sys.argv[3]), rows[0] + int(sys.argv[4]), cols[-1] + 1 + int(sys.argv[3]), rows[-1] + 1 + int(sys.argv[4]))
' "$PANEL_W" "$PANEL_H" "$PANEL_X" "$PANEL_Y")"
    [ -n "$CARD" ]
}

NAME_SEEN=""
current_name() {  # current_name NAME: a screenshot NAME; the "当前" diagram's chord name read off it, in NAME_SEEN
    shot "$1" && find_card "$1" || return 1
    local x0 y0 x1 y1
    read -r x0 y0 x1 y1 <<< "$CARD"
    # The name stands in the card's top fifth, over the grid.
    NAME_SEEN="$(read_region "$ARTEFACTS/$1.png" "$(( x1 - x0 - 8 ))x$(( (x1 - x0) / 5 ))+$(( X + x0 + 4 ))+$(( Y + y0 + 4 ))" eng 7 \
        "${CHORD_LETTERS[@]}")"
}
names() {  # names NAME CHORD: the "当前" diagram is named CHORD, as most readings have it
    current_name "$1" && [ "$(most_read "$NAME_SEEN")" = "$2" ]
}

TABLE_SEEN=""
table_reads() {  # table_reads NAME CHORDS: screenshot NAME's first five chord cells read as CHORDS ("C | Am | ...")
    shot "$1" || return 1
    local size="${TABLE_CHORDS%%+*}" left top
    left="$(cut -d+ -f2 <<< "$TABLE_CHORDS")"; top="$(cut -d+ -f3 <<< "$TABLE_CHORDS")"
    TABLE_SEEN="$(read_region "$ARTEFACTS/$1.png" "$size+$(( X + left ))+$(( Y + top ))" eng 6 "${CHORD_LETTERS[@]}")"
    [ "$(most_read "$TABLE_SEEN")" = "$2" ]
}

strings_in() {  # strings_in PNG WxH+X+Y: how many strings the chord diagram in that part of the picture has
    # Across the grid's rows the strings are the dark vertical lines: a row
    # crossing a fret line, a dot or a barre reads otherwise, so the count
    # most rows agree on is the strings'.
    convert "$1" -crop "$2" +repage -colorspace gray -depth 8 gray:- | /usr/bin/python3 -c '
import sys, collections
w = int(sys.argv[1])
data = sys.stdin.buffer.read()
counts = collections.Counter()
for y in range(len(data) // w):
    dark = [data[y * w + x] < 120 for x in range(w)]
    counts[sum(1 for x in range(w) if dark[x] and (x == 0 or not dark[x - 1]))] += 1
print(counts.most_common(1)[0][0] if counts else "")
' "${2%%x*}"
}

STRINGS=""
diagram_strings() {  # diagram_strings NAME: how many strings the "当前" diagram in screenshot NAME has, in STRINGS
    shot "$1" && find_card "$1" || return 1
    local x0 y0 x1 y1
    read -r x0 y0 x1 y1 <<< "$CARD"
    # The grid fills the card's lower part.
    STRINGS="$(strings_in "$ARTEFACTS/$1.png" "$(( x1 - x0 - 8 ))x$(( (y1 - y0) / 2 ))+$(( X + x0 + 4 ))+$(( Y + y0 + (y1 - y0) * 2 / 5 ))")"
    [ -n "$STRINGS" ]
}
has_strings() { diagram_strings "$1" && [ "$STRINGS" = "$2" ]; }

# --- the song's analysis opened from the command line -----------------------------
start_app "$WORK/eb song.vchord"
[ "$WIDTH" -eq 1200 ] && [ "$HEIGHT" -eq 1000 ] || give_up "the window is ${WIDTH} x ${HEIGHT}, not the 1200 x 1000 its layout is read for"
xdotool windowfocus --sync "$WID" 2> /dev/null
check "the song's chords are in the saved session, no capo" \
    wait_for 30 facts_say '^bpm=120 transpose=0 capo=0 chords=Eb,Cm,Gm,Ab,Bb,Eb,Cm,Gm,Ab,Bb '
check "the \"当前\" diagram names Eb, the chord at the playhead" wait_for 30 names 01-opened Eb
echo "read: $(tr '\n' ' ' <<< "$NAME_SEEN")"
check "a guitar diagram: six strings" has_strings 01-opened 6
echo "strings: $STRINGS"

# --- "推荐变调夹": the first, easiest suggestion ---------------------------------
check "\"推荐变调夹\" opens its menu" open_menu "$CAPO_ADVICE_X" "$CAPO_ADVICE_Y"
shot 02-capo-menu
MENU_SEEN=""
first_suggestion() {  # the menu's first suggestion, as tesseract reads it off the screenshot, in MENU_SEEN
    local menu
    menu="$(xdotool search --onlyvisible --pid "$APP_PID" 2> /dev/null | grep -vx "$WID" | head -1)"
    [ -n "$menu" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$menu" 2> /dev/null | sed 's/^/MENU_/')"
    # Under its heading, the first line that names a fret.
    MENU_SEEN="$(read_region "$ARTEFACTS/02-capo-menu.png" "${MENU_WIDTH}x${MENU_HEIGHT}+${MENU_X}+${MENU_Y}" chi_sim 6 \
        | sed 's/ | /\n/g' | grep '品' | head -1)"
}
first_suggestion
echo "read: $MENU_SEEN"
fret_and_shapes() { grep -Eq '3 ?品.*Am、Em' <<< "$MENU_SEEN"; }
check "its first suggestion is the third fret, with the shapes C, Am, Em, F and G" fret_and_shapes
# The keys pass the menu's heading to its first suggestion.
xdotool key Down Return
check "the menu closes after the choice" wait_for 30 menu_closed
check "the capo goes on the third fret, in the saved session" wait_for 30 facts_say ' capo=3 '

click "$(( TIMELINE_LEFT + TIMELINE_WIDTH / 20 ))" "$BAND_Y"     # the first Eb block, at 1 s
check "on the first chord the \"当前\" diagram names the shape played, C" wait_for 30 names 03-capo C
echo "read: $(tr '\n' ' ' <<< "$NAME_SEEN")"
check "the table names the shapes C, Am, Em, F and G" wait_for 30 table_reads 03-capo "C | Am | Em | F | G"
echo "read: $(tr '\n' ' ' <<< "$TABLE_SEEN")"
check "the analysis itself keeps the sounding chords" facts_say ' chords=Eb,Cm,Gm,Ab,Bb,Eb,Cm,Gm,Ab,Bb '

# --- "撤销" takes the capo off -------------------------------------------------------
click "$UNDO_X" "$UNDO_Y"
check "one \"撤销\" takes the capo off, in the saved session" wait_for 30 facts_say ' capo=0 '
check "and the \"当前\" diagram names Eb again" wait_for 30 names 04-undone Eb
echo "read: $(tr '\n' ' ' <<< "$NAME_SEEN")"
check "as the table does: Eb, Cm, Gm, Ab, Bb" wait_for 30 table_reads 04-undone "Eb | Cm | Gm | Ab | Bb"
echo "read: $(tr '\n' ' ' <<< "$TABLE_SEEN")"

# --- 尤克里里 and "简化和弦" ----------------------------------------------------------
check "the instrument box opens its list" open_menu "$INSTRUMENT_X" "$INSTRUMENT_Y"
xdotool key Down Return
check "the list closes after the choice" wait_for 30 menu_closed
check "the \"当前\" diagram has four strings now" wait_for 30 has_strings 05-ukulele 4
echo "strings: $STRINGS"
check "and still names Eb" names 05-ukulele Eb
click "$SIMPLIFY_X" "$SIMPLIFY_Y"
# A change of the shown names is saved at once, and the instrument with it.
check "\"简化和弦\" is on in the saved session" wait_for 30 param_is simplify 1
check "and the diagrams' instrument is the ukulele" param_is instrument 1
shot 06-simplified

# --- "图表附和弦图", then the PDF through the file dialog ---------------------------
check "\"打印 / PDF\" opens its menu" open_menu "$PDF_X" "$PDF_Y"
shot 07-pdf-menu
# "导出 PDF 和弦歌词谱", "打印和弦歌词谱…", then past the line "图表附和弦图".
xdotool key Down Down Down Return
check "the menu closes after the tick" wait_for 30 menu_closed
check "\"打印 / PDF\" opens its menu again" open_menu "$PDF_X" "$PDF_Y"
xdotool key Down Return
OUT="$HOME/Documents"
mkdir -p "$OUT"
check "the PDF dialog came, took a path and closed" in_dialog "导出PDF和弦谱" "$OUT/eb song.pdf"
check "the PDF was written" wait_for 30 test -s "$OUT/eb song.pdf"
shot 08-exported
cp "$OUT/eb song.pdf" "$ARTEFACTS/chart.pdf"
pdftotext -enc UTF-8 "$OUT/eb song.pdf" "$ARTEFACTS/chart.txt" 2> /dev/null
diagrams_before_the_chart() {
    # The names standing alone on their lines: over the diagrams, each chord
    # once as it first appears, all before the chart's first row (its start,
    # 00:00.00); then the rows' names, the whole progression.
    /usr/bin/python3 - "$ARTEFACTS/chart.txt" "${PROGRESSION[@]}" <<'PY'
import sys
lines = [l.strip() for l in open(sys.argv[1], encoding="utf-8")]
progression = sys.argv[2:]
if "00:00.00" not in lines:
    sys.exit("no chord row starting at 00:00.00 in the PDF's text")
first_row = lines.index("00:00.00")
before = [l for l in lines[:first_row] if l in progression]
after = [l for l in lines[first_row:] if l in progression]
print("names before the first row:", " ".join(before), "/ after:", " ".join(after))
sys.exit(0 if before == list(dict.fromkeys(progression)) and after == progression else 1)
PY
}
check "pdftotext finds the diagrams' names in first-appearance order before the chart's first row" diagrams_before_the_chart
pdf_diagram_strings() {  # how many strings the PDF's Cm diagram has, drawn at 4 pixels a point
    # The diagram hangs under its name, the highest "Cm" on the page.
    local region
    region="$(pdftotext -bbox -f 1 -l 1 "$ARTEFACTS/chart.pdf" - 2> /dev/null | /usr/bin/python3 -c '
import re, sys
words = [tuple(map(float, m[:4])) for m in re.findall(r"xMin=\"([\d.]+)\" yMin=\"([\d.]+)\" xMax=\"([\d.]+)\" yMax=\"([\d.]+)\">([^<]*)<", sys.stdin.read()) if m[4] == "Cm"]
if words:
    x0, y0, x1, y1 = min(words, key=lambda w: w[1])
    print(f"240x180+{int(((x0 + x1) / 2 - 30) * 4)}+{int((y1 + 2) * 4)}")')"
    [ -n "$region" ] && pdftoppm -r 288 -f 1 -l 1 -png "$ARTEFACTS/chart.pdf" "$WORK/page" 2> /dev/null \
        && strings_in "$WORK/page-1.png" "$region"
}
PDF_STRINGS="$(pdf_diagram_strings)"
check "and its diagrams are the ukulele's: four strings (counted $PDF_STRINGS)" test "$PDF_STRINGS" = 4

check "the app quits cleanly" quit_app
check "the session it saved on quitting keeps 尤克里里, \"简化和弦\" and \"图表附和弦图\"" \
    test "$(session_param instrument) $(session_param simplify) $(session_param chartDiagrams)" = "1 1 1"
finish "shapes story"
