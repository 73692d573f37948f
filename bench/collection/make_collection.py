#!/usr/bin/env python3
"""The material of the collection benchmark, rendered into WORK:

  songs/NNN.wav       SONGS short songs (2-4 s, two plucked triads each),
                      rendered with sox two at a time; kept between runs
  links/aA/bB/lNNNNN.wav   ENTRIES symbolic links, link i to song i % SONGS,
                      a hundred to a folder
  list.txt            one line per link, relative to WORK, in link order
  big/...  big.txt    BIG links and their manifest, for the planning figure

Everything is the same on every run, so two runs' figures compare.
"""
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

SONGS, ENTRIES, BIG = 300, 10_000, 100_000
NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def triad(root, minor):
    # Root in the octave above C3, third and fifth above it, in Hz.
    base = 130.81 * 2 ** (root / 12)
    return [base, base * 2 ** ((3 if minor else 4) / 12), base * 2 ** (7 / 12)]


def render(work, n):
    target = f"{work}/songs/{n:03d}.wav"
    if os.path.exists(target):
        return
    # Two chords a song, rooted and coloured by the song's number so that
    # neighbouring songs differ: 24 triads, 2-4 s in all.
    first, second = (n * 7) % 24, (n * 7 + 5 + n // 24) % 24
    lengths = [1.0 + (n % 5) * 0.25, 1.0 + ((n // 5) % 5) * 0.25]
    parts = []
    for i, (chord, length) in enumerate(zip((first, second), lengths)):
        part = f"{work}/songs/.{n:03d}-{i}.wav"
        tones = [w for f in triad(chord % 12, chord >= 12) for w in ("pluck", f"{f:.2f}")]
        subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", part, "synth", f"{length}", *tones,
                        "remix", "-", "gain", "-n", "-3"], check=True, stderr=subprocess.DEVNULL)
        parts.append(part)
    subprocess.run(["sox", *parts, target + ".part.wav"], check=True)
    os.rename(target + ".part.wav", target)
    for part in parts:
        os.unlink(part)


def link_tree(work, folder, count):
    # Link i lives in folder/aA/bB with A = i // 1000 and B = (i // 100) % 10.
    rows = []
    for i in range(count):
        rel = f"{folder}/a{i // 1000:03d}/b{(i // 100) % 10}/l{i:06d}.wav"
        path = f"{work}/{rel}"
        if not os.path.islink(path):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            os.symlink(os.path.relpath(f"{work}/songs/{i % SONGS:03d}.wav", os.path.dirname(path)), path)
        rows.append(rel)
    return rows


def main():
    work = os.path.abspath(sys.argv[1])
    os.makedirs(f"{work}/songs", exist_ok=True)
    with ThreadPoolExecutor(2) as pool:
        list(pool.map(lambda n: render(work, n), range(SONGS)))
    with open(f"{work}/list.txt", "w", encoding="utf-8") as f:
        f.write("# the benchmark's collection: one link per line\n")
        f.writelines(row + "\n" for row in link_tree(work, "links", ENTRIES))
    with open(f"{work}/big.txt", "w", encoding="utf-8") as f:
        f.writelines(row + "\n" for row in link_tree(work, "big", BIG))


if __name__ == "__main__":
    main()
