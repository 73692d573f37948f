#!/usr/bin/python3
"""Writes spoilt copies of a chord run's .lab files, to see how the bar
finder copes with a chord run that is wrong in the ways chord runs are.

perturb_chords.py SONG_FOLDER LAB_FOLDER OUT_FOLDER

OUT_FOLDER gets one folder of NAME.lab per kind of damage:
  drop   three changes in ten merged into the chord before (missed changes)
  extra  one chord in four split at a random point by a chord that is not
         there (stray changes)
  half   a second chord on beat three of every four-beat bar (two chords to
         the bar: the harmony can no longer tell one from three)
  none   no chord at all (the sound alone decides)
Seeded: the same damage on every run. Run bar_bench on each folder and score
the runs side by side with score_bars.py.
"""

import os
import random
import sys


def read_lab(path):
    spans = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 3:
                spans.append([float(fields[0]), float(fields[1]), fields[2]])
    return spans


def read_grid(path):
    grid = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 2:
                grid.append((float(fields[0]), int(fields[1])))
    return grid


def write_lab(path, spans):
    with open(path, "w") as f:
        for start, end, label in spans:
            f.write("%.6f %.6f %s\n" % (start, end, label))


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: perturb_chords.py SONG_FOLDER LAB_FOLDER OUT_FOLDER")
    songs, labs, out = sys.argv[1:]
    rng = random.Random(7)
    for kind in ("drop", "extra", "half", "none"):
        os.makedirs(os.path.join(out, kind), exist_ok=True)

    with open(os.path.join(songs, "songs.tsv")) as f:
        rows = [line.split("\t") for line in f.read().splitlines()[1:] if line]
    for name, meter, _kind, _bpm in rows:
        spans = read_lab(os.path.join(labs, name + ".lab"))
        grid = read_grid(os.path.join(songs, name + ".beats"))

        dropped = [spans[0][:]]
        for span in spans[1:]:
            if rng.random() < 0.3 and dropped[-1][2] != "N" and span[2] != "N":
                dropped[-1][1] = span[1]
            else:
                dropped.append(span[:])
        write_lab(os.path.join(out, "drop", name + ".lab"), dropped)

        extra = []
        for start, end, label in spans:
            if label != "N" and rng.random() < 0.25:
                cut = start + rng.random() * (end - start)
                extra += [[start, cut, label], [cut, end, "X:maj"]]
            else:
                extra.append([start, end, label])
        write_lab(os.path.join(out, "extra", name + ".lab"), extra)

        threes = [t for t, place in grid if place == 3] if int(meter) == 4 else []
        half = []
        for start, end, label in spans:
            points = [start] + [t for t in threes if start + 0.1 < t < end - 0.1] + [end]
            for k, (a, b) in enumerate(zip(points, points[1:])):
                half.append([a, b, label if k % 2 == 0 else "Y:min"])
        write_lab(os.path.join(out, "half", name + ".lab"), half)

        write_lab(os.path.join(out, "none", name + ".lab"), [])


if __name__ == "__main__":
    main()
