#!/usr/bin/python3
"""Scores what beat_bench and aubio_cli.py found against the songs' own
beat grids, with mir_eval, per song and overall, every method side by side.

score_beats.py SONG_FOLDER OUT_FOLDER

Figures (mir_eval.beat; beats before 5 s are left out, as it does by default):
  ACC1  tempo within 4 % of the song's (the median of its beat intervals)
  ACC2  the same, also allowing x2, x1/2, x3, x1/3
  F     beat F-measure, +-70 ms
  CMLt  correct metrical level, total;  AMLt  any metrical level, total
  DbF   downbeat F-measure, +-70 ms (methods that place downbeats)
  off   median signed distance from a found beat to the true one, ms
  late  seconds from the first true beat to the first found one
  tail  beats found after the music's last beat (in its ring-out)
  ms/min  processor milliseconds per minute of song
A beat tracker's tempo is the median of its own beat intervals; aubio-cli's
is what `aubio tempo` prints, vorla's what our beat tracker reports (the
tempo of its grid). Steady songs
and the drifting and stepping ones are summed up apart.
"""

import collections
import math
import os
import statistics
import sys
import warnings

import numpy as np
import mir_eval

warnings.filterwarnings("ignore")  # mir_eval warns on empty beat lists; those score 0

BEAT_METHODS = ["vorla", "qm", "qm-meter", "aubio", "aubio-cli"]
TEMPO_METHODS = BEAT_METHODS


def read_beats(path):
    times, in_bar = [], []
    if not os.path.exists(path):
        return np.array([]), None
    with open(path) as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            times.append(float(fields[0]))
            if len(fields) > 1:
                in_bar.append(int(fields[1]))
    return np.array(times), (np.array(in_bar) if len(in_bar) == len(times) and in_bar else None)


def median_tempo(times):
    if len(times) < 2:
        return 0.0
    return 60.0 / float(np.median(np.diff(times)))


def tempo_hits(estimate, reference):
    def near(factor):
        return estimate > 0 and abs(estimate - reference * factor) <= 0.04 * reference * factor
    return near(1.0), any(near(f) for f in (1.0, 2.0, 0.5, 3.0, 1.0 / 3.0))


def offset_ms(reference, estimate):
    errors = []
    for t in estimate:
        if len(reference) == 0:
            break
        nearest = reference[np.argmin(np.abs(reference - t))]
        if abs(t - nearest) <= 0.07:
            errors.append(t - nearest)
    return 1000.0 * statistics.median(errors) if errors else float("nan")


def score_song(songs, out, name, timing):
    reference, ref_bar = read_beats(os.path.join(songs, name + ".beats"))
    ref_tempo = median_tempo(reference)
    ref_trimmed = mir_eval.beat.trim_beats(reference)
    ref_down = mir_eval.beat.trim_beats(reference[ref_bar == 1])
    row = {"ref_bpm": ref_tempo}
    for method in TEMPO_METHODS:
        figures = {}
        if method in BEAT_METHODS:
            estimate, est_bar = read_beats(os.path.join(out, method, name + ".beats"))
            est_trimmed = mir_eval.beat.trim_beats(estimate)
            figures["F"] = mir_eval.beat.f_measure(ref_trimmed, est_trimmed)
            _, cmlt, _, amlt = mir_eval.beat.continuity(ref_trimmed, est_trimmed)
            figures["CMLt"], figures["AMLt"] = cmlt, amlt
            figures["off"] = offset_ms(reference, estimate)
            figures["late"] = (estimate[0] - reference[0]) if len(estimate) else float("nan")
            figures["tail"] = float(np.sum(estimate > reference[-1] + 0.07))
            bpm = median_tempo(estimate)
            if method in ("aubio-cli", "vorla"):
                bpm = timing.get((name, method), (0, 0, 0))[2]
            if est_bar is not None:  # the method places downbeats
                figures["DbF"] = mir_eval.beat.f_measure(ref_down, mir_eval.beat.trim_beats(estimate[est_bar == 1]))
        else:
            bpm = timing.get((name, method), (0, 0, 0))[2]
        figures["bpm"] = bpm
        figures["ACC1"], figures["ACC2"] = (float(x) for x in tempo_hits(bpm, ref_tempo))
        row[method] = figures
    return row


def read_timing(out):
    """timing.tsv, then timing-*.tsv over it (a later run of one method)."""
    timing = {}
    files = ["timing.tsv"] + sorted(f for f in os.listdir(out) if f.startswith("timing-") and f.endswith(".tsv"))
    for name in files:
        with open(os.path.join(out, name)) as f:
            for line in f.read().splitlines()[1:]:
                song, method, seconds, ms, bpm = line.split("\t")
                timing[(song, method)] = (float(seconds), float(ms), float(bpm))
    return timing


def mean(values):
    values = [v for v in values if not math.isnan(v)]
    return sum(values) / len(values) if values else float("nan")


def summary(title, names, rows, timing):
    print("\n%s (%d songs)" % (title, len(names)))
    header = "%-10s %5s %5s %5s %5s %5s %5s %7s %6s %5s %8s" % ("method", "ACC1", "ACC2", "F", "CMLt", "AMLt", "DbF", "off ms",
                                                               "late s", "tail", "ms/min")
    print(header)
    for method in TEMPO_METHODS:
        cells = [mean([rows[n][method]["ACC1"] for n in names]), mean([rows[n][method]["ACC2"] for n in names])]
        line = "%-10s %5.2f %5.2f" % (method, cells[0], cells[1])
        for key in ("F", "CMLt", "AMLt", "DbF"):
            values = [rows[n][method][key] for n in names if key in rows[n][method]]
            line += "  %4.2f" % mean(values) if values else "     -"
        offsets = [rows[n][method]["off"] for n in names if "off" in rows[n][method]]
        line += " %7.1f" % mean(offsets) if offsets else "       -"
        for key, form in (("late", " %6.2f"), ("tail", " %5.1f")):
            values = [rows[n][method][key] for n in names if key in rows[n][method]]
            line += form % mean(values) if values else " " * (len(form % 0.0))
        spent = [timing[(n, method)] for n in names if (n, method) in timing]
        if spent:
            line += " %8.0f" % (sum(ms for _, ms, _ in spent) / (sum(s for s, _, _ in spent) / 60.0))
        print(line)
    extra = [m for m in ("qm-beats-only", "vorla-beats-only", "vorla-chords", "decode") if (names[0], m) in timing]
    for method in extra:
        spent = [timing[(n, method)] for n in names]
        print("%s%9.0f" % (method.ljust(len(header) - 9), sum(ms for _, ms, _ in spent) / (sum(s for s, _, _ in spent) / 60.0)))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: score_beats.py SONG_FOLDER OUT_FOLDER")
    songs, out = sys.argv[1], sys.argv[2]
    with open(os.path.join(songs, "songs.tsv")) as f:
        listing = [line.split("\t") for line in f.read().splitlines()[1:] if line]
    timing = read_timing(out)
    rows = {name: score_song(songs, out, name, timing) for name, _, _, _ in listing}

    print("Per song: found tempo, beat F / CMLt / AMLt, downbeat F (qm: four to the bar; qm-meter: the true meter;"
          " vorla: when it places downbeats)")
    print("%-24s %6s | %-32s | %-32s | %5s | %-24s | %-24s" % (
        "song", "bpm", "vorla bpm F    CMLt AMLt DbF", "qm  bpm  F    CMLt AMLt DbF", "DbF*", "aubio  bpm  F    CMLt AMLt",
        "aubio-cli bpm F  CMLt AMLt"))
    for name, _, _, _ in listing:
        r = rows[name]
        def beats(m):
            f = r[m]
            return "%6.1f %4.2f %4.2f %4.2f" % (f["bpm"], f["F"], f["CMLt"], f["AMLt"])
        def downbeats(m):
            return "%4.2f" % r[m]["DbF"] if "DbF" in r[m] else "   -"
        print("%-24s %6.1f | %s %s | %s %s | %5s | %s | %s" % (
            name, r["ref_bpm"], beats("vorla"), downbeats("vorla"), beats("qm"), downbeats("qm"), downbeats("qm-meter"),
            beats("aubio"), beats("aubio-cli")))

    groups = collections.OrderedDict()
    groups["Steady songs"] = [n for n, _, kind, _ in listing if kind == "steady"]
    groups["Drifting and stepping songs"] = [n for n, _, kind, _ in listing if kind != "steady"]
    for title, names in groups.items():
        if names:
            summary(title, names, rows, timing)

    print("\nSteady songs by kind (beat F / CMLt / ACC1)")
    kinds = collections.OrderedDict([
        ("4/4", lambda n, bar: bar == "4"), ("3/4", lambda n, bar: bar == "3"),
        ("drums", lambda n, bar: "drums" in n or "halftime" in n or "swing" in n),
        ("no drums", lambda n, bar: not ("drums" in n or "halftime" in n or "swing" in n)),
        ("swing", lambda n, bar: "swing" in n), ("half-time", lambda n, bar: "halftime" in n),
        ("synco bass", lambda n, bar: "sync" in n), ("pad ballad", lambda n, bar: "pad_ballad" in n),
        ("< 90 BPM", lambda n, bar: int(n[1:4]) < 90), ("> 150 BPM", lambda n, bar: int(n[1:4]) > 150),
    ])
    print("%-11s %3s  %-16s %-16s %-16s %-16s" % ("kind", "n", "vorla", "qm", "aubio", "aubio-cli"))
    for kind, test in kinds.items():
        names = [n for n, bar, k, _ in listing if k == "steady" and test(n, bar)]
        if not names:
            continue
        line = "%-11s %3d " % (kind, len(names))
        for method in ("vorla", "qm", "aubio", "aubio-cli"):
            line += " %4.2f/%4.2f/%4.2f" % tuple(mean([rows[n][method][k] for n in names]) for k in ("F", "CMLt", "ACC1"))
        print(line)


if __name__ == "__main__":
    main()
