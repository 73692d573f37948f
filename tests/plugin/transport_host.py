#!/usr/bin/python3
"""The rest of a studio around a plug-in in a JACK host: a transport that
rolls from a chosen bar with a steady tempo, a player feeding a song into
the plug-in and a recorder taking what comes out.

Two JACK clients: NAME plays the song on out_1/out_2 and is the timebase
master (bar, beat and tick at BPM in 4/4, counted from frame 0 as bar 1);
NAME-rec records in_1/in_2. The graph then runs player -> plug-in ->
recorder in one cycle, with no loop that would delay the recording.

Reads commands on standard input, one a line, and answers on standard
output once each is done:
  play   locate to the start of BAR, roll, play the song once and stop the
         transport in the cycle where the song ends; answers "played"
  save   writes the recording as OUT, raw 32-bit float stereo: what
         arrived while the transport rolled, placed by transport frame
         from BAR on; answers "saved"
  quit   answers "bye" and leaves
Prints "ready" once both clients are active and the transport waits at BAR.
Usage: transport_host.py SONG.wav OUT.f32 NAME BAR BPM"""
import sys
import threading
import wave

import jack
import numpy

song_path, out_path, name, bar, bpm = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), float(sys.argv[5])

with wave.open(song_path, "rb") as w:
    if w.getsampwidth() != 2 or w.getnchannels() != 2:
        sys.exit("the song must be 16-bit stereo")
    rate = w.getframerate()
    song = numpy.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(numpy.float32).reshape(-1, 2) / 32768.0
length = len(song)

BEATS_PER_BAR, BEAT_TYPE, TICKS_PER_BEAT = 4, 4, 1920.0

player = jack.Client(name, no_start_server=True)
recorder = jack.Client(name + "-rec", no_start_server=True)
if player.samplerate != rate:
    sys.exit(f"the song's rate {rate} is not JACK's {player.samplerate}")
frames_per_beat = rate * 60.0 / bpm
start = int(round((bar - 1) * BEATS_PER_BAR * frames_per_beat))

outs = [player.outports.register(f"out_{c + 1}") for c in range(2)]
ins = [recorder.inports.register(f"in_{c + 1}") for c in range(2)]
# Room for the song and as much again: whatever latency the plug-in reports,
# its output of the song's last sample arrives well within.
recording = numpy.zeros((2 * length, 2), dtype=numpy.float32)
playing = threading.Event()
played = threading.Event()


def song_index(client):
    state, position = client.transport_query_struct()
    if state != jack.ROLLING:
        return None
    return position.frame - start


@player.set_process_callback
def play(frames):
    index = song_index(player) if playing.is_set() else None
    for c, port in enumerate(outs):
        buffer = numpy.frombuffer(port.get_buffer(), dtype=numpy.float32)
        buffer.fill(0.0)
        if index is not None and index < length:
            lo, hi = max(index, 0), min(index + frames, length)
            if lo < hi:
                buffer[lo - index:hi - index] = song[lo:hi, c]
    if index is not None and index + frames >= length and not played.is_set():
        # The cycle that plays the song's last sample is the transport's last.
        player.transport_stop()
        played.set()


@recorder.set_process_callback
def record(frames):
    index = song_index(recorder) if playing.is_set() else None
    if index is None or index < 0 or index + frames > len(recording):
        return
    for c, port in enumerate(ins):
        recording[index:index + frames, c] = numpy.frombuffer(port.get_buffer(), dtype=numpy.float32)


@player.set_timebase_callback
def timebase(state, blocksize, position, new_position):
    beats = position.frame / frames_per_beat
    whole = int(beats)
    position.valid |= jack._lib.JackPositionBBT
    position.bar = whole // BEATS_PER_BAR + 1
    position.beat = whole % BEATS_PER_BAR + 1
    position.tick = int((beats - whole) * TICKS_PER_BEAT)
    position.bar_start_tick = (position.bar - 1) * BEATS_PER_BAR * TICKS_PER_BEAT
    position.beats_per_bar = BEATS_PER_BAR
    position.beat_type = BEAT_TYPE
    position.ticks_per_beat = TICKS_PER_BEAT
    position.beats_per_minute = bpm


def answer(text):
    print(text, flush=True)


with player, recorder:
    player.transport_stop()
    player.transport_locate(start)
    answer("ready")
    for line in sys.stdin:
        command = line.strip()
        if command == "play":
            played.clear()
            player.transport_locate(start)
            playing.set()
            player.transport_start()
            played.wait()
            answer("played")
        elif command == "save":
            recording.tofile(out_path)
            answer("saved")
        elif command == "quit":
            break
    answer("bye")
