#!/usr/bin/python3
"""Prints the state a host saved for the plug-in, as XML text.

DIR is an LV2 state folder as jalv writes it (state.ttl beside its
manifest). The Turtle is read by serdi, the reference reader, as N-Triples;
JUCE's LV2 wrapper keeps the plug-in's state in one string property ending
in ":StateString": JUCE's base64 (its own alphabet, bits taken from the low
end) of the plug-in's block, which for VORLA Chord is JUCE's binary XML: a
magic number, the text's size, the text. Exits 1 with a reason when there is
no readable state.
Usage: state_xml.py DIR"""
import os
import re
import struct
import subprocess
import sys

ttl = os.path.join(sys.argv[1], "state.ttl")
if not os.path.isfile(ttl):
    sys.exit(f"no state.ttl in {sys.argv[1]}")
triples = subprocess.run(["serdi", "-i", "turtle", "-o", "ntriples", ttl],
                         capture_output=True, text=True, check=True).stdout
found = re.search(r'<[^>]*:StateString> "(\d+)\.([^"]*)"', triples)
if not found:
    sys.exit("the saved state holds no plug-in state string")
count, encoded = found.groups()
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
data, bits, held = bytearray(), 0, 0
for ch in encoded:
    bits |= alphabet.index(ch) << held
    held += 6
    if held >= 8:
        data.append(bits & 0xFF)
        bits >>= 8
        held -= 8
data = bytes(data[:int(count)])
magic, size = struct.unpack("<II", data[:8])
if magic != 0x21324356:
    sys.exit("the plug-in's state is not a JUCE binary XML block")
sys.stdout.write(data[8:8 + size].decode("utf-8").rstrip("\0"))
