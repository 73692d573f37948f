#!/usr/bin/env bash
# A rendered song through the LV2 plug-in with lv2apply, as a host does it
# offline: what comes out is the song, sample for sample, as 32-bit float WAV
# and as 16-bit WAV (the samples compared as raw dumps with cmp).
#   lv2_apply.sh LV2_DIR URI
set -uo pipefail
LV2_DIR="$(realpath "$1")" URI="$2"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
FAILURES=0
check() {
    local what="$1"; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; FAILURES=$((FAILURES + 1)); fi
}
give_up() { echo "FAILED: $1"; exit 1; }
export LV2_PATH="$LV2_DIR"
# The plug-in brings up its own message thread, which opens the display when
# there is one; a private home keeps its font links out of the user's.
export HOME="$WORK/home"
mkdir -p "$HOME"

# C - Am - F - G, 1.5 s each; the right channel is the left a little lower
# and inverted, so a swapped or duplicated channel shows.
declare -A CHORD=([C]="130.81 261.63 329.63 392.00" [Am]="110.00 220.00 261.63 329.63"
                  [F]="87.31 174.61 220.00 261.63" [G]="98.00 196.00 246.94 293.66")
parts=()
for name in C Am F G; do
    f=(${CHORD[$name]})
    sox -n -r 44100 -c 1 -b 32 -e floating-point "$WORK/$name.wav" \
        synth 1.5 pluck "${f[0]}" pluck "${f[1]}" pluck "${f[2]}" pluck "${f[3]}" remix - 2> /dev/null \
        || give_up "sox could not render $name"
    parts+=("$WORK/$name.wav")
done
sox "${parts[@]}" "$WORK/mono.wav" || give_up "sox could not join the song"
sox "$WORK/mono.wav" -c 2 "$WORK/float.wav" remix 1 1v-0.8 gain -n -0.5 || give_up "sox could not make the float song"
# 16-bit: libsndfile, which lv2apply reads and writes with, scales a 16-bit
# sample by 1/32768 into float and by 32767 back, so at more than half of
# full scale the file format itself would round a sample one step down. The
# song stays below that; the plug-in's own part is what the test judges.
sox "$WORK/mono.wav" -c 2 -b 16 -e signed-integer "$WORK/int16.wav" remix 1 1v-0.8 gain -n -7 \
    || give_up "sox could not make the 16-bit song"

for song in float int16; do
    in="$WORK/$song.wav" out="$WORK/$song-out.wav"
    [ "$(soxi -s "$in")" -gt 200000 ] || give_up "the $song song is too short: $(soxi -s "$in") samples"
    if ! lv2apply -i "$in" -o "$out" "$URI" > "$WORK/$song.log" 2>&1; then
        cat "$WORK/$song.log"
        check "lv2apply runs the plug-in over the $song song" false
        continue
    fi
    check "lv2apply writes the $song song in its own format ($(soxi -e "$out" 2>/dev/null), $(soxi -b "$out" 2>/dev/null) bit)" \
        test "$(soxi -e "$out") $(soxi -b "$out") $(soxi -c "$out")" = "$(soxi -e "$in") $(soxi -b "$in") $(soxi -c "$in")"
    raw="f32"; [ "$song" = int16 ] && raw="s16"
    sox "$in" -t "$raw" "$WORK/$song-in.raw" && sox "$out" -t "$raw" "$WORK/$song-out.raw"
    check "the $song song comes back bit for bit ($(stat -c %s "$WORK/$song-in.raw" 2>/dev/null) bytes)" \
        bash -c "test -s '$WORK/$song-in.raw' && cmp '$WORK/$song-in.raw' '$WORK/$song-out.raw'"
done

echo "lv2apply: $FAILURES failure(s)"
[ "$FAILURES" -eq 0 ]
