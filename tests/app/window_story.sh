#!/usr/bin/env bash
# A musician's first minute with a song, through real X events: the app is
# started on a rendered C - Am - F - G song named on its command line, the
# user clicks "分析和弦" where the window's layout puts it, watches the chord
# blocks appear over the waveform, clicks one block (it turns red) and presses
# Delete (the block is gone, a gap remains). Every step is judged on
# screenshots of the window; they are kept in the artefact folder.
# Usage: window_story.sh APP ARTEFACT_FOLDER   (starts a display of its own: Xvfb)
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
SONG="$WORK/songs/C Am F G.wav"
render_progression "$SONG" || give_up "sox could not render the song"

fresh_home
start_jack vorla-story
# The user's last window was 1200 x 850: not the smallest layout, and it fits
# the default screen of xvfb-run (1280 x 1024).
jack_settings 1200 850

# --- the app opens the song named on its command line -----------------------
start_app "$SONG"
echo "window $WID: $WIDTH x $HEIGHT"
check "the window has the size the user left it at" test "$WIDTH" -eq 1200 -a "$HEIGHT" -eq 850

# The window's layout: header controls at fixed places, everything under the
# header moved down by e = (H - 800) * 0.55; the timeline is (28, 154,
# timeline_width, e + 185) and its chord band starts 99 pixels above its bottom, 40 high.
E=$(( (HEIGHT - 800) * 55 / 100 ))
ANALYSE_X=$(( 300 + 105 / 2 )); ANALYSE_Y=$(( 91 + 28 / 2 ))
LANE_X0=28; LANE_X1=$(( 28 + $(timeline_width "$WIDTH" "$HEIGHT") ))
BAND_TOP=$(( 154 + E + 185 - 99 ))
ROW=$(( BAND_TOP + 5 ))               # above the chord names, inside a playing block's outline
WAVE_Y=$(( 154 + 8 )); WAVE_H=$(( E + 185 - 129 ))

shot() { import -window "$WID" "$SHOTS/$1.png" 2>/dev/null; }
blocks_in() { python3 "$PIXELS" blocks "$SHOTS/$1.png" "$ROW" "$LANE_X0" "$LANE_X1"; }
share_in() { local name="$1"; shift; python3 "$PIXELS" share "$SHOTS/$name.png" "$@"; }
above() { python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) > float(sys.argv[2]) else 1)" "$1" "$2"; }

# --- before: the waveform shows, the chord band holds only the placeholder ---
waveform_drawn() {
    shot before || return 1
    above "$(share_in before "$LANE_X0" "$WAVE_Y" $(( LANE_X1 - LANE_X0 )) "$WAVE_H" block | head -1)" 0.03
}
analyse_enabled() {
    # An enabled button has an ink-dark face; a disabled one is faded towards
    # the paper (as "取消分析" is now). Probed left of the button's text.
    shot before || return 1
    above 90 "$(python3 "$PIXELS" brightness "$SHOTS/before.png" $(( ANALYSE_X - 40 )) $(( ANALYSE_Y - 10 )) 6 4)"
}
check "the song's waveform is drawn" wait_for 30 waveform_drawn
check "\"分析和弦\" is enabled at its place" wait_for 30 analyse_enabled
blocks_in before > "$WORK/before.blocks"
echo "before: $(tr '\n' ';' < "$WORK/before.blocks")"
read -r start end colour < "$WORK/before.blocks"
check "before the analysis the chord band holds one grey no-chord placeholder across the song" \
    test "$(wc -l < "$WORK/before.blocks")" -eq 1 -a "${colour:-}" = grey -a $(( ${end:-0} - ${start:-0} )) -gt $(( (LANE_X1 - LANE_X0) * 95 / 100 ))

# --- the user clicks "分析和弦" ----------------------------------------------
xdotool mousemove --window "$WID" "$ANALYSE_X" "$ANALYSE_Y" click 1
CLICKED=$SECONDS
analysed() {
    shot after || return 1
    blocks_in after > "$WORK/after.blocks" && [ "$(wc -l < "$WORK/after.blocks")" -ge 4 ]
}
check "after the job the chord band is filled with blocks" wait_for 240 analysed
echo "after $(( SECONDS - CLICKED )) s: $(tr '\n' ';' < "$WORK/after.blocks")"
check "only the automatically selected block is red" test "$(grep -c ' red$' "$WORK/after.blocks")" -eq 1
check "the blocks cover the band" above "$(share_in after "$LANE_X0" "$ROW" $(( LANE_X1 - LANE_X0 )) 1 block)" 0.85

# --- a click on a grey block in the middle turns it red ---------------------
# The third grey block from the left: neither the first nor the last.
read -r PICK_START PICK_END _ < <(grep ' grey$' "$WORK/after.blocks" | sed -n 3p)
[ -n "${PICK_START:-}" ] || give_up "fewer than three grey blocks to choose from"
PICK_X=$(( (PICK_START + PICK_END) / 2 ))
# Away from the playhead that the click puts at PICK_X, and from the edges.
INNER_X=$(( PICK_START + 3 )); INNER_W=$(( PICK_X - PICK_START - 6 ))
echo "clicking the block at x $PICK_START..$PICK_END"
xdotool mousemove --window "$WID" "$PICK_X" $(( BAND_TOP + 20 )) click 1
picked_red() {
    shot selected || return 1
    above "$(share_in selected "$INNER_X" "$ROW" "$INNER_W" 10 red)" 0.9
}
check "the clicked block turns red" wait_for 30 picked_red
blocks_in selected > "$WORK/selected.blocks"
check "it is the only red block" test "$(grep -c ' red$' "$WORK/selected.blocks")" -eq 1

# --- Delete takes it away -----------------------------------------------------
xdotool key Delete
deleted() {
    shot deleted || return 1
    above "$(share_in deleted "$INNER_X" "$ROW" "$INNER_W" 10 field)" 0.9
}
check "Delete leaves an empty gap where the block was" wait_for 30 deleted
blocks_in deleted > "$WORK/deleted.blocks"
echo "deleted: $(tr '\n' ';' < "$WORK/deleted.blocks")"
# The other blocks are where they were (give or take a pixel at an edge,
# which the selection's colour smooths differently), and the selection has
# moved on to the block after the gap.
after_delete() {
    python3 - "$WORK/selected.blocks" "$WORK/deleted.blocks" "$PICK_X" <<'PY'
import sys
read = lambda f: [(int(a), int(b), colour) for a, b, colour in (line.split() for line in open(f))]
picked = int(sys.argv[3])
before = [b for b in read(sys.argv[1]) if not b[0] <= picked < b[1]]
after = read(sys.argv[2])
same = len(before) == len(after) and all(abs(a[0] - b[0]) <= 2 and abs(a[1] - b[1]) <= 2
                                         for a, b in zip(before, after))
following = [b for b in after if b[0] > picked]
print("kept in place" if same else "moved or lost", "/ next:", following[0] if following else None)
sys.exit(0 if same and following and following[0][2] == "red" else 1)
PY
}
check "one block fewer, the others in place, the next one selected" after_delete

# --- the user closes the app ----------------------------------------------------
check "the app quits cleanly" quit_app

echo "screenshots: $SHOTS"
finish "window story"
