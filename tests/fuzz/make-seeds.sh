#!/usr/bin/env bash
# Writes the fuzzers' seed corpora: the labels, lyric lines, analysis files
# and audio files the unit tests use, in the smallest form that shows each
# case. Run it again after adding a case; inputs kept from past findings
# (named finding-*) are left alone.
set -euo pipefail
CORPUS="$(cd "$(dirname "$0")" && pwd)/corpus"
mkdir -p "$CORPUS"/{chord_symbol,lyrics,document_file,session_state,audio_file}

seed() { printf '%b' "$3" > "$CORPUS/$1/$2"; }

# Chord labels: every form the grammar reads, and the ones it refuses.
i=0
for label in C Am F#m7b5 C7/E Bb/D N N.C. "" "  Am  " C:maj7 A:min/C Db A#m Chdim7 Cmin7 Cmaj Cb B# E#m \
             Caug C+ Dsus Dsus4 Csus2 Gadd9 Cdim7 Cm6 C6 c H Cmaj9 Cmin6 CM7 C9 "Am 7" C/H C/ Bbb C## Xyz /E :; do
    seed chord_symbol "label-$((i++))" "$label"
done

# Lyrics: marks that read and the ones that do not, every kind of line break.
seed lyrics marks '[00:12.34]Hello\n[1:05]Hi\n[:07.5]x\n[00:12.34] Hello\n[00:12]a[00:20]b\n[00:12.3.4]x\n[:]x\n[02:00]'
seed lyrics not-marks '[intro]text\n[00-12]text\n[1:2:3]text\n[ 00:12]text\n [00:01.00]text\n[]text\n[00:12\n[-1:00]x'
seed lyrics breaks '[00:20]late\r\n\r[00:05]early\rend\n'
seed lyrics long-minutes '[99999999999999999999:00]x\n[10:00.00]late'
seed lyrics utf8 '\xef\xbb\xbf[00:01.00]\xe5\x95\xa6\xe5\x95\xa6\n\xe6\xad\x8c'

# Analysis files: the exact file the writer produces, the reader's refusals,
# and the two inputs JUCE's own parser could not survive.
seed document_file small '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<VORLA_CHORD_DOCUMENT capoFret="0" displayTranspose="0" followPitch="0" keyOverride=""\r\n                      source="song-audio.wav" warning="" title="&#21644;&#24358;" artist="Tom &amp; &quot;Jerry&quot; &lt;duo&gt;"\r\n                      detectedBpm="0.0" tempoStable="0" tempoNote="" duration="12.5"\r\n                      bpm="120.0" gridOffset="0.0" hostOrigin="0.0" captured="0">\r\n  <LYRIC start="1.5" text="&#21862;"/>\r\n  <CHORD start="0.0" end="2.5" label="Am" likelihood="-1.25" review="0"\r\n         edited="1"/>\r\n</VORLA_CHORD_DOCUMENT>\r\n'
seed document_file limits '<VORLA_CHORD_DOCUMENT duration="100" capoFret="15" displayTranspose="-30" bpm="500" detectedBpm="400" gridOffset="150">\n<LYRIC text="untimed"/><LYRIC start="-2" text="x"/><LYRIC start="101" text="y"/>\n<CHORD start="20" end="30" label="C:maj"/><CHORD start="0" end="10" label="Am"/><CHORD start="10" end="20" label="Cmaj9"/><CHORD start="99" end="100.005" label="G"/><CHORD start="99" end="100.02" label="F"/>\n<TEMPO time="0" beat="0" bpm="14.9"/><TEMPO time="1" beat="2" bpm="120"/>\n</VORLA_CHORD_DOCUMENT>'
seed document_file other-root '<VORLA_CHORD_STATE duration="30"/>'
seed document_file bom '\xef\xbb\xbf<VORLA_CHORD_DOCUMENT duration="30"/>'
seed document_file truncated '<VORLA_CHORD_DOCUMENT duration="30"><CHORD'
seed document_file text-duration '<VORLA_CHORD_DOCUMENT duration="long" bpm="nan"/>'
seed document_file pi-then-text '<VORLA_CHORD_DOCUMENT duration="5"><?x?>y</VORLA_CHORD_DOCUMENT>'
seed document_file cut-reference '<A>&#x'
seed document_file second-launch '<?xml version="1.0" encoding="UTF-8"?>\n<VORLA_CHORD_DOCUMENT duration="10.0" bpm="87.5" source="gone.wav">\n  <CHORD start="0" end="5" label="Am"/>\n  <CHORD start="5" end="10" label="F"/>\n</VORLA_CHORD_DOCUMENT>'

# Saved sessions (the XML inside the settings file's block): parameters, the
# current document and a music list with peaks, a running track, bad values.
peaks="$(python3 -c 'import base64,struct; print(base64.b64encode(struct.pack("<4f",0.5,1.5,-0.2,0.25)).decode())')"
seed session_state full "<VORLA_CHORD_STATE schemaVersion=\"1\"><PARAM id=\"bpm\" value=\"98.3\"/><PARAM id=\"timing\" value=\"1\"/><PARAM id=\"grid\" value=\"2\"/><PARAM id=\"transpose\" value=\"-5\"/><PARAM id=\"capo\" value=\"3\"/><PARAM id=\"previewPitch\" value=\"1\"/><VORLA_CHORD_DOCUMENT duration=\"30\" source=\"/music/a.wav\"><CHORD start=\"0\" end=\"10\" label=\"Am\"/><CHORD start=\"10\" end=\"30\" label=\"F\"/></VORLA_CHORD_DOCUMENT><LIBRARY activeId=\"t1\"><TRACK id=\"t1\" status=\"\xe5\x88\x86\xe6\x9e\x90\xe4\xb8\xad\" message=\"\" peaks=\"$peaks\"><VORLA_CHORD_DOCUMENT duration=\"30\"/></TRACK><TRACK status=\"\xe5\xbe\x85\xe5\x88\x86\xe6\x9e\x90\"/></LIBRARY></VORLA_CHORD_STATE>"
seed session_state bad-values '<VORLA_CHORD_STATE><PARAM id="bpm" value="1e9"/><PARAM id="transpose" value="-99"/><PARAM id="capo" value="nan"/><PARAM id="nothing" value="1"/><LIBRARY><TRACK peaks="!!!"/><TRACK peaks="AAAA"/></LIBRARY></VORLA_CHORD_STATE>'
seed session_state foreign '<SOMETHING_ELSE/>'
# A block exactly as the engine writes it: magic number, length, XML, zero.
python3 - "$CORPUS/session_state/block" <<'PY'
import struct, sys
xml = b'<VORLA_CHORD_STATE schemaVersion="1"><PARAM id="bpm" value="100.0"/></VORLA_CHORD_STATE>'
open(sys.argv[1], 'wb').write(struct.pack('<II', 0x21324356, len(xml) + 1) + xml + b'\0')
PY

# Audio: a short tone in every format the app opens, as small as each format
# allows, the first byte naming the extension the harness gives the file
# (.wav .aiff .aif .aifc .flac .mp3 .m4a .ogg).
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sox -n -r 8000 -c 1 -b 16 "$work/tone.wav" synth 0.3 sine 440 2> /dev/null
sox -n -r 8000 -c 2 -b 24 "$work/stereo.wav" synth 0.05 sine 440 sine 660 2> /dev/null
sox "$work/tone.wav" "$work/tone.aiff"
sox "$work/tone.wav" -e float -b 32 "$work/float.wav"
sox "$work/tone.wav" "$work/tone.flac"
ffmpeg -loglevel error -y -i "$work/tone.wav" -c:a libmp3lame -b:a 32k "$work/tone.mp3"
ffmpeg -loglevel error -y -i "$work/tone.wav" -c:a aac -b:a 32k "$work/tone.m4a"
ffmpeg -loglevel error -y -i "$work/tone.wav" -c:a alac "$work/alac.m4a"
ffmpeg -loglevel error -y -i "$work/tone.wav" -c:a libvorbis -q:a 0 "$work/tone.ogg"
head -c 1200 "$work/tone.wav" > "$work/cut.wav"
audio() { { printf "\\x$(printf %02x "$2")"; cat "$work/$1"; } > "$CORPUS/audio_file/$3"; }
audio tone.wav 0 wav
audio stereo.wav 0 wav-stereo-24
audio float.wav 0 wav-float
audio cut.wav 0 wav-cut
audio tone.aiff 1 aiff
audio tone.flac 4 flac
audio tone.mp3 5 mp3
audio tone.m4a 6 m4a-aac
audio alac.m4a 6 m4a-alac
audio tone.ogg 7 ogg
audio tone.mp3 0 mp3-named-wav
