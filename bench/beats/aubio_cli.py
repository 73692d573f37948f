#!/usr/bin/python3
"""Runs aubio's own command line, the peer a user could pick up instead,
on every song: `aubio beat` for beats, `aubio tempo` for the tempo.

aubio_cli.py SONG_FOLDER OUT_FOLDER

Writes OUT_FOLDER/aubio-cli/NAME.beats and appends to OUT_FOLDER/timing.tsv
(made by beat_bench) the processor time both commands took together.
"""

import os
import resource
import subprocess
import sys
import wave


def child_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: aubio_cli.py SONG_FOLDER OUT_FOLDER")
    songs, out = sys.argv[1], sys.argv[2]
    folder = os.path.join(out, "aubio-cli")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(songs, "songs.tsv")) as listing:
        names = [line.split("\t")[0] for line in listing.read().splitlines()[1:] if line]
    with open(os.path.join(out, "timing.tsv"), "a") as timing:
        for name in names:
            wav = os.path.join(songs, name + ".wav")
            with wave.open(wav) as w:
                seconds = w.getnframes() / w.getframerate()
            before = child_seconds()
            beats = subprocess.run(["aubio", "beat", wav], check=True, capture_output=True, text=True).stdout
            tempo = subprocess.run(["aubio", "tempo", wav], check=True, capture_output=True, text=True).stdout
            spent = (child_seconds() - before) * 1000.0
            bpm = float(tempo.split()[0]) if tempo.split() else 0.0
            with open(os.path.join(folder, name + ".beats"), "w") as f:
                for line in beats.splitlines():
                    if line.strip():
                        f.write(line.split()[0] + "\n")
            timing.write("%s\taubio-cli\t%f\t%f\t%f\n" % (name, seconds, spent, bpm))
            print("%s: aubio %s" % (name, tempo.strip()), flush=True)


if __name__ == "__main__":
    main()
