#!/usr/bin/python3
"""Renders the time-stretch benchmark's material: short sounds whose pitch,
onsets and spectrum are known, so that what a stretcher does to them can be
measured.

make_material.py WORK_FOLDER

Writes, all 48 kHz stereo WAV:
  sine.wav    440 Hz, 4 s, at -6 dBFS
  piano.wav   the C major triad C4 E4 G4 on the General MIDI piano, held 4 s
  drums.wav   kick, snare and closed hi-hat at 100 BPM, 8 s;
              drums.onsets lists every hit's time in seconds, from the score
  vowel.wav   a held "a" from espeak-ng, silence trimmed off both ends
  song.wav    one song of the beat benchmark (drums, syncopated bass, block
              chords on the piano), rendered at 48 kHz
Everything is seeded or synthetic: the same folder comes out on every run.
"""

import math
import os
import struct
import subprocess
import sys
import wave

import mido

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "beats"))
import make_songs  # noqa: E402  (the beat benchmark's scores)

RATE = 48000
SOUNDFONT = make_songs.SOUNDFONT
SONG = "s108_44_drums_sync"
KICK, SNARE, CLOSED_HAT = 36, 38, 42


def write_sine(path, frequency=440.0, seconds=4.0, level=0.5):
    frames = int(RATE * seconds)
    data = bytearray()
    for n in range(frames):
        value = int(round(level * math.sin(2.0 * math.pi * frequency * n / RATE) * 8388607))
        sample = struct.pack("<i", value)[:3]
        data += sample + sample
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(3)
        out.setframerate(RATE)
        out.writeframes(bytes(data))


def save_midi(path, notes, end_seconds):
    """notes: (start s, length s, channel, key, velocity); the file runs at
    120 BPM with 1000 ticks a quarter, so a tick is 0.5 ms."""
    ticks = 2000
    midi = mido.MidiFile(ticks_per_beat=1000)
    track = mido.MidiTrack()
    midi.tracks.append(track)
    track.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    events = [(0, 0, mido.Message("program_change", channel=0, program=0))]
    for start, length, channel, key, velocity in notes:
        on = int(round(start * ticks))
        events.append((on, 2, mido.Message("note_on", channel=channel, note=key, velocity=velocity)))
        events.append((on + int(round(length * ticks)), 1,
                       mido.Message("note_off", channel=channel, note=key, velocity=0)))
    events.sort(key=lambda e: (e[0], e[1]))
    last = 0
    for tick, _, message in events:
        track.append(message.copy(time=tick - last))
        last = tick
    track.append(mido.MetaMessage("end_of_track", time=max(0, int(end_seconds * ticks) - last)))
    midi.save(path)


def render(midi, wav):
    # no reverb or chorus: their modulation would blur the pitch being measured
    subprocess.run(["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.6", "-r", str(RATE),
                    "-F", wav, SOUNDFONT, midi], check=True, stdout=subprocess.DEVNULL)


def piano(folder):
    notes = [(0.1, 4.0, 0, key, 80) for key in (60, 64, 67)]
    save_midi(os.path.join(folder, "piano.mid"), notes, 4.6)
    render(os.path.join(folder, "piano.mid"), os.path.join(folder, "piano.wav"))


def drums(folder):
    """Two bars of 4/4 at 100 BPM and the first beats of a third: a hi-hat on
    every eighth, kick on 1 and 3 (and the "and" of 3), snare on 2 and 4.
    Every eighth is an onset, 300 ms apart."""
    beat = 60.0 / 100.0
    start = 0.5
    notes = []
    onsets = []
    for eighth in range(24):
        t = start + eighth * beat / 2.0
        position = (eighth % 8) / 2.0
        onsets.append(t)
        notes.append((t, 0.1, 9, CLOSED_HAT, 80 if eighth % 2 == 0 else 60))
        if position in (0.0, 2.0, 2.5):
            notes.append((t, 0.2, 9, KICK, 100))
        if position in (1.0, 3.0):
            notes.append((t, 0.2, 9, SNARE, 100))
    save_midi(os.path.join(folder, "drums.mid"), notes, 8.0)
    render(os.path.join(folder, "drums.mid"), os.path.join(folder, "drums.wav"))
    with open(os.path.join(folder, "drums.onsets"), "w") as out:
        for t in onsets:
            out.write("%.4f\n" % t)


def vowel(folder):
    raw = os.path.join(folder, "vowel-22k.wav")
    # espeak-ng's phoneme input: eight long "a" in a row make one held vowel
    subprocess.run(["espeak-ng", "-w", raw, "-s", "80", "-p", "50", "[[a:a:a:a:a:a:a:a:]]"], check=True)
    trim = ["silence", "1", "0.005", "0.5%"]
    subprocess.run(["sox", "-D", raw, "-r", str(RATE), "-c", "2", "-b", "24",
                    os.path.join(folder, "vowel.wav")] + trim + ["reverse"] + trim + ["reverse"],
                   check=True)
    os.remove(raw)


def song(folder):
    index = [s[0] for s in make_songs.SONGS].index(SONG)
    make_songs.write_song(make_songs.SONGS[index], folder, 1000 + index)
    render(os.path.join(folder, SONG + ".mid"), os.path.join(folder, "song.wav"))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_material.py WORK_FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    if not os.path.exists(SOUNDFONT):
        sys.exit("The General MIDI soundfont is missing (%s): run scripts/setup.sh" % SOUNDFONT)
    write_sine(os.path.join(folder, "sine.wav"))
    piano(folder)
    drums(folder)
    vowel(folder)
    song(folder)


if __name__ == "__main__":
    main()
