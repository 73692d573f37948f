#!/usr/bin/python3
"""The beat grid of a saved session's current song (session XML text on
standard input), for the beat grid story.

Without arguments it prints one line of facts:

    source=song.wav chords=8 beats=32 bpm=100.0 meter=4 downbeats=8 first=0.012

`bpm` is 60 over the middle of the beat-to-beat spans, `meter` the most
common number of beats from one downbeat (barBeat 1) to the next, `first`
the first beat's time. With `--beats` it prints the grid itself, one beat a
line as "time barBeat" ("-" when the beat has no place in a bar), so that
two grids can be compared exactly. Exits 1 with a reason when the session
has no current song."""
import collections
import os
import statistics
import sys
import xml.etree.ElementTree as ET

root = ET.fromstring(sys.stdin.read())
if root.tag != "VORLA_CHORD_STATE":
    sys.exit(f"not a session: {root.tag}")
document = root.find("VORLA_CHORD_DOCUMENT")
if document is None:
    sys.exit("the session has no current song")

beats = [(float(t.get("time")), t.get("barBeat", "-")) for t in document.findall("TEMPO")]
beats.sort()

if sys.argv[1:] == ["--beats"]:
    for time, place in beats:
        print(f"{time:.6f} {place}")
    sys.exit(0)

times = [time for time, _ in beats]
spans = [b - a for a, b in zip(times, times[1:])]
bpm = f"{60.0 / statistics.median(spans):.1f}" if spans else "-"
downbeats = [k for k, (_, place) in enumerate(beats) if place == "1"]
bars = collections.Counter(b - a for a, b in zip(downbeats, downbeats[1:]))
meter = bars.most_common(1)[0][0] if bars else "-"
first = f"{times[0]:.3f}" if times else "-"
print(f"source={os.path.basename(document.get('source', ''))} chords={len(document.findall('CHORD'))} "
      f"beats={len(beats)} bpm={bpm} meter={meter} downbeats={len(downbeats)} first={first}")
