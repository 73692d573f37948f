#!/usr/bin/env bash
# The command line on a rendered chord sequence: C - Am - F - G, one bar
# each, plucked on every beat at 100 BPM, twice over; as WAV, MP3 and M4A.
# Checks the written analysis files with an independent XML reader and the
# MIDI file with an independent MIDI reader. Needs no display, no audio device.
set -uo pipefail

APP="$1"
VERSION="$2"   # the project's version, as the build knows it
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/../app/script_lib.sh"

# Root, third and fifth with the root an octave below in the bass; 0.6 s per
# beat is 100 BPM.
declare -A CHORD=(
    [C]="130.81 261.63 329.63 392.00"
    [Am]="110.00 220.00 261.63 329.63"
    [F]="87.31 174.61 220.00 261.63"
    [G]="98.00 196.00 246.94 293.66"
)
# A short kick on every beat, as a song's drums give the tempo run its pulse.
sox -n -r 44100 -c 1 "$WORK/kick.wav" synth 0.03 sine 80 fade q 0 0.03 0.028 gain -n -1 pad 0 0.57 2> /dev/null
BEATS=()
n=0
for round in 1 2; do
    for name in C Am F G; do
        for beat in 1 2 3 4; do
            f=($(echo ${CHORD[$name]}))
            out="$WORK/beat-$(printf %03d $n).wav"
            sox -n -r 44100 -c 1 "$WORK/chord.wav" synth 0.6 pluck "${f[0]}" pluck "${f[1]}" pluck "${f[2]}" pluck "${f[3]}" \
                remix - gain -n -3 2> /dev/null
            sox -m "$WORK/chord.wav" "$WORK/kick.wav" "$out" 2> /dev/null
            BEATS+=("$out")
            n=$((n + 1))
        done
    done
done
sox "${BEATS[@]}" "$WORK/song.wav"
ffmpeg -loglevel error -y -i "$WORK/song.wav" -c:a libmp3lame -b:a 192k "$WORK/song-mp3.mp3"
ffmpeg -loglevel error -y -i "$WORK/song.wav" -c:a aac -b:a 192k "$WORK/song-m4a.m4a"

# --- WAV with MIDI, written next to the input --------------------------------
env -u DISPLAY "$APP" --analyse "$WORK/song.wav" --midi --beats > "$WORK/wav.out" 2>&1
status=$?
cat "$WORK/wav.out"
check "--analyse exits 0 for a good file (got $status)" test "$status" -eq 0
check "it prints one line for the file" grep -q "song.wav" "$WORK/wav.out"
check "the analysis file is well-formed XML" xmllint --noout "$WORK/song.vchord"

labels() {  # the chord labels of an analysis file, one per line, N dropped
    xmllint --xpath '//CHORD/@label' "$1" 2>/dev/null | sed 's/ label="\([^"]*\)"/\1\n/g' | grep -v '^N$' | grep -v '^$'
}
sequence() { labels "$1" | uniq | tr '\n' ' ' | sed 's/ $//'; }
echo "chords (wav): $(sequence "$WORK/song.vchord")"
check "the chords are C Am F G C Am F G" test "$(sequence "$WORK/song.vchord")" = "C Am F G C Am F G"

bpm=$(xmllint --xpath 'string(/VORLA_CHORD_DOCUMENT/@detectedBpm)' "$WORK/song.vchord")
echo "detected BPM: $bpm"
check "the detected tempo is 100 BPM (got $bpm)" python3 -c "import sys; sys.exit(0 if abs(float('$bpm' or 0) - 100) < 0.15 else 1)"

check "a MIDI file is written with --midi" test -s "$WORK/song.mid"
/usr/bin/python3 - "$WORK/song.mid" "$bpm" <<'PY'
import statistics, sys, mido
mid = mido.MidiFile(sys.argv[1])
tempos = [m.tempo for m in mid.tracks[0] if m.type == "set_tempo"]
markers = [m.text for m in mid.tracks[0] if m.type == "marker"]
want_bpm = float(sys.argv[2])
# The file follows the song's beat grid: one tempo per beat, whose middle
# value is the detected tempo (the first is the lead-in's).
ok = mid.type == 1 and mid.ticks_per_beat == 960 and tempos \
    and abs(statistics.median(mido.tempo2bpm(t) for t in tempos) - want_bpm) < 0.5
ok = ok and [m for m in markers if m != "N"][:4] == ["C", "Am", "F", "G"]
print("midi:", mid.type, mid.ticks_per_beat, [round(mido.tempo2bpm(t), 2) for t in tempos], markers[:5])
sys.exit(0 if ok else 1)
PY
check "the MIDI file reads back at the detected tempo with the chord markers" test $? -eq 0

# Where the song has a beat grid the MIDI file follows it: a tempo event on
# every beat (after the lead-in's); without one a single tempo, the detected
# one. Either way each chord starts where the analysis has it, to the
# millisecond, through the file's own tempo events.
/usr/bin/python3 - "$WORK/song.mid" "$WORK/song.beats" "$WORK/song.vchord" "$bpm" <<'PY'
import sys, mido, xml.etree.ElementTree as ET
mid = mido.MidiFile(sys.argv[1])
beats = [float(l.split("\t")[0]) for l in open(sys.argv[2]).read().split("\n") if l]
starts = sorted({round(float(c.get("start")), 9) for c in ET.parse(sys.argv[3]).getroot().findall("CHORD") if c.get("label") != "N"})
t, tempos, ons = 0.0, [], []
for msg in mid:
    t += msg.time
    if msg.type == "set_tempo":
        tempos.append((t, msg.tempo))
    elif msg.type == "note_on":
        ons.append(t)
ons = sorted(set(round(x, 9) for x in ons))
if beats:
    ok = len(tempos) - len(beats) in (0, 1) and all(abs(a - b) < 0.0015 for (a, _), b in zip(tempos[-len(beats):], beats))
    print("midi follows %d beats with %d tempo events" % (len(beats), len(tempos)))
else:
    ok = len(tempos) == 1 and abs(mido.tempo2bpm(tempos[0][1]) - float(sys.argv[4])) < 0.05
    print("no beat grid: one tempo event,", [round(mido.tempo2bpm(x), 2) for _, x in tempos])
ok = ok and len(ons) == len(starts) and all(abs(a - b) < 0.001 for a, b in zip(ons, starts))
print("chord starts %s, note-ons %s" % (starts[:4], ons[:4]))
sys.exit(0 if ok else 1)
PY
check "the MIDI file's tempo events sit on the song's beats and its chords start where the analysis has them" test $? -eq 0

# --- MP3 and M4A into an output folder ---------------------------------------
env -u DISPLAY "$APP" --analyse "$WORK/song-mp3.mp3" "$WORK/song-m4a.m4a" --out "$WORK/out" > "$WORK/enc.out" 2>&1
status=$?
cat "$WORK/enc.out"
check "--analyse on MP3 and M4A exits 0 (got $status)" test "$status" -eq 0
for kind in mp3 m4a; do
    f="$WORK/out/song-$kind.vchord"
    check "$kind: analysis written into --out" xmllint --noout "$f"
    echo "chords ($kind): $(sequence "$f")"
    check "$kind: the chords are C Am F G C Am F G" test "$(sequence "$f")" = "C Am F G C Am F G"
    d=$(xmllint --xpath 'string(/VORLA_CHORD_DOCUMENT/@duration)' "$f")
    check "$kind: the duration is the song's, encoder delay trimmed (got $d)" \
        python3 -c "import sys; sys.exit(0 if abs(float('$d') - 19.2) < 0.03 else 1)"
done

# --- failures are reported and counted ---------------------------------------
echo "not audio" > "$WORK/bad.mp3"
env -u DISPLAY "$APP" --analyse "$WORK/bad.mp3" "$WORK/song.wav" --out "$WORK/out2" > "$WORK/bad.out" 2>&1
status=$?
cat "$WORK/bad.out"
check "a bad file makes the exit status non-zero (got $status)" test "$status" -eq 1
check "the bad file's line carries the reason" grep -q "无法读取音频" "$WORK/bad.out"
check "the good file after it is still analysed" test -s "$WORK/out2/song.vchord"

# --- names taken literally, options in any order ------------------------------
mkdir -p "$WORK/names"
cp "$WORK/song.wav" "$WORK/names/~song.wav"
LONG="$(printf 'a%.0s' $(seq 1 246))"   # 246 + ".vchord" = 253 bytes
cp "$WORK/song.wav" "$WORK/names/$LONG.wav"
(cd "$WORK/names" && env -u DISPLAY timeout 120 "$APP" --midi --out "~out" --analyse ./~song.wav "$LONG.wav") > "$WORK/names.out" 2>&1
status=$?
cat "$WORK/names.out"
check "options before --analyse run the command (got $status)" test "$status" -eq 0
check "a name starting with ~ is written literally" xmllint --noout "$WORK/names/~out/~song.vchord"
check "its MIDI file too" test -s "$WORK/names/~out/~song.mid"
check "a 253-byte output name is written" xmllint --noout "$WORK/names/~out/$LONG.vchord"
check "no temporary files are left" test -z "$(ls -A "$WORK/names/~out" | grep -v -e '\.vchord$' -e '\.mid$')"

(cd "$WORK/names" && env -u DISPLAY timeout 60 "$APP" --analyse ./~song.wav --out --midi) > /dev/null 2>&1
status=$?
check "--out followed by an option is a usage error (got $status)" test "$status" -eq 2
check "no folder named --midi is made" test ! -e "$WORK/names/--midi"
(cd "$WORK/names" && env -u DISPLAY timeout 60 "$APP" ./~song.wav --out) > /dev/null 2>&1
status=$?
check "--out without a value is a usage error (got $status)" test "$status" -eq 2

sox -n -r 44100 -c 1 "$WORK/silence.wav" trim 0 3
env -u DISPLAY timeout 60 "$APP" --analyse --midi "$WORK/silence.wav" > "$WORK/silence.out" 2>&1
status=$?
cat "$WORK/silence.out"
check "--midi on a song without chords fails (got $status)" test "$status" -eq 1
check "...and says there are no chords to export" grep -q "没有可导出的和弦" "$WORK/silence.out"
# A song's outputs are written all together or not at all.
check "...writes none of the song's outputs" test ! -e "$WORK/silence.vchord" -a ! -e "$WORK/silence.mid"
check "...and names the outputs not written" grep -q "本首的输出均未写入（silence.vchord、silence.mid）" "$WORK/silence.out"

# A file cut short (the header still promising the whole song) is analysed
# as far as it goes and says what is missing.
head -c $(( $(stat -c %s "$WORK/song.wav") / 2 )) "$WORK/song.wav" > "$WORK/cut.wav"
env -u DISPLAY timeout 60 "$APP" --analyse "$WORK/cut.wav" > "$WORK/cut.out" 2>&1
status=$?
cat "$WORK/cut.out"
check "a cut-off file is analysed (got $status)" test "$status" -eq 0
check "...and its line says it is incomplete" grep -q "不完整" "$WORK/cut.out"
check "...as does the analysis file's warning" test -n "$(xmllint --xpath 'string(/VORLA_CHORD_DOCUMENT/@warning)' "$WORK/cut.vchord")"

env -u DISPLAY "$APP" --analyse > /dev/null 2>&1
check "--analyse without files is a usage error" test $? -eq 2
# Read whole before searching: grep -q stops reading at its match, and the
# app's next write would then end in SIGPIPE, failing the pipe under pipefail.
printed() {  # printed STATUS PATTERN FILE: the command succeeded and printed the pattern
    [ "$1" -eq 0 ] && grep -q -- "$2" "$3"
}
"$APP" --version > "$WORK/version.out"
check "--version prints the version" printed $? "^VORLA Chord $VERSION\$" "$WORK/version.out"
"$APP" --help > "$WORK/help.out"
check "--help mentions --analyse" printed $? "--analyse" "$WORK/help.out"
# Text that cannot be written is a failure, as for --analyse --help.
for args in --help --version "--analyse --help"; do
    "$APP" $args > /dev/full 2> "$WORK/full.err"
    status=$?
    check "$args to a full device: exit 1 (got $status)" test "$status" -eq 1
    if [ "$args" != "--analyse --help" ]; then
        check "...saying why" grep -q "无法写入标准输出：No space left on device" "$WORK/full.err"
        "$APP" $args >&- 2> "$WORK/closed.err"
        status=$?
        check "$args with standard output closed: exit 1 (got $status)" \
            bash -c "[ $status -eq 1 ] && grep -q '无法写入标准输出：Bad file descriptor' '$WORK/closed.err'"
    fi
done

finish cli_analyse
