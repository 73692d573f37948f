#!/usr/bin/python3
"""Prints the session the app saved in its settings file, as XML text.

The settings hold it as JUCE's base64 (its own alphabet, bits taken from the
low end) of JUCE's binary XML block: a magic number, the text's size, the
text. Exits 1 with a reason when there is no readable session."""
import re
import struct
import sys

text = open(sys.argv[1], encoding="utf-8").read()
found = re.search(r'name="session" val="(\d+)\.([^"]*)"', text)
if not found:
    sys.exit("no session in the settings file")
count, encoded = found.groups()
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = 0
for i, ch in enumerate(encoded):
    bits |= alphabet.index(ch) << (6 * i)
n = int(count)
data = (bits & ((1 << (8 * n)) - 1)).to_bytes(n, "little")
magic, size = struct.unpack("<II", data[:8])
if magic != 0x21324356:
    sys.exit("the session is not a JUCE binary XML block")
sys.stdout.write(data[8:8 + size].decode("utf-8"))
