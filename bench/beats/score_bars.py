#!/usr/bin/python3
"""Scores the bars bar_bench placed against the songs' own bar grids, with
mir_eval, per song and summed up.

score_bars.py SONG_FOLDER OUT_FOLDER [OUT_FOLDER...]

Each OUT_FOLDER is one bar_bench run (on the true beats, or a tracker's);
its name heads its columns. Figures:
  meter  the beats to the bar found (3 or 4); "!" marks a wrong one
  DbF    downbeat F-measure, +-70 ms (mir_eval.beat.f_measure, downbeats
         before 5 s left out as it does by default)
  lvl    whether the placed beats are at the song's own tempo (their median
         interval within 4 % of the song's): downbeats of beats at another
         pulse level cannot score, so those songs are summed up apart
Steady songs, the pad-only ballad, and the drifting and stepping songs are
summed up apart; the steady ones also by meter.
"""

import os
import sys
import warnings

import numpy as np
import mir_eval

warnings.filterwarnings("ignore")


def read_beats(path):
    times, in_bar = [], []
    if not os.path.exists(path):
        return np.array([]), np.array([], dtype=int)
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 2:
                times.append(float(fields[0]))
                in_bar.append(int(fields[1]))
    return np.array(times), np.array(in_bar, dtype=int)


def songs(folder):
    with open(os.path.join(folder, "songs.tsv")) as f:
        rows = [line.rstrip("\n").split("\t") for line in f.read().splitlines()[1:] if line]
    return [(name, int(meter), kind) for name, meter, kind, _ in rows]


def score(songs_folder, out, name):
    ref, ref_bar = read_beats(os.path.join(songs_folder, name + ".beats"))
    est, est_bar = read_beats(os.path.join(out, name + ".beats"))
    ref_down = mir_eval.beat.trim_beats(ref[ref_bar == 1])
    est_down = mir_eval.beat.trim_beats(est[est_bar == 1]) if len(est) else np.array([])
    meter = int(est_bar.max()) if len(est_bar) else 0
    level = False
    if len(est) > 2:
        ratio = np.median(np.diff(est)) / np.median(np.diff(ref))
        level = abs(ratio - 1.0) <= 0.04
    return {"meter": meter, "DbF": mir_eval.beat.f_measure(ref_down, est_down), "level": level}


def summary(label, rows, runs):
    if not rows:
        return
    line = "%-28s %3d" % (label, len(rows))
    for run in runs:
        picked = [r[run] for r in rows]
        right = sum(1 for r, p in zip(rows, picked) if p["meter"] == r["true_meter"])
        dbf = np.mean([p["DbF"] for p in picked])
        at_level = [p["DbF"] for p in picked if p["level"]]
        line += " | %5.2f %2d/%-2d %s" % (dbf, right, len(rows),
                                          ("%5.2f(%d)" % (np.mean(at_level), len(at_level))) if at_level else "    -   ")
    print(line)


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: score_bars.py SONG_FOLDER OUT_FOLDER [OUT_FOLDER...]")
    songs_folder, outs = sys.argv[1], sys.argv[2:]
    runs = [os.path.basename(os.path.normpath(o)) for o in outs]

    rows = []
    print("%-24s %5s" % ("song", "meter") + "".join(" | %-16s" % r for r in runs))
    for name, meter, kind in songs(songs_folder):
        row = {"name": name, "true_meter": meter, "kind": kind}
        line = "%-24s %5d" % (name, meter)
        for run, out in zip(runs, outs):
            s = score(songs_folder, out, name)
            row[run] = s
            line += " | %d%s DbF %4.2f %s" % (s["meter"], "!" if s["meter"] != meter else " ", s["DbF"],
                                              "lvl" if s["level"] else "   ")
        rows.append(row)
        print(line)

    print()
    print("%-28s %3s" % ("songs", "n") + "".join(" | %-22s" % (r + ": DbF meter DbF@lvl") for r in runs))
    steady = [r for r in rows if r["kind"] == "steady"]
    summary("steady", steady, runs)
    summary("steady, 4/4", [r for r in steady if r["true_meter"] == 4], runs)
    summary("steady, 3/4", [r for r in steady if r["true_meter"] == 3], runs)
    summary("steady but the pad ballad", [r for r in steady if "ballad" not in r["name"]], runs)
    summary("pad ballad", [r for r in steady if "ballad" in r["name"]], runs)
    summary("drift and steps", [r for r in rows if r["kind"] != "steady"], runs)


if __name__ == "__main__":
    main()
