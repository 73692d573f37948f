#!/usr/bin/env bash
# The command line on a folder tree of rendered songs: mirrored outputs, a
# same-name pair refused by name, damaged and non-audio files reported with
# the system's and the app's words, --jobs 2 against --jobs 1 byte for byte,
# the skip rule and --force, progress with and without a terminal, usage
# errors, output that cannot be written, and every output read back by an
# independent reader (mir_eval for .lab, python for JSON against the .vchord,
# an expected ChordPro file). Needs no display and no audio device.
set -uo pipefail
APP="$1"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/script_lib.sh"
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
ALL=(--midi --pdf --lab --chordpro --json)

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
check "every output of --jobs 2 equals --jobs 1 byte for byte, PDFs too ($same same, $differ differ)" test "$same" -eq 18 -a "$differ" -eq 0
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

check "the ChordPro file is the expected one (lyrics from song.lrc)" diff "$HERE/batch_expected.cho" "$WORK/out2/one/song.cho"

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
check "the PDF is the chart, with the lyrics" bash -c "pdftotext '$WORK/out2/one/song.pdf' - | grep -q 'beautiful evening'"
check "the MIDI file reads back" /usr/bin/python3 -c "import mido,sys; m=mido.MidiFile('$WORK/out2/one/song.mid'); sys.exit(0 if [x.text for x in m.tracks[0] if x.type=='marker'][:4] in (['C','Am','F','G'],) else 1)"

# --transpose and --capo reach the chord names as the chart shows them.
run shift --analyse "$LIB/one/song.wav" --out "$WORK/shift" --lab --json --transpose 2 --capo 2
check "--transpose 2 --capo 2: the shapes are the written chords" \
    bash -c "cut -d' ' -f3 '$WORK/shift/song.lab' | grep -v '^N$' | uniq | tr '\n' ' ' | grep -qx 'C:maj A:min F:maj G:maj C:maj A:min F:maj G:maj '"
run shift2 --analyse "$LIB/one/song.wav" --out "$WORK/shift2" --lab --midi --transpose 2
check "--transpose 2: D Bm G A in the .lab" \
    bash -c "cut -d' ' -f3 '$WORK/shift2/song.lab' | grep -v '^N$' | uniq | head -4 | tr '\n' ' ' | grep -qx 'D:maj B:min G:maj A:maj '"
check "--transpose 2: the MIDI markers are D Bm G A" /usr/bin/python3 -c "import mido,sys; m=mido.MidiFile('$WORK/shift2/song.mid'); sys.exit(0 if [x.text for x in m.tracks[0] if x.type=='marker'][:4]==['D','Bm','G','A'] else 1)"

# --- file modes ------------------------------------------------------------------
# Outputs a user made private (or shared with a group) keep their modes when
# written again; new outputs get what the umask gives, as any program's do.
M="$WORK/modes"
run m1 --analyse "$LIB/one/song.wav" --out "$M" "${ALL[@]}"
for e in "${OUTS[@]}"; do chmod 600 "$M/song.$e"; done
chmod 640 "$M/song.cho"
run m2 --analyse "$LIB/one/song.wav" --out "$M" "${ALL[@]}" --force
check "outputs written again keep their modes" \
    test "$(cd "$M" && stat -c '%n %a' song.* | tr '\n' ' ')" = "song.cho 640 song.json 600 song.lab 600 song.mid 600 song.pdf 600 song.vchord 600 "
(umask 077; "$APP" --analyse "$LIB/one/song.wav" --out "$WORK/private" "${ALL[@]}" > /dev/null 2>&1)
check "new outputs under umask 077 are the user's alone" \
    test "$(cd "$WORK/private" && stat -c '%a' song.* | sort -u | tr '\n' ' ')" = "600 "

# --- the skip rule and --force --------------------------------------------------
S="$WORK/skip"
mkdir -p "$S" && cp "$LIB/one/song.wav" "$S/a.wav" && touch -d '-1 hour' "$S/a.wav"
run s1 --analyse "$S" --lab
stamp() { stat -c %Y.%y "$S/a.$1"; }
before="$(stamp vchord)"; lab_before="$(stamp lab)"
sleep 1.1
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
before="$(stamp vchord)"; sleep 1.1
run s5 --analyse "$S" --lab --force
check "--force analyses an up-to-date song again" test "$(stamp vchord)" != "$before"
check "...and reports it done" grep -q "^\[1/1\] 完成 $S/a.wav" "$WORK/s5.err"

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
# gone with the command) holds the small outputs but not the PDF.
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
    mkdir -p "$WORK/tiny"
    unshare -m sh -c "mount -t tmpfs -o size=24k tmpfs '$WORK/tiny' && '$APP' --analyse '$LIB/one/song.wav' --out '$WORK/tiny' --lab --pdf > /dev/null 2> '$WORK/tiny.err'; echo \$? > '$WORK/tiny.status'; ls -A '$WORK/tiny' > '$WORK/tiny.ls'"
    check "a full disk: the output and the system's 'No space left on device', exit 1" \
        bash -c "grep -q '无法写入 $WORK/tiny/song.pdf：No space left on device' '$WORK/tiny.err' && [ \$(cat '$WORK/tiny.status') -eq 1 ]"
    check "...the outputs that fit are written, no partial PDF or temporary file is left" \
        test "$(tr '\n' ' ' < "$WORK/tiny.ls")" = "song.lab song.vchord "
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

"$APP" --analyse --help > "$WORK/help.txt"
check "--help lists every flag and an example" bash -c "for f in --out --midi --pdf --lab --chordpro --json --transpose --capo --force --jobs --quiet; do grep -q -- \"  \$f\" '$WORK/help.txt' || exit 1; done; grep -q 'vorla-chord --analyse ~/Music --out ~/Charts' '$WORK/help.txt'"
MAN="$HERE/../../man/vorla-chord.1"
man_flags() { local f; for f in out midi pdf lab chordpro json transpose capo force jobs quiet help; do grep -qF -- "\-\-$f" "$MAN" || { echo "man page lacks --$f"; return 1; }; done; }
check "the man page names every flag too" man_flags
check "...and formats without a warning" test -z "$(groff -k -man -Tutf8 -ww -z "$MAN" 2>&1)"

finish batch_command
