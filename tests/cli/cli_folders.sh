#!/usr/bin/env bash
# The command line on a folder tree of rendered songs: mirrored outputs, a
# same-name pair refused by name, damaged and non-audio files reported with
# the system's and the app's words, --jobs 2 against --jobs 1 byte for byte,
# the skip rule, --force and changed options, progress with and without a
# terminal, usage errors, output that cannot be written (all of a song's
# outputs or none), names that are not UTF-8, links and .aifc in a folder,
# and every output read back by an independent reader (mir_eval for .lab at
# sounding pitch, python for JSON against the .vchord, an expected ChordPro
# file). Needs no display and no audio device.
set -uo pipefail
APP="$1"
MAN="$2"       # the built manual page
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/../app/script_lib.sh"
unset DISPLAY

# C Am F G twice, a bar each at 100 BPM (2.4 s), plucked on every beat with a kick.
render_song() {  # render_song FILE [GAIN]
    local out="$1" gain="${2:--3}" name parts=()
    declare -A chord=(
        [C]="130.81 261.63 329.63 392.00"
        [Am]="110.00 220.00 261.63 329.63"
        [F]="87.31 174.61 220.00 261.63"
        [G]="98.00 196.00 246.94 293.66"
    )
    sox -n -r 44100 -c 1 "$WORK/kick.wav" synth 0.03 sine 80 fade q 0 0.03 0.028 gain -n -1 pad 0 0.57 2> /dev/null
    for name in C Am F G; do
        local f=(${chord[$name]})
        sox -n -r 44100 -c 1 "$WORK/c.wav" synth 0.6 pluck "${f[0]}" pluck "${f[1]}" pluck "${f[2]}" pluck "${f[3]}" \
            remix - gain -n "$gain" 2> /dev/null
        sox -m "$WORK/c.wav" "$WORK/kick.wav" "$WORK/beat.wav" 2> /dev/null
        sox "$WORK/beat.wav" "$WORK/beat.wav" "$WORK/beat.wav" "$WORK/beat.wav" "$WORK/bar-$name.wav"
    done
    for name in C Am F G C Am F G; do parts+=("$WORK/bar-$name.wav"); done
    sox "${parts[@]}" "$out"
}

run() {  # run NAME ARGS...: the command with stdout, stderr and status kept apart
    local name="$1"; shift
    "$APP" "$@" > "$WORK/$name.out" 2> "$WORK/$name.err"
    echo $? > "$WORK/$name.status"
}
status() { cat "$WORK/$1.status"; }
has_control() { LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$1"; }

# --- the tree --------------------------------------------------------------
LIB="$WORK/lib"
mkdir -p "$LIB/one" "$LIB/two" "$LIB/deep/er"
render_song "$LIB/one/song.wav"
render_song "$LIB/two/song.wav" -9
ffmpeg -loglevel error -y -i "$LIB/one/song.wav" -c:a libmp3lame -b:a 192k "$LIB/two/song.mp3"
ffmpeg -loglevel error -y -i "$LIB/one/song.wav" -c:a flac "$LIB/deep/er/tune.flac"
printf '[ti:Test Song]\n[ar:VORLA]\n[00:03.30]beautiful evening\n[00:05.70]something wonderful again\n[00:15.30]falling forever\nno time here\n' \
    > "$LIB/one/song.lrc"
# A WAV header promising stereo at 0 Hz: damage, not a song.
{ printf 'RIFF\x24\x10\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x04\x00\x10\x00data\x00\x10\x00\x00';
  head -c 4096 /dev/urandom; } > "$LIB/broken.wav"
echo "these are my notes, not a song" > "$LIB/notes.wav"
echo "ignored: not an audio name" > "$LIB/readme.txt"
touch "$LIB/.hidden.wav"

OUTS=(vchord mid pdf lab cho json)
ALL=(--midi --pdf --lab --chordpro --json --beats)

# --- the tree with two jobs, stderr not a terminal ---------------------------
# The chart's PDF records when it was written unless told a fixed time.
export SOURCE_DATE_EPOCH=1700000000
run tree2 --analyse "$LIB" --out "$WORK/out2" "${ALL[@]}" --jobs 2
cat "$WORK/tree2.err"
check "a damaged file makes the run exit 1 (got $(status tree2))" test "$(status tree2)" -eq 1
for f in one/song deep/er/tune two/song; do
    for e in "${OUTS[@]}"; do
        check "out2/$f.$e written, mirroring the tree" test -s "$WORK/out2/$f.$e"
    done
    # Empty when the song has no beat grid, so only there.
    check "out2/$f.beats written, mirroring the tree" test -f "$WORK/out2/$f.beats"
done
# Byte order: two/song.mp3 comes before two/song.wav and keeps the outputs.
check "the second of song.mp3 / song.wav is refused, naming the first" \
    grep -q "two/song.wav.*与 $LIB/two/song.mp3 的输出同名" "$WORK/tree2.err"
check "...and the outputs are the first one's" \
    test "$(xmllint --xpath 'string(/VORLA_CHORD_DOCUMENT/@source)' "$WORK/out2/two/song.vchord")" = "$LIB/two/song.mp3"
check "the damaged file is named as damaged, with the app's message" \
    grep -q "broken.wav：音频数据已损坏.*无法读取音频。支持 WAV" "$WORK/tree2.err"
check "the text file named .wav is named as not audio" grep -q "notes.wav：不是本工具能读取的音频格式" "$WORK/tree2.err"
check "nothing is written for them" test -z "$(ls "$WORK/out2" | grep -e broken -e notes)"
check "hidden files and other names are not inputs" test -z "$(grep -e hidden -e readme "$WORK/tree2.err")"
check "one plain line per file on stderr, no control characters" \
    bash -c "[ \$(grep -c '^\[[0-9]/6\] ' '$WORK/tree2.err') -eq 6 ] && ! LC_ALL=C grep -q \$'[\x01-\x08\x0b-\x1f\x7f]' '$WORK/tree2.err'"
check "the summary counts analysed, failed and skipped, audio time and speed" \
    grep -q "共 6 个文件：分析 3 个，失败 3 个，跳过 0 个；音频共 0:58，用时 .* 秒，速度为实时的 .* 倍" "$WORK/tree2.err"
check "one result line per analysed file on stdout" test "$(wc -l < "$WORK/tree2.out")" -eq 3

# --- --jobs 1 gives the same bytes ------------------------------------------
run tree1 --analyse "$LIB" --out "$WORK/out1" "${ALL[@]}" --jobs 1
check "--jobs 1 exits as --jobs 2 did" test "$(status tree1)" -eq 1
check "stdout is the same, in the order of the inputs" cmp -s "$WORK/tree1.out" "$WORK/tree2.out"
same=0; differ=0
while IFS= read -r f; do
    if cmp -s "$WORK/out1/$f" "$WORK/out2/$f"; then same=$((same+1)); else differ=$((differ+1)); echo "differs: $f"; fi
done < <(cd "$WORK/out2" && find . -type f | sort)
check "every output of --jobs 2 equals --jobs 1 byte for byte, PDFs too ($same same, $differ differ)" test "$same" -eq 21 -a "$differ" -eq 0
unset SOURCE_DATE_EPOCH

# --- the outputs, read back ----------------------------------------------------
/usr/bin/python3 - "$WORK/out2/one/song.lab" <<'PY'
import sys, mir_eval
ref_labels = ["C:maj", "A:min", "F:maj", "G:maj"] * 2
ref_intervals = [[2.4 * i, 2.4 * (i + 1)] for i in range(8)]
import numpy as np
est_intervals, est_labels = mir_eval.io.load_labeled_intervals(sys.argv[1])
est_intervals, est_labels = mir_eval.util.adjust_intervals(est_intervals, est_labels, 0.0, 19.2, "N", "N")
scores = mir_eval.chord.evaluate(np.array(ref_intervals), ref_labels, est_intervals, est_labels)
print("mir_eval:", {k: round(v, 3) for k, v in scores.items() if k in ("root", "majmin", "mirex")})
sys.exit(0 if scores["majmin"] >= 0.95 and scores["root"] >= 0.95 else 1)
PY
check "the .lab scores at least 0.95 (majmin, root) with mir_eval against the rendered chords" test $? -eq 0

check "the ChordPro file is the expected one (lyrics from song.lrc)" diff "$HERE/expected.cho" "$WORK/out2/one/song.cho"

/usr/bin/python3 - "$WORK/out2/one/song.json" "$WORK/out2/one/song.vchord" <<'PY'
import sys, json, xml.etree.ElementTree as ET
j = json.load(open(sys.argv[1], encoding="utf-8"))
root = ET.parse(sys.argv[2]).getroot()
a = root.attrib
ok = True
def same(what, x, y):
    global ok
    if x != y:
        print("json/vchord differ:", what, x, y); ok = False
same("duration", j["duration"], float(a["duration"]))
same("detectedBpm", j["detectedBpm"], float(a["detectedBpm"]))
same("tempoStable", j["tempoStable"], a["tempoStable"] == "1")
same("file", j["file"], a["source"])
same("title", j["title"], a["title"])
chords = root.findall("CHORD")
same("span count", len(j["spans"]), len(chords))
for s, c in zip(j["spans"], chords):
    same("start", s["start"], float(c.get("start")))
    same("end", s["end"], float(c.get("end")))
    same("label", s["label"], c.get("label"))
    same("review", s["review"], c.get("review") == "1")
same("key", j["key"], "C")
print("json: %d spans, key %s, %.2f BPM" % (len(j["spans"]), j["key"], j["detectedBpm"]))
sys.exit(0 if ok else 1)
PY
check "the JSON reads back to the .vchord's values" test $? -eq 0

# The beats as mir_eval reads them: the JSON's beats and places, to the
# millisecond; the .vchord's tempo map is the same grid.
/usr/bin/python3 - "$WORK/out2/one/song.beats" "$WORK/out2/one/song.json" "$WORK/out2/one/song.vchord" <<'PY'
import sys, json, mir_eval, xml.etree.ElementTree as ET
lines = [l for l in open(sys.argv[1], encoding="utf-8").read().split("\n") if l]
placed = all("\t" in l for l in lines)
if lines and placed:
    times, labels = mir_eval.io.load_labeled_events(sys.argv[1])
elif lines:
    times, labels = mir_eval.io.load_events(sys.argv[1]), []
else:
    times, labels = [], []
j = json.load(open(sys.argv[2], encoding="utf-8"))
root = ET.parse(sys.argv[3]).getroot()
grid = [float(t.get("time")) for t in root.findall("TEMPO")] if root.get("captured") != "1" else []
if len(grid) < 2:
    grid = []
ok = len(times) == len(j["beats"]) == len(grid)
ok = ok and all(abs(t - b["time"]) <= 0.0005 and abs(t - g) <= 0.0005 for t, b, g in zip(times, j["beats"], grid))
ok = ok and (not placed or [str(b["beat"]) for b in j["beats"]] == list(labels))
ok = ok and (j["meter"] is None) == (not any(b["beat"] == 1 for b in j["beats"]))
print("beats: %d, meter %s" % (len(times), j["meter"]))
sys.exit(0 if ok else 1)
PY
check "the .beats reads back with mir_eval to the JSON's and the .vchord's beats" test $? -eq 0
check "the PDF is the chart, with the lyrics" bash -c "pdftotext '$WORK/out2/one/song.pdf' - | grep -q 'beautiful evening'"
check "the MIDI file reads back" /usr/bin/python3 -c "import mido,sys; m=mido.MidiFile('$WORK/out2/one/song.mid'); sys.exit(0 if [x.text for x in m.tracks[0] if x.type=='marker'][:4] in (['C','Am','F','G'],) else 1)"

# --transpose and --capo reach the chord names as the chart shows them; the
# .lab stays at sounding pitch (transposition applies, a capo does not), so
# mir_eval scores it against the chords that sound.
score_lab() {  # score_lab LAB "four Harte labels of a bar each, twice over"
    /usr/bin/python3 - "$1" "$2" <<'PY'
import sys, numpy as np, mir_eval
ref_labels = sys.argv[2].split() * 2
ref_intervals = np.array([[2.4 * i, 2.4 * (i + 1)] for i in range(8)])
est_intervals, est_labels = mir_eval.io.load_labeled_intervals(sys.argv[1])
est_intervals, est_labels = mir_eval.util.adjust_intervals(est_intervals, est_labels, 0.0, 19.2, "N", "N")
scores = mir_eval.chord.evaluate(ref_intervals, ref_labels, est_intervals, est_labels)
print("mir_eval %s: majmin %.3f root %.3f" % (sys.argv[1].split("/")[-2], scores["majmin"], scores["root"]))
sys.exit(0 if scores["majmin"] >= 0.95 and scores["root"] >= 0.95 else 1)
PY
}
while IFS='|' read -r name flags sounding; do
    run "$name" --analyse "$LIB/one/song.wav" --out "$WORK/$name" --lab --json $flags
    check ".lab with '$flags' scores at sounding pitch ($sounding)" score_lab "$WORK/$name/song.lab" "$sounding"
done <<'TABLE'
capo2|--capo=2|C:maj A:min F:maj G:maj
up2capo2|--transpose=2 --capo=2|D:maj B:min G:maj A:maj
down3capo5|--transpose=-3 --capo=5|A:maj F#:min D:maj E:maj
TABLE
check "--transpose 2 --capo 2: the JSON shows the capo shapes, as the chart does" \
    /usr/bin/python3 -c "import json,sys; j=json.load(open('$WORK/up2capo2/song.json')); sys.exit(0 if [s['label'] for s in j['spans'] if s['label']!='N'][:4]==['C','Am','F','G'] else 1)"
run shift2 --analyse "$LIB/one/song.wav" --out "$WORK/shift2" --lab --midi --transpose 2
check "--transpose 2: D Bm G A in the .lab" \
    bash -c "cut -d' ' -f3 '$WORK/shift2/song.lab' | grep -v '^N$' | uniq | head -4 | tr '\n' ' ' | grep -qx 'D:maj B:min G:maj A:maj '"
check "--transpose 2: the MIDI markers are D Bm G A" /usr/bin/python3 -c "import mido,sys; m=mido.MidiFile('$WORK/shift2/song.mid'); sys.exit(0 if [x.text for x in m.tracks[0] if x.type=='marker'][:4]==['D','Bm','G','A'] else 1)"

# --- file modes ------------------------------------------------------------------
# Outputs a user made private (or shared with a group) keep their modes when
# written again; new outputs get what the umask gives, as any program's do.
M="$WORK/modes"
run m1 --analyse "$LIB/one/song.wav" --out "$M" "${ALL[@]}"
for e in "${OUTS[@]}" beats; do chmod 600 "$M/song.$e"; done
chmod 640 "$M/song.cho"
run m2 --analyse "$LIB/one/song.wav" --out "$M" "${ALL[@]}" --force
check "outputs written again keep their modes" \
    test "$(cd "$M" && stat -c '%n %a' song.* | tr '\n' ' ')" = "song.beats 600 song.cho 640 song.json 600 song.lab 600 song.mid 600 song.pdf 600 song.vchord 600 "
(umask 077; "$APP" --analyse "$LIB/one/song.wav" --out "$WORK/private" "${ALL[@]}" > /dev/null 2>&1)
check "new outputs under umask 077 are the user's alone" \
    test "$(cd "$WORK/private" && stat -c '%a' song.* | sort -u | tr '\n' ' ')" = "600 "

# --- the skip rule and --force --------------------------------------------------
S="$WORK/skip"
mkdir -p "$S" && cp "$LIB/one/song.wav" "$S/a.wav" && touch -d '-1 hour' "$S/a.wav"
run s1 --analyse "$S" --lab
stamp() { stat -c %Y.%y "$S/a.$1"; }
# Outputs made half an hour ago, after the song: up to date, and a rewrite
# would give them a time of its own, now, whatever the clock's resolution.
MADE="$(date -d '-30 minutes' '+%Y-%m-%d %H:%M:%S')"
touch -d "$MADE" "$S/a.vchord" "$S/a.lab"
before="$(stamp vchord)"; lab_before="$(stamp lab)"
run s2 --analyse "$S" --lab
check "a second run skips the song and says so" grep -q "^\[1/1\] 跳过 $S/a.wav" "$WORK/s2.err"
check "...leaving its outputs untouched" test "$(stamp vchord)" = "$before" -a "$(stamp lab)" = "$lab_before"
check "...and the summary counts it as skipped" grep -q "跳过 1 个" "$WORK/s2.err"
check "...with exit status 0" test "$(status s2)" -eq 0
rm "$S/a.lab"
run s3 --analyse "$S" --lab
check "a missing output is written again, the up-to-date one is kept" test -s "$S/a.lab" -a "$(stamp vchord)" = "$before"
touch "$S/a.wav"
run s4 --analyse "$S" --lab
check "a newer input is analysed again" test "$(stamp vchord)" != "$before"
touch -d "$MADE" "$S/a.vchord" "$S/a.lab"
before="$(stamp vchord)"
run s5 --analyse "$S" --lab --force
check "--force analyses an up-to-date song again" test "$(stamp vchord)" != "$before"
check "...and reports it done" grep -q "^\[1/1\] 完成 $S/a.wav" "$WORK/s5.err"

# --- the skip rule with changed options ------------------------------------------
# Each run: its options, what it reports, the outputs it rewrites and the ones
# it keeps. An output is rewritten when the options it depends on change (the
# .lab and MIDI do not depend on the capo); the analysis file, which records
# what every output was made with, whenever a record changes.
O="$WORK/opts"
mkdir -p "$O" && cp "$LIB/one/song.wav" "$O/a.wav" && touch -d '-1 hour' "$O/a.wav"
mtime() { [ -e "$O/a.$1" ] && stat -c %y "$O/a.$1" || echo none; }
while read -r name outcome rewritten kept flags; do
    declare -A before=()
    for e in vchord lab json mid; do before[$e]="$(mtime $e)"; done
    run "opt-$name" --analyse "$O" $flags
    check "options '$flags': $outcome" grep -q "^\[1/1\] $outcome $O/a.wav" "$WORK/opt-$name.err"
    for e in ${rewritten//,/ }; do
        [ "$e" = - ] || check "...a.$e rewritten" test "$(mtime $e)" != "${before[$e]}" -a "$(mtime $e)" != none
    done
    for e in ${kept//,/ }; do
        [ "$e" = - ] || check "...a.$e kept" test "$(mtime $e)" = "${before[$e]}"
    done
done <<'TABLE'
base   完成 vchord,lab,json  -                  --lab --json
same   跳过 -                vchord,lab,json    --lab --json
up2    完成 vchord,lab,json  -                  --lab --json --transpose=2
again  跳过 -                vchord,lab,json    --lab --json --transpose=2
capo2  完成 vchord,json      lab                --lab --json --transpose=2 --capo=2
capo5  完成 vchord           lab,json           --lab --transpose=2 --capo=5
midi   完成 vchord,mid       lab,json           --midi --transpose=2 --capo=5
json5  完成 vchord,json      lab,mid            --lab --json --midi --transpose=2 --capo=5
stays  跳过 -                vchord,lab,json,mid --lab --json --midi --transpose=2 --capo=5
TABLE
check "...the outputs hold the last options: .lab at sounding pitch D, JSON with capo 5, MIDI D" \
    /usr/bin/python3 -c "
import json, mido, sys
lab = [l.split()[2] for l in open('$O/a.lab') if l.split()[2] != 'N']
j = json.load(open('$O/a.json'))
m = [x.text for x in mido.MidiFile('$O/a.mid').tracks[0] if x.type == 'marker']
sys.exit(0 if lab[0] == 'D:maj' and j['capo'] == 5 and j['transpose'] == 2 and m[0] == 'D' else 1)"

# --- names that are not UTF-8 ---------------------------------------------------
# A Windows zip's GBK names, one in a GBK folder, a Latin-1 name, a newline in
# a name and a plain one: every file analysed, every output named with the
# input's bytes, every name on the terminal escaped, one result line each.
G="$WORK/gbk"
/usr/bin/python3 - "$G" "$LIB/one/song.wav" <<'PY'
import os, shutil, sys
root = os.fsencode(sys.argv[1])
for name in ["歌曲一.wav".encode("gbk"), "歌曲二.w.wav".encode("gbk"), "歌单".encode("gbk") + b"/" + "晴天.wav".encode("gbk"),
             "café.wav".encode("latin-1"), b"line\nbreak.wav", b"plain.wav"]:
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    shutil.copyfile(sys.argv[2], path)
PY
run gbk --analyse "$G" --out "$WORK/gbk-out" --lab --jobs 2
cat "$WORK/gbk.err"
check "every file of the folder is analysed (exit $(status gbk))" \
    bash -c "[ $(status gbk) -eq 0 ] && grep -q '共 6 个文件：分析 6 个，失败 0 个，跳过 0 个' '$WORK/gbk.err'"
check "one result line per file, the newline in a name escaped" test "$(wc -l < "$WORK/gbk.out")" -eq 6
/usr/bin/python3 - "$G" "$WORK/gbk-out" "$WORK/gbk.out" "$WORK/gbk.err" <<'PY'
import os, sys
src, out = os.fsencode(sys.argv[1]), os.fsencode(sys.argv[2])
ok = True
reference = open(os.path.join(out, b"plain.lab"), "rb").read()
for folder, _, files in os.walk(src):
    for f in files:
        stem = f.rsplit(b".", 1)[0]
        where = os.path.join(out, os.path.relpath(folder, src))
        for ext in (b".vchord", b".lab"):
            if not os.path.exists(os.path.join(where, stem + ext)):
                print("missing output", os.path.join(where, stem + ext)); ok = False
        lab = os.path.join(where, stem + b".lab")
        if os.path.exists(lab) and open(lab, "rb").read() != reference:
            print("differs from the same song under a plain name:", lab); ok = False
made = sorted(os.path.relpath(os.path.join(d, f), out) for d, _, fs in os.walk(out) for f in fs)
if len(made) != 12:
    print("outputs:", made); ok = False
for stream in sys.argv[3:]:
    text = open(stream, "rb").read()
    try:
        text.decode("utf-8")
    except UnicodeDecodeError as e:
        print("a byte that is not UTF-8 reached the terminal:", stream, e); ok = False
lines = open(sys.argv[3], encoding="utf-8").read().splitlines()
for shown in ("\\xB8\\xE8\\xC7\\xFA\\xD2\\xBB.wav", "caf\\xE9.wav", "line\\x0Abreak.wav", "\\xB8\\xE8\\xB5\\xA5/\\xC7\\xE7\\xCC\\xEC.wav"):
    if not any(shown in l for l in lines):
        print("no result line shows", shown); ok = False
sys.exit(0 if ok else 1)
PY
check "...outputs named byte for byte (GBK folder mirrored), terminal text valid UTF-8 with bytes escaped" test $? -eq 0
gbk_name="$(printf '\xb8\xe8\xc7\xfa\xd2\xbb')"
run gbkarg --analyse "$G/$gbk_name.wav" --out "$WORK/gbk-arg" --lab
check "a GBK name given as an argument: its outputs keep its bytes too" \
    test "$(status gbkarg)" -eq 0 -a -s "$WORK/gbk-arg/$gbk_name.lab" -a -s "$WORK/gbk-arg/$gbk_name.vchord"

# --- .aifc found, a link and its file analysed once --------------------------------
K="$WORK/links"
mkdir -p "$K"
sox "$LIB/one/song.wav" "$K/m.aifc"
cp "$LIB/one/song.wav" "$K/z-real.wav"
ln -s z-real.wav "$K/a-link.wav"
run links --analyse "$K" --lab
cat "$WORK/links.err"
check "a folder search finds the .aifc" test -s "$K/m.lab"
check "the link, first in order, is analysed under its name; the real file is not again" \
    test -s "$K/a-link.lab" -a ! -e "$K/z-real.lab"
check "...and is named as skipped, with the name it was analysed under" \
    grep -q "跳过 $K/z-real.wav（与 $K/a-link.wav 是同一个文件，只在该名下分析）" "$WORK/links.err"
check "...counted as skipped, exit 0" \
    bash -c "grep -q '共 3 个文件：分析 2 个，失败 0 个，跳过 1 个' '$WORK/links.err' && [ $(status links) -eq 0 ]"

# --- all of a song's outputs or none -------------------------------------------------
# A name one output cannot take (the .vchord's is 3 bytes longer than the
# .lab's), and a silent song that has no MIDI file, with older outputs beside
# it: nothing is written or replaced, and the message names the output that
# failed and the outputs not written.
P="$WORK/partial"
mkdir -p "$P"
long="$(printf 'x%.0s' $(seq 250))"
cp "$LIB/one/song.wav" "$P/$long.wav"
sox -n -r 44100 -c 1 "$P/silent.wav" trim 0 3
"$APP" --analyse "$P/silent.wav" --lab > /dev/null 2>&1
cp "$P/silent.vchord" "$WORK/silent.vchord.before"; cp "$P/silent.lab" "$WORK/silent.lab.before"
while IFS='|' read -r name file flags message; do
    run "partial-$name" --analyse "$P/${file//LONG/$long}" $flags
    check "$name: fails (exit $(status partial-$name)) naming the output and that none was written" \
        bash -c "[ $(status partial-$name) -eq 1 ] && grep -qF -- '$message' '$WORK/partial-$name.err'"
done <<'TABLE'
long|LONG.wav|--lab --json|.vchord：File name too long；本首的输出均未写入（
silent|silent.wav|--lab --midi --force|未写 MIDI 文件；本首的输出均未写入（silent.vchord、silent.mid、silent.lab）
TABLE
check "the long name: no .lab or .json beside it, no temporary file" \
    test -z "$(ls -A "$P" | grep -v -e '^silent\.' -e "^$long.wav\$")"
check "the silent song: its earlier outputs untouched, no MIDI file" \
    bash -c "cmp -s '$P/silent.vchord' '$WORK/silent.vchord.before' && cmp -s '$P/silent.lab' '$WORK/silent.lab.before' && [ ! -e '$P/silent.mid' ]"

# --- progress on a terminal -----------------------------------------------------
script -qec "'$APP' --analyse '$LIB/one' '$LIB/deep' --out '$WORK/tty' --jobs 1 > '$WORK/tty.stdout'" /dev/null > "$WORK/tty.log" 2>&1
check "on a terminal the progress line is redrawn in place (CR, erase to end of line)" \
    bash -c "grep -aq \$'\r\[0/2\] 0:00 已用，剩余时间估算中  song.wav\x1b\[K' '$WORK/tty.log' && grep -aq \$'\r\[1/2\] .* 剩余  tune.flac\x1b\[K' '$WORK/tty.log'"
check "...no per-file lines for files that worked, the summary at the end" \
    bash -c "! grep -aq '完成 ' '$WORK/tty.log' && grep -aq '共 2 个文件：分析 2 个' '$WORK/tty.log'"
check "...and the result lines on stdout" test "$(wc -l < "$WORK/tty.stdout")" -eq 2
check "without a terminal there is no control character at all" bash -c "! has_control() { :; }; ! LC_ALL=C grep -q \$'[\x01-\x08\x0b-\x1f\x7f]' '$WORK/s5.err'"

# --- quiet ---------------------------------------------------------------------
run q1 --analyse "$LIB/one/song.wav" --out "$WORK/q" --quiet
check "--quiet prints nothing when all is well" test ! -s "$WORK/q1.out" -a ! -s "$WORK/q1.err" -a "$(status q1)" -eq 0
run q2 --analyse "$LIB/broken.wav" "$LIB/one/song.wav" --out "$WORK/q" -q --force
check "--quiet prints the error only" test ! -s "$WORK/q2.out" -a "$(wc -l < "$WORK/q2.err")" -eq 1 -a "$(status q2)" -eq 1

# --- errors named as the system names them ---------------------------------------
run missing --analyse "$WORK/nothing-here.wav"
check "a missing file: the system's 'No such file or directory', exit 1" \
    bash -c "grep -q 'nothing-here.wav：No such file or directory' '$WORK/missing.err' && [ \$(cat '$WORK/missing.status') -eq 1 ]"
mkdir -p "$WORK/empty"
run empty --analyse "$WORK/empty"
check "a folder without audio says so, exit 1" bash -c "grep -q '目录中没有' '$WORK/empty.err' && [ \$(cat '$WORK/empty.status') -eq 1 ]"

"$APP" --analyse "$LIB/one/song.wav" --out "$WORK/full" --force > /dev/full 2> "$WORK/full.err"
fstatus=$?
check "stdout on a full device: an error naming the cause, exit 1 (got $fstatus)" \
    bash -c "[ $fstatus -eq 1 ] && grep -q '无法写入标准输出：No space left on device' '$WORK/full.err'"
check "...while the analysis file is still written" test -s "$WORK/full/song.vchord"
"$APP" --analyse "$LIB/one/song.wav" --out "$WORK/closed" --lab >&- 2> "$WORK/closed.err"
cstatus=$?
check "stdout closed: an error, exit 1 (got $cstatus)" \
    bash -c "[ $cstatus -eq 1 ] && grep -q '无法写入标准输出：Bad file descriptor' '$WORK/closed.err'"
check "...and nothing meant for stdout landed in an output" \
    bash -c "! grep -q -e '段需复核' -e 'BPM' '$WORK/closed/song.lab' '$WORK/closed/song.vchord'"

touch "$WORK/afile"
run notdir --analyse "$LIB/one/song.wav" --out "$WORK/afile/sub"
check "an output folder that cannot be made is an error, exit 1 (got $(status notdir))" \
    bash -c "grep -q '无法创建输出目录' '$WORK/notdir.err' && [ \$(cat '$WORK/notdir.status') -eq 1 ]"

# Permissions mean nothing to root: those checks run as an ordinary user.
AS=()
if [ "$(id -u)" -eq 0 ]; then AS=(setpriv --reuid=65534 --regid=65534 --clear-groups --); chmod 755 "$WORK"; fi
mkdir -p "$WORK/perm/in" "$WORK/perm/ro"
cp "$LIB/one/song.wav" "$WORK/perm/in/locked.wav"; cp "$LIB/one/song.wav" "$WORK/perm/in/open.wav"
chmod 000 "$WORK/perm/in/locked.wav"; chmod 555 "$WORK/perm/ro"; chmod 755 "$WORK/perm" "$WORK/perm/in"; chmod 644 "$WORK/perm/in/open.wav"
HOME="$WORK/perm" "${AS[@]}" "$APP" --analyse "$WORK/perm/in/locked.wav" "$WORK/perm/in/open.wav" --out "$WORK/perm/ro" \
    > "$WORK/perm.out" 2> "$WORK/perm.err"
pstatus=$?
cat "$WORK/perm.err"
check "an unreadable input: the system's 'Permission denied'" grep -q "locked.wav：Permission denied" "$WORK/perm.err"
check "an output that cannot be written: the file and the system's reason" \
    grep -q "open.wav：无法写入 $WORK/perm/ro/open.vchord：Permission denied" "$WORK/perm.err"
check "...exit 1 (got $pstatus)" test "$pstatus" -eq 1

# A full disk: a 24 KiB file system of our own (a mount namespace of its own,
# gone with the command) holds the small outputs but not the PDF, so none of
# the song's outputs is written.
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
    mkdir -p "$WORK/tiny"
    unshare -m sh -c "mount -t tmpfs -o size=24k tmpfs '$WORK/tiny' && '$APP' --analyse '$LIB/one/song.wav' --out '$WORK/tiny' --lab --pdf > /dev/null 2> '$WORK/tiny.err'; echo \$? > '$WORK/tiny.status'; ls -A '$WORK/tiny' > '$WORK/tiny.ls'"
    check "a full disk: the output and the system's 'No space left on device', exit 1" \
        bash -c "grep -q '无法写入 $WORK/tiny/song.pdf：No space left on device' '$WORK/tiny.err' && [ \$(cat '$WORK/tiny.status') -eq 1 ]"
    check "...and says that none of the song's outputs was written" grep -q "本首的输出均未写入（song.vchord、song.pdf、song.lab）" "$WORK/tiny.err"
    check "...nothing is left: no output that fit, no partial PDF, no temporary file" test ! -s "$WORK/tiny.ls"
else
    echo "skipped: the full-disk case needs root and mount namespaces"
fi

# --- usage errors: exit 2, naming the argument -----------------------------------
usage_case() {  # usage_case "expected text" ARGS...
    local want="$1"; shift
    "$APP" "$@" > /dev/null 2> "$WORK/usage.err"
    local got=$?
    check "usage error for '$*' exits 2 (got $got) and names it" bash -c "[ $got -eq 2 ] && grep -qF -- '$want' '$WORK/usage.err'"
}
usage_case "--jobs 缺少值" --analyse "$LIB/one/song.wav" --jobs
usage_case "--jobs 缺少值" --analyse "$LIB/one/song.wav" --jobs --midi
usage_case "--jobs 的值无效：0" --analyse "$LIB/one/song.wav" --jobs 0
usage_case "--out 缺少值" --analyse "$LIB/one/song.wav" --out --lab
usage_case "--transpose 的值无效：x" --transpose x --analyse "$LIB/one/song.wav"
usage_case "--capo 缺少值" "$LIB/one/song.wav" --capo
usage_case "未知选项 --jsn" --analyse "$LIB/one/song.wav" --jsn
usage_case "没有给出音频文件或目录" --analyse --pdf
usage_case "文件或目录参数为空（第 2 个参数）" --analyse ""
usage_case "文件或目录参数为空（第 3 个参数）" --lab -- ""
listing="$(ls -A "$LIB/one")"
(cd "$LIB/one" && "$APP" --analyse '' --lab > /dev/null 2>&1)
check "...and an empty argument analyses nothing in the current folder" test "$(ls -A "$LIB/one")" = "$listing"

"$APP" --analyse --help > "$WORK/help.txt"
check "--help lists every flag and an example" bash -c "for f in --out --midi --pdf --lab --chordpro --json --beats --transpose --capo --force --jobs --quiet; do grep -q -- \"  \$f\" '$WORK/help.txt' || exit 1; done; grep -q 'vorla-chord --analyse ~/Music --out ~/Charts' '$WORK/help.txt'"

man_flags() { local f; for f in out midi pdf lab chordpro json beats transpose capo force jobs quiet help simplify diagrams shape instrument files-from null shard index; do grep -qF -- "\-\-${f//-/\\-}" "$MAN" || { echo "man page lacks --$f"; return 1; }; done; }
check "the man page names every flag too" man_flags
check "...and formats without a warning" test -z "$(groff -k -man -Tutf8 -ww -z "$MAN" 2>&1)"

finish cli_folders
