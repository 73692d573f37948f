#!/usr/bin/env bash
# Chord shapes from the command line: `--shape` look-ups, and on a rendered
# song with a slash chord and sevenths (C/E Fmaj7 Am7 G7, one bar each at
# 100 BPM, twice), the simplified reading in the outputs that name chords and
# the chart's diagrams read back with pdftotext; reruns rewrite exactly the
# outputs whose options changed. Needs no display, no audio device.
set -uo pipefail

APP="$1"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/../app/script_lib.sh"

# --- one chord's shape ---------------------------------------------------------
shape_is() {  # shape_is EXPECTED ARGS...: prints EXPECTED, nothing on stderr, exit 0
    local want="$1"; shift
    local got status
    got="$(env -u DISPLAY "$APP" "$@" 2> "$WORK/shape.err")"
    status=$?
    [ "$status" -eq 0 ] && [ "$got" = "$want" ] && [ ! -s "$WORK/shape.err" ] && return 0
    echo "  $* gave '$got' (status $status) $(cat "$WORK/shape.err")"
    return 1
}
check "--shape C is x32010" shape_is x32010 --shape C
check "--shape D is xx0232" shape_is xx0232 --shape D
check "--shape C --instrument ukulele is 0003" shape_is 0003 --shape C --instrument ukulele
check "--shape C --instrument piano is C4 E4 G4" shape_is "C4 E4 G4" --shape C --instrument piano
check "--shape C --capo 3 is the A shape x02220" shape_is x02220 --shape C --capo 3
check "the capo never moves a piano" shape_is "C4 E4 G4" --instrument piano --capo 3 --shape C
# Frets above 9 take two digits in parentheses, one entry per string.
high="$(env -u DISPLAY "$APP" --shape C#sus4 2>&1)"
echo "C#sus4: $high"
check "a fret above 9 is written (1x), one entry per string" python3 -c "
import re, sys
entries = re.findall(r'\(\d\d\)|[0-9x]', sys.argv[1])
sys.exit(0 if ''.join(entries) == sys.argv[1] and len(entries) == 6 and re.search(r'\(1\d\)', sys.argv[1]) else 1)" "$high"

refused() {  # refused STATUS MESSAGE ARGS...: that status, the message on stderr, nothing on stdout
    local want="$1" message="$2"; shift 2
    env -u DISPLAY "$APP" "$@" > "$WORK/refused.out" 2> "$WORK/refused.err"
    local status=$?
    [ "$status" -eq "$want" ] && grep -qF -- "$message" "$WORK/refused.err" && [ ! -s "$WORK/refused.out" ] && return 0
    echo "  $* gave status $status: $(cat "$WORK/refused.out" "$WORK/refused.err")"
    return 1
}
check "an unreadable chord is refused with a message" refused 2 "无法识别的和弦：Hm" --shape Hm
check "N is refused with a message" refused 2 "“N”表示无和弦，没有指型" --shape N
check "--instrument without --shape is a usage error" refused 2 "--instrument 只用于 --shape" --instrument piano
check "--shape with a file is a usage error" refused 2 "不能与文件或目录同用" --shape C song.wav
check "--shape with an analysis flag is a usage error" refused 2 "不能与 --lab 同用" --shape C --lab

# --- a song with a slash chord and sevenths --------------------------------------
declare -A CHORD=(
    [CE]="82.41 164.81 261.63 329.63 392.00"
    [Fmaj7]="87.31 174.61 220.00 261.63 329.63"
    [Am7]="110.00 220.00 261.63 329.63 392.00"
    [G7]="98.00 196.00 246.94 293.66 349.23"
)
sox -n -r 44100 -c 1 "$WORK/kick.wav" synth 0.03 sine 80 fade q 0 0.03 0.028 gain -n -1 pad 0 0.57 2> /dev/null
BEATS=()
n=0
for round in 1 2; do
    for name in CE Fmaj7 Am7 G7; do
        f=(${CHORD[$name]})
        sox -n -r 44100 -c 1 "$WORK/chord.wav" synth 0.6 pluck "${f[0]}" pluck "${f[1]}" pluck "${f[2]}" pluck "${f[3]}" \
            pluck "${f[4]}" remix - gain -n -3 2> /dev/null
        for beat in 1 2 3 4; do
            out="$WORK/beat-$(printf %03d $n).wav"
            sox -m "$WORK/chord.wav" "$WORK/kick.wav" "$out" 2> /dev/null
            BEATS+=("$out")
            n=$((n + 1))
        done
    done
done
mkdir -p "$WORK/song"
sox "${BEATS[@]}" "$WORK/song/song.wav"
S="$WORK/song/song"

labels() {  # the chord labels of an analysis file in order, N dropped, repeats joined
    xmllint --xpath '//CHORD/@label' "$1" 2>/dev/null | sed 's/ label="\([^"]*\)"/\1\n/g' | grep -v -e '^N$' -e '^$' | uniq | tr '\n' ' ' | sed 's/ $//'
}
lab_labels() { awk '$3 != "N" { print $3 }' "$1" | uniq | tr '\n' ' ' | sed 's/ $//'; }
cho_chords() { grep -o '\[[^]]*\]' "$1" | grep -v '/1\]' | tr -d '[]' | uniq | tr '\n' ' ' | sed 's/ $//'; }
json_labels() { python3 -c "import json,sys; print(' '.join(s['label'] for s in json.load(open(sys.argv[1]))['spans'] if s['label'] != 'N'))" "$1" | tr ' ' '\n' | uniq | tr '\n' ' ' | sed 's/ $//'; }
identity() { stat -c '%i %.9Y' "$1"; }   # a rewrite renames a new file into place

run_song() {  # run_song ARGS...: the command on the song, its output kept
    env -u DISPLAY "$APP" --analyse "$S.wav" "$@" > "$WORK/run.out" 2>&1
    local status=$?
    cat "$WORK/run.out"
    return $status
}

run_song --lab --chordpro --json --midi --pdf --diagrams guitar --simplify
check "--simplify with --diagrams exits 0" test $? -eq 0
full="$(labels "$S.vchord")"
echo "analysis: $full"
check "the analysis file keeps the full chords" test "$full" = "C/E Fmaj7 Am7 G7 C/E Fmaj7 Am7 G7"
echo "lab: $(lab_labels "$S.lab")"
check "the .lab reads them simplified" test "$(lab_labels "$S.lab")" = "C:maj F:maj A:min G:7 C:maj F:maj A:min G:7"
echo "cho: $(cho_chords "$S.cho")"
check "so does the ChordPro file" test "$(cho_chords "$S.cho")" = "C F Am G7 C F Am G7"
echo "json: $(json_labels "$S.json")"
check "and the JSON" test "$(json_labels "$S.json")" = "C F Am G7 C F Am G7"
midi_markers() {
    /usr/bin/python3 -c "import mido, sys; print(' '.join(m.text for m in mido.MidiFile(sys.argv[1]).tracks[0] if m.type == 'marker' and m.text != 'N'))" "$1"
}
echo "midi: $(midi_markers "$S.mid")"
check "and the MIDI file's markers" test "$(midi_markers "$S.mid")" = "C F Am G7 C F Am G7"

pdftotext -layout -enc UTF-8 "$S.pdf" "$WORK/chart.txt"
in_order() {  # in_order FILE WORD...: the words appear in this order, spaces ignored
    local file="$1"; shift
    python3 - "$file" "$@" <<'PY'
import sys
text = open(sys.argv[1], encoding="utf-8").read().replace(" ", "")
at = 0
for word in sys.argv[2:]:
    found = text.find(word.replace(" ", ""), at)
    if found < 0:
        print("  missing in order:", word)
        sys.exit(1)
    at = found + len(word)
PY
}
check "the chart opens with one simplified diagram per chord, before the table" \
    in_order "$WORK/chart.txt" "VORLA / CHORD CHART" C F Am G7 "起止时间" C F Am G7 C F Am G7
check "...and names no full chord" bash -c "! grep -q -e 'Fmaj7' -e 'Am7' -e 'C/E' '$WORK/chart.txt'"
check "the records say what the outputs were made with" \
    test "$(xmllint --xpath 'string(//OUTPUT[@extension=".pdf"]/@options)' "$S.vchord")" = "transpose=0 capo=0 simplify diagrams=guitar"

# The same options again: nothing is rewritten.
declare -A BEFORE
for ext in vchord lab cho json pdf; do BEFORE[$ext]="$(identity "$S.$ext")"; done
run_song --lab --chordpro --json --midi --pdf --diagrams guitar --simplify
check "a rerun with the same options exits 0" test $? -eq 0
for ext in vchord lab cho json pdf; do
    check "...and leaves $ext as it was" test "$(identity "$S.$ext")" = "${BEFORE[$ext]}"
done

# Other diagrams: the chart alone is rewritten (and the records with it).
run_song --lab --chordpro --json --pdf --diagrams piano --simplify
check "a rerun with piano diagrams exits 0" test $? -eq 0
check "...rewrites the chart" test "$(identity "$S.pdf")" != "${BEFORE[pdf]}"
check "...and the analysis file's records" test "$(identity "$S.vchord")" != "${BEFORE[vchord]}"
for ext in lab cho json; do
    check "...but not the $ext" test "$(identity "$S.$ext")" = "${BEFORE[$ext]}"
done
pdftotext -layout -enc UTF-8 "$S.pdf" "$WORK/piano.txt"
check "...whose diagrams are still before the table" in_order "$WORK/piano.txt" C F Am G7 "起止时间"

# Without --simplify and --diagrams: every output with chord names is rewritten in full.
for ext in vchord lab cho json pdf; do BEFORE[$ext]="$(identity "$S.$ext")"; done
run_song --lab --chordpro --json --pdf
check "a rerun without them exits 0" test $? -eq 0
for ext in lab cho json pdf; do
    check "...rewrites the $ext" test "$(identity "$S.$ext")" != "${BEFORE[$ext]}"
done
check "the .lab now has the full chords" test "$(lab_labels "$S.lab")" = "C:maj/3 F:maj7 A:min7 G:7 C:maj/3 F:maj7 A:min7 G:7"
check "...and the ChordPro file" test "$(cho_chords "$S.cho")" = "C/E Fmaj7 Am7 G7 C/E Fmaj7 Am7 G7"
pdftotext -layout -enc UTF-8 "$S.pdf" "$WORK/plain.txt"
first_before() {  # first_before FILE A B: A's first appearance comes before B's
    python3 -c "import sys; t = open(sys.argv[1], encoding='utf-8').read(); a, b = t.find(sys.argv[2]), t.find(sys.argv[3]); sys.exit(0 if 0 <= a < b else 1)" "$@"
}
check "the chart has no diagrams: the table follows the header" first_before "$WORK/plain.txt" "起止时间" "C/E"
check "the analysis file still has the full chords" test "$(labels "$S.vchord")" = "C/E Fmaj7 Am7 G7 C/E Fmaj7 Am7 G7"

# Made without these options, the records carry the very words of records
# written before the options existed; an analysis file of either kind
# therefore asks for nothing to be redone.
check "a record without the options has the earlier words" \
    test "$(xmllint --xpath 'string(//OUTPUT[@extension=".pdf"]/@options)' "$S.vchord")" = "transpose=0 capo=0"
for ext in vchord lab cho json pdf; do BEFORE[$ext]="$(identity "$S.$ext")"; done
run_song --lab --chordpro --json --pdf
check "a rerun as before exits 0" test $? -eq 0
for ext in vchord lab cho json pdf; do
    check "...and rewrites nothing ($ext)" test "$(identity "$S.$ext")" = "${BEFORE[$ext]}"
done

finish cli_shapes
