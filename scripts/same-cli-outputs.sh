#!/usr/bin/env bash
# Two builds of the command line on the same songs must write the same bytes:
# run before and after a change that should not alter any output (moving
# code, sharing a writer). A fixed set of rendered songs (WAV, FLAC, MP3, a
# song with lyrics beside it, a name that is not UTF-8, a nested folder) is
# analysed with every output, once plainly and once transposed with a capo,
# by each build; the two output trees are compared file by file.
#   scripts/same-cli-outputs.sh OLD_BINARY NEW_BINARY
set -uo pipefail
OLD="$(realpath "$1")"; NEW="$(realpath "$2")"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/../tests/app/script_lib.sh"

SONGS="$WORK/songs"
mkdir -p "$SONGS/album/disc 2"
render_progression "$SONGS/first.wav" || give_up "could not render a song"
sox "$SONGS/first.wav" "$SONGS/album/second.flac" pitch 300 || give_up "sox"
ffmpeg -v error -i "$SONGS/first.wav" -b:a 192k "$SONGS/album/disc 2/third.mp3" || give_up "ffmpeg"
sox "$SONGS/first.wav" "$SONGS/album/sung.wav" pitch -200 || give_up "sox"
printf '[ti:歌]\n[ar:某人]\n[00:01.00]第一句\n[00:06.50]第二句 words\n[00:12.00]第三句\n' > "$SONGS/album/sung.lrc"
cp "$SONGS/first.wav" "$SONGS/$(printf 'caf\xe9.wav')"

run_build() {  # run_build BINARY OUT OPTIONS...
    local binary="$1" out="$2"; shift 2
    mkdir -p "$out"
    "$binary" --analyse "$SONGS" --out "$out" --midi --pdf --lab --chordpro --json --jobs 1 --quiet "$@" \
        > "$out.stdout" 2> "$out.stderr"
    echo "$?" > "$out.status"
}

same_tree() {  # same_tree A B: the same files with the same bytes; a PDF's creation time aside
    /usr/bin/python3 - "$1" "$2" <<'PY'
import os, re, sys
a, b = sys.argv[1:]
def files(root):
    return sorted(os.path.relpath(os.path.join(d, f), root).encode('utf-8', 'surrogateescape')
                  for d, _, names in os.walk(root) for f in names)
names = files(a)
if names != files(b):
    sys.exit(print('different files:', set(names) ^ set(files(b))))
stamp = re.compile(rb'/CreationDate \(D:\d{14}Z\)')
bad = [n for n in names
       if stamp.sub(b'', open(os.path.join(a.encode(), n), 'rb').read())
       != stamp.sub(b'', open(os.path.join(b.encode(), n), 'rb').read())]
for n in bad:
    print('differs:', n.decode('utf-8', 'replace'))
sys.exit(1 if bad else 0)
PY
}

for variant in plain capo; do
    opts=(); [ "$variant" = capo ] && opts=(--transpose 2 --capo 3)
    run_build "$OLD" "$WORK/old-$variant" "${opts[@]}"
    run_build "$NEW" "$WORK/new-$variant" "${opts[@]}"
    check "$variant: the same exit status ($(cat "$WORK/old-$variant.status"))" \
        cmp -s "$WORK/old-$variant.status" "$WORK/new-$variant.status"
    check "$variant: the same standard output" cmp -s "$WORK/old-$variant.stdout" "$WORK/new-$variant.stdout"
    count="$(find "$WORK/old-$variant" -type f | wc -l)"
    check "$variant: the same $count files, byte for byte" same_tree "$WORK/old-$variant" "$WORK/new-$variant"
    check "$variant: something was written" test "$count" -ge 30
done

finish "same command-line outputs"
