#!/usr/bin/python3
"""Renders the beat benchmark's songs, whose beats and downbeats are known
exactly because we place every note ourselves.

make_songs.py OUTPUT_FOLDER

For each song it writes NAME.mid (the score), NAME.wav (rendered by
FluidSynth with the Debian General MIDI soundfont) and NAME.beats: one line
per beat, "time<TAB>beat-in-bar" (1 = downbeat), the form mir_eval reads.
songs.tsv lists every song with its meter, its tempo kind (steady, drift,
step) and its nominal tempo. The reference comes from the score's beat grid
and from nothing else; the notes are played on that grid with a few
milliseconds of human unevenness, so a tracker has to find the beat rather
than a sample-exact click. Everything is seeded: the same folder comes out
byte for byte on every run.
"""

import math
import os
import random
import subprocess
import sys

import mido

SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
TICKS_PER_SECOND = 2000  # the MIDI file runs at a fixed 120 BPM, 1000 ticks a quarter: 0.5 ms a tick
SONG_SECONDS = 50.0

# name, nominal bpm, beats per bar, drums, bass, keys, tempo kind
# drums: none | straight | halftime | swing | three
# bass:  none | roots | sync | walk | waltz
# keys:  block | arp | pad | comp | waltz | ballad
SONGS = [
    ("s050_44_drums",        50, 4, "straight", "roots", "block", "steady"),
    ("s055_44_pad_ballad",   55, 4, "none",     "none",  "ballad", "steady"),
    ("s060_44_piano",        60, 4, "none",     "roots", "block", "steady"),
    ("s064_34_waltz_piano",  64, 3, "none",     "waltz", "waltz", "steady"),
    ("s068_44_halftime",     68, 4, "halftime", "roots", "pad",   "steady"),
    ("s072_44_arp",          72, 4, "none",     "none",  "arp",   "steady"),
    ("s076_34_drums",        76, 3, "three",    "roots", "block", "steady"),
    ("s080_44_swing",        80, 4, "swing",    "walk",  "comp",  "steady"),
    ("s084_44_syncbass_pad", 84, 4, "none",     "sync",  "pad",   "steady"),
    ("s088_44_drums_sync",   88, 4, "straight", "sync",  "block", "steady"),
    ("s092_34_drums_waltz",  92, 3, "three",    "waltz", "waltz", "steady"),
    ("s096_44_halftime_sync", 96, 4, "halftime", "sync", "pad",   "steady"),
    ("s100_44_swing",       100, 4, "swing",    "walk",  "comp",  "steady"),
    ("s104_44_arp_bass",    104, 4, "none",     "roots", "arp",   "steady"),
    ("s108_44_drums_sync",  108, 4, "straight", "sync",  "block", "steady"),
    ("s112_34_piano",       112, 3, "none",     "waltz", "waltz", "steady"),
    ("s116_44_drums_arp",   116, 4, "straight", "roots", "arp",   "steady"),
    ("s120_44_swing",       120, 4, "swing",    "walk",  "comp",  "steady"),
    ("s124_44_halftime",    124, 4, "halftime", "roots", "block", "steady"),
    ("s128_44_drums_sync",  128, 4, "straight", "sync",  "pad",   "steady"),
    ("s132_34_drums",       132, 3, "three",    "roots", "waltz", "steady"),
    ("s138_44_piano",       138, 4, "none",     "roots", "block", "steady"),
    ("s144_44_drums",       144, 4, "straight", "roots", "block", "steady"),
    ("s150_44_swing",       150, 4, "swing",    "walk",  "comp",  "steady"),
    ("s156_34_piano",       156, 3, "none",     "waltz", "waltz", "steady"),
    ("s160_44_halftime_sync", 160, 4, "halftime", "sync", "block", "steady"),
    ("s168_44_drums_pad",   168, 4, "straight", "roots", "pad",   "steady"),
    ("s176_34_drums",       176, 3, "three",    "roots", "waltz", "steady"),
    ("s184_44_drums_sync",  184, 4, "straight", "sync",  "block", "steady"),
    ("s192_44_piano",       192, 4, "none",     "roots", "block", "steady"),
    ("s200_44_drums",       200, 4, "straight", "roots", "block", "steady"),
    ("d096_44_drift_drums",  96, 4, "straight", "roots", "block", "drift"),
    ("d120_44_ramp_piano",  120, 4, "none",     "roots", "block", "ramp"),
    ("t090_44_step_drums",   90, 4, "straight", "sync",  "block", "step:120"),
    ("t150_44_step_piano",  150, 4, "none",     "roots", "block", "step:112"),
]

PROGRESSIONS = [
    [0, 9, 5, 7],    # I vi IV V
    [0, 7, 9, 5],    # I V vi IV
    [9, 5, 0, 7],    # vi IV I V
    [0, 5, 2, 7],    # I IV ii V
]
MINOR_DEGREES = {9, 2, 4}

KICK, SNARE, STICK, CLOSED_HAT, PEDAL_HAT, RIDE, CRASH = 36, 38, 37, 42, 44, 51, 49


def beat_times(bpm, beats_per_bar, kind, start):
    """The score's beat grid: every beat's time, the beat after the last
    included (so each beat has a length), and the bar count."""
    bars = max(8, int(math.ceil(SONG_SECONDS / (beats_per_bar * 60.0 / bpm))))
    count = bars * beats_per_bar
    times = [start]
    for k in range(count):
        if kind == "drift":          # a slow sway of ±3 % over about 40 s
            tempo = bpm * (1.0 + 0.03 * math.sin(2.0 * math.pi * times[-1] / 40.0))
        elif kind == "ramp":         # a band pushing from 3 % under to 3 % over
            tempo = bpm * (0.97 + 0.06 * k / count)
        elif kind.startswith("step:"):  # a new tempo from the middle bar on
            tempo = bpm if k < (bars // 2) * beats_per_bar else float(kind.split(":")[1])
        else:
            tempo = bpm
        times.append(times[-1] + 60.0 / tempo)
    return times, bars


class Score:
    def __init__(self, grid, rng, swing):
        self.grid = grid
        self.rng = rng
        self.swing = swing
        self.notes = []  # (time, duration, channel, key, velocity)

    def time_at(self, beat):
        """Seconds at a position counted in beats from the first downbeat;
        the off-beat eighth moves to two thirds of the beat when swung."""
        whole = int(math.floor(beat))
        fraction = beat - whole
        if self.swing and abs(fraction - 0.5) < 1e-9:
            fraction = 2.0 / 3.0
        whole = min(whole, len(self.grid) - 2)
        return self.grid[whole] + fraction * (self.grid[whole + 1] - self.grid[whole])

    def play(self, channel, key, beat, length, velocity, jitter=0.003):
        start = self.time_at(beat) + max(-0.008, min(0.008, self.rng.gauss(0.0, jitter)))
        end = self.time_at(beat + length)
        velocity = max(1, min(127, int(velocity + self.rng.gauss(0.0, 5.0))))
        self.notes.append((max(0.0, start), max(0.05, end - start), channel, key, velocity))


def chord_tones(root, minor):
    return [root, root + (3 if minor else 4), root + 7]


def write_song(song, folder, seed):
    name, bpm, per_bar, drums, bass, keys, kind = song
    rng = random.Random(seed)
    start = 0.4 + rng.random() * 0.6
    grid, bars = beat_times(bpm, per_bar, kind, start)
    score = Score(grid, rng, drums == "swing")
    tonic = 48 + rng.randrange(12)
    progression = PROGRESSIONS[rng.randrange(len(PROGRESSIONS))]

    keys_program = {"block": 0, "arp": 24 if bass != "none" else 0, "pad": 48, "comp": 4,
                    "waltz": 0, "ballad": 89}[keys]
    programs = {0: keys_program, 1: 33 if bass != "walk" else 32}

    for bar in range(bars):
        b0 = bar * per_bar
        degree = progression[bar % 4]
        minor = degree in MINOR_DEGREES
        root = tonic + degree
        triad = [n + 12 for n in chord_tones(root, minor)]
        next_root = tonic + progression[(bar + 1) % 4]

        # keys
        if keys == "block":
            for b in range(per_bar):
                for n in triad:
                    score.play(0, n, b0 + b, 0.8, 78 if b == 0 else 64)
        elif keys == "arp":
            pattern = triad + [triad[0] + 12, triad[2], triad[1]] + triad[:2]
            for i in range(per_bar * 2):
                score.play(0, pattern[i % len(pattern)], b0 + i * 0.5, 0.5, 70 if i == 0 else 58)
        elif keys in ("pad", "ballad"):
            for n in triad + ([triad[0] - 12] if keys == "ballad" else []):
                score.play(0, n, b0, per_bar - 0.05, 72 if keys == "ballad" else 55)
        elif keys == "comp":
            for b in (0.0, 1.5, 3.0):
                for n in triad:
                    score.play(0, n, b0 + b, 0.4, 66)
        elif keys == "waltz":
            for b in range(1, per_bar):
                for n in triad:
                    score.play(0, n, b0 + b, 0.7, 60)
            if bass == "none":
                score.play(0, root, b0, 0.9, 75)

        # bass
        fifth = root + 7
        if bass == "roots":
            steps = [(0, root), (1, fifth), (2, root), (3, fifth)][:per_bar]
            for b, n in steps:
                score.play(1, n - 12, b0 + b, 0.9, 92 if b == 0 else 78)
        elif bass == "sync":
            for b, n, v in [(0, root, 95), (0.75, root, 80), (1.5, fifth, 80), (2.5, root, 82),
                            (3.5, next_root, 84)]:
                score.play(1, n - 12, b0 + b, 0.45, v)
        elif bass == "walk":
            tones = chord_tones(root, minor)
            for b, n in enumerate([tones[0], tones[1], tones[2], next_root - 1]):
                score.play(1, n - 12, b0 + b, 0.95, 85 if b == 0 else 75)
        elif bass == "waltz":
            score.play(1, root - 12, b0, 0.95, 92)

        # drums (channel 9): a crash opens every eight-bar phrase
        if drums != "none" and bar % 8 == 0:
            score.play(9, CRASH, b0, 1.0, 90)
        if drums == "straight":
            for b in (0, 2, 2.5):
                score.play(9, KICK, b0 + b, 0.2, 100 if b == 0 else 88)
            for b in (1, 3):
                score.play(9, SNARE, b0 + b, 0.2, 96)
            for i in range(8):
                score.play(9, CLOSED_HAT, b0 + i * 0.5, 0.1, 72 if i % 2 == 0 else 52)
        elif drums == "halftime":
            for b in (0, 1.5):
                score.play(9, KICK, b0 + b, 0.2, 100 if b == 0 else 80)
            score.play(9, SNARE, b0 + 2, 0.2, 100)
            for i in range(8):
                score.play(9, CLOSED_HAT, b0 + i * 0.5, 0.1, 66 if i % 2 == 0 else 48)
        elif drums == "swing":
            for b in (0, 1, 1.5, 2, 3, 3.5):
                score.play(9, RIDE, b0 + b, 0.3, 80 if b in (1, 3) else 64)
            for b in (1, 3):
                score.play(9, PEDAL_HAT, b0 + b, 0.1, 70)
            for b in (0, 2):
                score.play(9, KICK, b0 + b, 0.2, 60)
            if bar % 2 == 1:
                score.play(9, STICK, b0 + 2.5, 0.1, 55)
        elif drums == "three":
            score.play(9, KICK, b0, 0.2, 100)
            for b in (1, 2):
                score.play(9, SNARE, b0 + b, 0.2, 70)
            for i in range(per_bar * 2):
                score.play(9, CLOSED_HAT, b0 + i * 0.5, 0.1, 70 if i % 2 == 0 else 50)

    # a final chord on the bar after the last, so the song ends on a downbeat
    end_beat = bars * per_bar
    final = tonic + progression[0]
    for n in chord_tones(final + 12, False):
        score.play(0, n, end_beat, 1.0, 70, jitter=0.0)

    midi = mido.MidiFile(ticks_per_beat=1000)
    track = mido.MidiTrack()
    midi.tracks.append(track)
    track.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    events = []
    for channel, program in programs.items():
        events.append((0, 0, mido.Message("program_change", channel=channel, program=program)))
    for start_s, length_s, channel, key, velocity in score.notes:
        on = int(round(start_s * TICKS_PER_SECOND))
        off = on + int(round(length_s * TICKS_PER_SECOND))
        events.append((on, 2, mido.Message("note_on", channel=channel, note=key, velocity=velocity)))
        events.append((off, 1, mido.Message("note_off", channel=channel, note=key, velocity=0)))
    events.sort(key=lambda e: (e[0], e[1]))
    last = 0
    for tick, _, message in events:
        track.append(message.copy(time=tick - last))
        last = tick
    # two seconds for the last chord to ring out
    track.append(mido.MetaMessage("end_of_track", time=2 * TICKS_PER_SECOND))
    midi.save(os.path.join(folder, name + ".mid"))

    with open(os.path.join(folder, name + ".beats"), "w") as out:
        for k, t in enumerate(grid):
            out.write("%.4f\t%d\n" % (t, k % per_bar + 1))
    return name, per_bar, "drift" if kind == "ramp" else kind.split(":")[0], bpm


def render(folder, name):
    midi = os.path.join(folder, name + ".mid")
    wav = os.path.join(folder, name + ".wav")
    subprocess.run(["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.6", "-r", "44100",
                    "-F", wav, SOUNDFONT, midi], check=True, stdout=subprocess.DEVNULL)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_songs.py OUTPUT_FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    if not os.path.exists(SOUNDFONT):
        sys.exit("The General MIDI soundfont is missing (%s): run scripts/setup.sh" % SOUNDFONT)
    with open(os.path.join(folder, "songs.tsv"), "w") as listing:
        listing.write("name\tbeats_per_bar\tkind\tbpm\n")
        for index, song in enumerate(SONGS):
            name, per_bar, kind, bpm = write_song(song, folder, 1000 + index)
            listing.write("%s\t%d\t%s\t%d\n" % (name, per_bar, kind, bpm))
    names = [song[0] for song in SONGS]
    # two renderers at a time: the machine is shared
    running = []
    for name in names:
        running.append(subprocess.Popen(["/usr/bin/python3", __file__, "--render", folder, name]))
        if len(running) == 2:
            if running.pop(0).wait() != 0:
                sys.exit("rendering failed")
    for process in running:
        if process.wait() != 0:
            sys.exit("rendering failed")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--render":
        render(sys.argv[2], sys.argv[3])
    else:
        main()
