#!/usr/bin/python3
"""One line of facts about a saved session (XML text on standard input), for
the user walk-through:

    tracks=a.wav:analysed,b.wav:pending active=2 capo=2 chords=N,C,Am7,F lyrics=2.00:one|6.00:two title=...

Tracks are named by their audio file with their status ("pending",
"analysed", or the status as saved); `active` is the 1-based place of
the current track; `chords` and `lyrics` are the current song's, lyric
lines as "start:text" (start "-" when untimed)."""
import os
import sys
import xml.etree.ElementTree as ET

STATUS = {"waiting": "pending", "analysed": "analysed"}

root = ET.fromstring(sys.stdin.read())
if root.tag != "VORLA_CHORD_STATE":
    sys.exit(f"not a session: {root.tag}")

params = {p.get("id"): p.get("value") for p in root.findall("PARAM")}
document = root.find("VORLA_CHORD_DOCUMENT")
chords = [c.get("label", "") for c in document.findall("CHORD")] if document is not None else []
lyrics = []
if document is not None:
    for line in document.findall("LYRIC"):
        start = float(line.get("start", "-1"))
        lyrics.append(f"{start:.2f}:{line.get('text', '')}" if start >= 0 else f"-:{line.get('text', '')}")

library = root.find("LIBRARY")
tracks = library.findall("TRACK") if library is not None else []
names = []
for t in tracks:
    doc = t.find("VORLA_CHORD_DOCUMENT")
    source = doc.get("source", "") if doc is not None else ""
    status = t.get("status", "")
    names.append(f"{os.path.basename(source)}:{STATUS.get(status, status)}")
active_id = library.get("activeId", "") if library is not None else ""
active = next((i + 1 for i, t in enumerate(tracks) if t.get("id") == active_id), 0)

capo = params.get("capo")
print(f"tracks={','.join(names)} active={active} capo={float(capo):g} " if capo is not None else
      f"tracks={','.join(names)} active={active} capo=- ", end="")
print(f"chords={','.join(chords)} lyrics={'|'.join(lyrics)} "
      f"source={os.path.basename(document.get('source', '')) if document is not None else ''}")
