#!/usr/bin/python3
"""One line of facts about a saved session (XML text on standard input):
the export tempo, transposition and capo, the current song's chord labels,
the music list by audio file name and its number of chords, and which track is current.

    bpm=87.5 transpose=3 capo=2 chords=C,Am,F,G tracks=a.wav/1,b.wav/4 active=2

Tracks are named by their audio file; `active` is the 1-based place of the
current track in the list (0 when none matches)."""
import os
import sys
import xml.etree.ElementTree as ET

root = ET.fromstring(sys.stdin.read())
if root.tag != "VORLA_CHORD_STATE" or root.get("schemaVersion") != "1":
    sys.exit(f"not a session: {root.tag} schemaVersion={root.get('schemaVersion')}")

params = {p.get("id"): p.get("value") for p in root.findall("PARAM")}
number = lambda v: f"{float(v):g}" if v is not None else "-"
document = root.find("VORLA_CHORD_DOCUMENT")
chords = [c.get("label", "") for c in document.findall("CHORD")] if document is not None else []
library = root.find("LIBRARY")
tracks = library.findall("TRACK") if library is not None else []
names = []
for t in tracks:
    doc = t.find("VORLA_CHORD_DOCUMENT")
    source = doc.get("source", "") if doc is not None else ""
    names.append(f"{os.path.basename(source)}/{len(doc.findall('CHORD')) if doc is not None else 0}")
active_id = library.get("activeId", "") if library is not None else ""
active = next((i + 1 for i, t in enumerate(tracks) if t.get("id") == active_id), 0)

print(f"bpm={number(params.get('bpm'))} transpose={number(params.get('transpose'))} "
      f"capo={number(params.get('capo'))} chords={','.join(chords)} "
      f"tracks={','.join(names)} active={active}")
