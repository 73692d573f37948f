#!/usr/bin/env bash
# `vorla-chord --verify FOLDER` as CI and a user run it: on the JACK dummy
# device it passes and leaves its report and three pictures; with no audio
# device it fails; a folder without the reference song fails but still gets
# every file; a broken reference analysis only drops the demo content; two
# runs at once both pass next to a running window, which keeps its role as
# the one instance that second launches hand their files to.
# Usage: self_verify.sh APP   (starts a display of its own: Xvfb)
set -uo pipefail

APP="$1"
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
source "$HERE/script_lib.sh"

need_display
fresh_home
# ALSA's default names a card that is not there, so only the JACK server
# this test starts can play (and, where it is not running, nothing can).
printf 'pcm.!default { type hw card 29 }\nctl.!default { type hw card 29 }\n' > "$HOME/.asoundrc"
start_jack vorla-verify
jack_settings

REF="$WORK/reference"
"$ROOT/scripts/make-reference.sh" "$REF" "$APP" > "$WORK/make-reference.out" 2>&1 \
    || give_up "scripts/make-reference.sh failed: $(cat "$WORK/make-reference.out")"

with_reference() {  # with_reference FOLDER: a folder holding the reference song and its analysis
    mkdir -p "$1" && cp "$REF/C-Am-F-G-reference.wav" "$REF/recognition.xml" "$1/"
}

verify() {  # verify FOLDER LOG: one verification run; its exit status
    timeout 60 "$APP" --verify "$1" > "$2" 2>&1
}

report_is() {  # report_is FOLDER PASS|FAIL: the report's lines, in order, in their form
    /usr/bin/python3 - "$1/desktop-verification.txt" "$2" <<'PY'
import re, sys
data = open(sys.argv[1], "rb").read()
text = data.decode("utf-8")                       # fails on anything but UTF-8
assert not text.startswith("\ufeff"), "byte-order mark"
assert text.endswith("\r\n"), "last line without CR LF"
lines = text[:-2].split("\r\n")
assert "\n" not in "".join(lines) and "\r" not in "".join(lines), "a line break other than CR LF"
forms = [
    re.escape(sys.argv[2]),
    r"Phase 1: position=\d+\.\d{3} viewStart=-?\d+\.\d{6} frames=\d+ callbacks=\d+",
    r"Phase 2: position=\d+\.\d{3} frames=\d+",
    r"Audio callback blocks: \d+",
    r"Playback \+ precise follow \+ A/B loop \+ display frames: \d+ / max animation work ms: \d+\.\d{3}",
]
assert len(lines) == len(forms), f"{len(lines)} lines: {lines}"
for line, form in zip(lines, forms):
    assert re.fullmatch(form, line), f"line {line!r} is not {form}"
PY
}

value() {  # value FOLDER LINE KEY: a number from the report
    sed -n "${2}p" "$1/desktop-verification.txt" | tr -d '\r' | grep -o "$3[=:] *[0-9.]*" | grep -o '[0-9.]*$'
}

size_is() {  # size_is PNG WIDTH HEIGHT: read back by ImageMagick
    [ "$(identify -format '%m %w %h' "$1" 2>/dev/null)" = "PNG $2 $3" ]
}

pictures_are_right() {  # pictures_are_right FOLDER
    size_is "$1/desktop-preview.png" 1400 1120 \
        && size_is "$1/lyrics-preview.png" 1400 1120 \
        && size_is "$1/resized-preview.png" 1400 1000
}

lyrics_lines_shown() {  # lyrics_lines_shown FOLDER: ink in the lower part of the lyrics box
    # The box lies at (375, 514, 597, 91) in a 1000 x 800 editor; the
    # picture is drawn at 1.4. Its lower half holds demo lines only when the
    # demo lyrics were put in (the empty box's hint takes its first lines).
    local field
    field="$(/usr/bin/python3 "$HERE/window_pixels.py" share "$1/lyrics-preview.png" 536 784 420 56 field)"
    /usr/bin/python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < 0.97 else 1)" "$field"
}


# --- on the JACK dummy device: PASS, the report and three pictures ----------
# A folder name with a space and Chinese characters, as users have them.
RUN="$WORK/自检 结果"
with_reference "$RUN"
cp "$SETTINGS" "$WORK/settings-before"
verify "$RUN" "$WORK/run.log"
status=$?
check "a run on the JACK dummy device exits 0" test "$status" -eq 0
check "its report says PASS, its lines in order and form (UTF-8, CR LF)" report_is "$RUN" PASS
check "sound arrived: at least 21 audio blocks by the first check" \
    test "$(value "$RUN" 2 callbacks)" -ge 21
check "the playhead moved on from 8 s and the practice loop held it in 8..10.05 s" \
    /usr/bin/python3 -c "import sys; p1, p2 = map(float, sys.argv[1:]); sys.exit(0 if p1 > 8.5 and 8 <= p2 < 10.05 else 1)" \
    "$(value "$RUN" 2 position)" "$(value "$RUN" 3 position)"
check "three pictures: 1400 x 1120, 1400 x 1120 and 1400 x 1000" pictures_are_right "$RUN"
check "the lyrics picture shows the demo lyrics" lyrics_lines_shown "$RUN"
check "the settings file is byte for byte what it was (no session, no window size, not rewritten)" \
    cmp -s "$WORK/settings-before" "$SETTINGS"
[ "$status" -eq 0 ] || { echo "--- report:"; cat "$RUN/desktop-verification.txt" 2>/dev/null; grep -v -i jack "$WORK/run.log" | tail; }

# A second run over the same folder replaces every file.
touch -d '2000-01-01' "$RUN"/*.png "$RUN/desktop-verification.txt"
verify "$RUN" "$WORK/rerun.log"
check "a second run into the same folder exits 0" test $? -eq 0
check "and replaced all four files" \
    test -z "$(find "$RUN" -maxdepth 1 \( -name '*.png' -o -name '*.txt' \) ! -newermt 2001-01-01)"

# --- "--verify" with no folder: a usage error, not a song named "--verify" ----
timeout 30 "$APP" --verify > "$WORK/lone.log" 2>&1
check "\"--verify\" alone exits 2" test $? -eq 2
check "and says it needs a folder" grep -q 'vorla-chord --verify FOLDER' "$WORK/lone.log"

# --- no reference song: FAIL, and still every file ---------------------------
MISSING="$WORK/no-song"
verify "$MISSING" "$WORK/missing.log"
check "a folder without the reference song (made by the run) exits 1" test $? -eq 1
check "its report says FAIL, its lines in order and form" report_is "$MISSING" FAIL
check "its three pictures are written all the same" pictures_are_right "$MISSING"

# --- a broken reference analysis: only the demo content is skipped ----------
# Text cut off inside an element, and well-formed XML that holds no song.
no_demo_lyrics() { ! lyrics_lines_shown "$1"; }
n=0
for broken in '<VORLA_CHORD_DOCUMENT duration="20.0"><CHORD start="0" end=' \
              '<?xml version="1.0"?><VORLA_CHORD_DOCUMENT title="no song here"/>'; do
    n=$((n + 1))
    BROKEN="$WORK/broken-analysis-$n"
    with_reference "$BROKEN"
    printf '%s' "$broken" > "$BROKEN/recognition.xml"
    verify "$BROKEN" "$WORK/broken-$n.log"
    check "recognition.xml '$broken' still lets the run pass" test $? -eq 0
    check "its report says PASS" report_is "$BROKEN" PASS
    check "its pictures are written" pictures_are_right "$BROKEN"
    check "its lyrics picture has no demo lyrics" no_demo_lyrics "$BROKEN"
done

# --- two runs at once, next to a running window -----------------------------
# The first run starts before the window (the window must not hand its start
# over to it), the second after (it must not go to the window).
ONE="$WORK/at-once-1"; TWO="$WORK/at-once-2"
with_reference "$ONE"; with_reference "$TWO"
verify "$ONE" "$WORK/one.log" & first=$!
# The window starts once the first run is under way: playing on the JACK
# server (or, on a quick machine, done already).
under_way() { jack_lsp -s "$JACK_DEFAULT_SERVER" 2> /dev/null | grep -q '^VORLA Chord:' || ! kill -0 "$first" 2> /dev/null; }
wait_for 60 under_way || echo "the first verification run did not reach the JACK server"
"$APP" > "$WORK/app.out" 2>&1 &
APP_PID=$!
[ -n "$(main_window)" ] || give_up "the normal app did not come up beside a verification run"
verify "$TWO" "$WORK/two.log" & second=$!
wait "$first"; one=$?
wait "$second"; two=$?
check "two runs at once both exit 0 while the app runs" test "$one" -eq 0 -a "$two" -eq 0
check "the first one's report says PASS" report_is "$ONE" PASS
check "the second one's report says PASS" report_is "$TWO" PASS
check "the first one left its three pictures" pictures_are_right "$ONE"
check "the second one left its three pictures" pictures_are_right "$TWO"
check "the running app is still there" kill -0 "$APP_PID"

# The running window is still the one instance: a second launch hands it a song.
timeout 60 "$APP" "$REF/C-Am-F-G-reference.wav" > "$WORK/second.out" 2>&1
check "a second normal launch hands its file over and ends" test $? -eq 0
handed_over() { session_xml 2>/dev/null | grep -q "C-Am-F-G-reference.wav"; }
check "the running window opened the handed-over song and saved it by itself" wait_for 30 handed_over
quit_app || give_up "the app did not quit cleanly on SIGTERM"
check "the running window opened the handed-over song" handed_over

# --- no audio device: FAIL and exit status 1 --------------------------------
# The settings still name JACK, but no server of that name runs and ALSA has
# no card: nothing plays.
DEAF="$WORK/no-device"
with_reference "$DEAF"
JACK_DEFAULT_SERVER="vorla-nobody-$$" verify "$DEAF" "$WORK/deaf.log"
check "a run with no audio device exits 1" test $? -eq 1
check "its report says FAIL, its lines in order and form" report_is "$DEAF" FAIL
check "it counted fewer than 21 audio blocks" test "$(value "$DEAF" 4 'blocks')" -lt 21
check "its pictures are written" pictures_are_right "$DEAF"

# --- a device that does not keep time: FAIL ---------------------------------
# ALSA's null device takes every block at once: the song runs to its end in
# a moment, so no practice loop can be playing at the second check.
RACE="$WORK/racing-device"
with_reference "$RACE"
printf 'pcm.!default { type null }\n' > "$HOME/.asoundrc"
rm -f "$SETTINGS"
JACK_DEFAULT_SERVER="vorla-nobody-$$" verify "$RACE" "$WORK/race.log"
check "a run on a device that does not keep time exits 1" test $? -eq 1
check "its report says FAIL" report_is "$RACE" FAIL

# --- what a user sees in the terminal ----------------------------------------
# No lines from the JACK library about servers that are not running, nor
# anything else: every run above kept quiet.
check "the runs printed nothing" \
    test -z "$(cat "$WORK/run.log" "$WORK/missing.log" "$WORK/one.log" "$WORK/two.log" "$WORK/deaf.log" "$WORK/race.log")"

finish "self verification"
