#!/usr/bin/env bash
# Makes the reference files `vorla-chord --verify FOLDER` plays and shows:
#   FOLDER/C-Am-F-G-reference.wav  a C - Am - F - G progression, twice, 2.5 s
#                                   a chord (20 s), rendered with sox
#   FOLDER/recognition.xml          the app's own analysis of that song
# Nothing is downloaded.
#
# Usage: scripts/make-reference.sh FOLDER [VORLA-CHORD]
# VORLA-CHORD defaults to the build tree's app, then to vorla-chord on PATH.
set -euo pipefail

if [ $# -lt 1 ] || [ "$1" = "--help" ] || [ "$1" = "-h" ]; then
    echo "Usage: $0 FOLDER [VORLA-CHORD]" >&2
    exit 2
fi

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
FOLDER="$1"
APP="${2:-}"
if [ -z "$APP" ]; then
    APP="$ROOT/build/src/app/VORLAChord_artefacts/RelWithDebInfo/vorla-chord"
    [ -x "$APP" ] || APP="$(command -v vorla-chord || true)"
fi
[ -n "$APP" ] && [ -x "$APP" ] || { echo "$0: vorla-chord not found; build it first (scripts/build.sh) or name it" >&2; exit 2; }
command -v sox > /dev/null || { echo "$0: sox is missing; scripts/setup.sh installs it" >&2; exit 2; }

mkdir -p "$FOLDER"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT

# Root, third, fifth and octave of each chord over its root an octave down,
# plucked twice so every chord rings through its 2.5 s.
declare -A CHORD=(
    [C]="130.81 261.63 329.63 392.00"
    [Am]="110.00 220.00 261.63 329.63"
    [F]="87.31 174.61 220.00 261.63"
    [G]="98.00 196.00 246.94 293.66"
)
parts=()
n=0
for name in C Am F G C Am F G; do
    f=(${CHORD[$name]})
    sox -n -r 44100 -c 1 "$TMP/stroke.wav" synth 1.25 \
        pluck "${f[0]}" pluck "${f[1]}" pluck "${f[2]}" pluck "${f[3]}" remix - gain -n -3
    sox "$TMP/stroke.wav" "$TMP/stroke.wav" "$TMP/part-$n.wav"
    parts+=("$TMP/part-$n.wav")
    n=$((n + 1))
done
# 16-bit stereo at 44.1 kHz, as a CD rip would be.
sox "${parts[@]}" -b 16 -c 2 "$TMP/C-Am-F-G-reference.wav"

mv -f "$TMP/C-Am-F-G-reference.wav" "$FOLDER/C-Am-F-G-reference.wav"

# Analysed where it lies, so the analysis names the song by its real path;
# written to the work folder first, then moved in under the name the
# verification reads.
mkdir -p "$TMP/analysis"
"$APP" --analyse "$FOLDER/C-Am-F-G-reference.wav" --out "$TMP/analysis" > "$TMP/analyse.log" 2>&1 \
    || { echo "$0: the analysis failed:" >&2; cat "$TMP/analyse.log" >&2; exit 1; }
shopt -s nullglob
written=("$TMP/analysis"/*.vchord)
[ "${#written[@]}" -eq 1 ] || { echo "$0: expected one .vchord from the analysis, found ${#written[@]}" >&2; exit 1; }
mv -f "${written[0]}" "$FOLDER/recognition.xml"

echo "$FOLDER/C-Am-F-G-reference.wav"
echo "$FOLDER/recognition.xml"
