#!/usr/bin/env python3
"""What a screenshot of the app's window shows, in numbers.

Reads a PNG through ImageMagick (no Python imaging library needed) and answers
two questions about it:

  blocks PNG Y X0 X1       the chord blocks met along row Y between X0 and X1:
                           one line "start end colour" per block, colour being
                           "red" (the selected block) or "grey"
  share PNG X Y W H KIND   the share (0..1) of pixels in the rectangle that are
                           KIND: "field" (the timeline's empty background),
                           "block" (painted by a chord block), "red",
                           "selection" (selected text in a field that has
                           the keyboard) or "ink" (the dark of a label's
                           text, which a disabled control fades)
  brightness PNG X Y W H   the mean brightness (0..255) of the rectangle
  ink PNG X Y W H          the bounding box "x0 y0 x1 y1" (x1, y1 past the end)
                           of the pixels in the rectangle that stand out from
                           its most common colour: the text on a button
  area PNG X Y W H PX PY   the bounding box of the pixels in the rectangle of
                           the colour found at (PX, PY): a control's face
"""
import subprocess
import sys

FIELD = (0xF7, 0xF5, 0xEF)


def load(png):
    ppm = subprocess.run(["convert", png, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    # P6 header: magic, width, height, maximum value, then one whitespace byte.
    fields, pos = [], 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace():
            pos += 1
        if ppm[pos:pos + 1] == b"#":
            pos = ppm.index(b"\n", pos)
            continue
        end = pos
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit(f"window_pixels: unexpected picture format from convert: {fields}")
    width, height = int(fields[1]), int(fields[2])
    return width, height, ppm[pos + 1:]


def pixel(picture, x, y):
    width, _, data = picture
    i = 3 * (y * width + x)
    return data[i], data[i + 1], data[i + 2]


def is_field(c):
    return all(abs(a - b) <= 6 for a, b in zip(c, FIELD))


def is_block(c):
    # A block darkens the field far more than a grid line or the half-covered
    # pixel of the one-pixel gap between two joined blocks does.
    return c[1] < 222


def is_red(c):
    return c[0] > 150 and c[0] - c[1] > 60


def is_selection(c):
    # JUCE's text selection, a light blue over the field; in a field without
    # the keyboard it is drawn at half strength, far less blue than this.
    return c[2] - c[0] > 35 and c[1] - c[0] > 20


def is_ink(c):
    # The palette's ink is near black; a disabled control draws its text at
    # half strength over the paper, a mid grey.
    return sum(c) < 3 * 80


def blocks(picture, y, x0, x1):
    # Runs of block pixels of one colour; the selected block's smoothed edge
    # can touch its neighbour, so a change of colour also ends a run.
    kinds = [("red" if is_red(c) else "grey") if is_block(c) else None
             for c in (pixel(picture, x, y) for x in range(x0, x1))]
    runs, start = [], 0
    for x in range(1, len(kinds) + 1):
        if x == len(kinds) or kinds[x] != kinds[start]:
            if kinds[start] is not None:
                runs.append([start, x, kinds[start]])
            start = x
    # Narrower runs are the playhead or a grid line, not a block. One inside
    # a block (nothing but block pixels on either side) joins its two halves.
    found = []
    for run in runs:
        if run[1] - run[0] < 4:
            continue
        if found and found[-1][2] == run[2] and all(kinds[i] is not None for i in range(found[-1][1], run[0])):
            found[-1][1] = run[1]
        else:
            found.append(run)
    return [(x0 + a, x0 + b, kind) for a, b, kind in found]


def share(picture, x, y, w, h, kind):
    test = {"field": is_field, "block": is_block, "red": is_red, "selection": is_selection, "ink": is_ink}[kind]
    hits = sum(test(pixel(picture, i, j)) for j in range(y, y + h) for i in range(x, x + w))
    return hits / max(1, w * h)


def close(a, b, limit):
    return sum(abs(p - q) for p, q in zip(a, b)) <= limit


def bounding_box(picture, x, y, w, h, test):
    found = [(i, j) for j in range(y, y + h) for i in range(x, x + w) if test(pixel(picture, i, j))]
    if not found:
        return None
    xs, ys = [i for i, _ in found], [j for _, j in found]
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def ink(picture, x, y, w, h):
    counts = {}
    for j in range(y, y + h):
        for i in range(x, x + w):
            c = pixel(picture, i, j)
            counts[c] = counts.get(c, 0) + 1
    background = max(counts, key=counts.get)
    return bounding_box(picture, x, y, w, h, lambda c: not close(c, background, 96))


def area(picture, x, y, w, h, px, py):
    face = pixel(picture, px, py)
    return bounding_box(picture, x, y, w, h, lambda c: close(c, face, 12))


def main(argv):
    if len(argv) == 5 and argv[0] == "blocks":
        for start, end, colour in blocks(load(argv[1]), *map(int, argv[2:5])):
            print(start, end, colour)
    elif len(argv) == 7 and argv[0] == "share":
        print(f"{share(load(argv[1]), *map(int, argv[2:6]), argv[6]):.4f}")
    elif len(argv) == 6 and argv[0] == "brightness":
        picture = load(argv[1])
        x, y, w, h = map(int, argv[2:6])
        values = [sum(pixel(picture, i, j)) / 3 for j in range(y, y + h) for i in range(x, x + w)]
        print(f"{sum(values) / max(1, len(values)):.1f}")
    elif len(argv) == 6 and argv[0] == "ink":
        box = ink(load(argv[1]), *map(int, argv[2:6]))
        print(*box if box else ["none"])
    elif len(argv) == 8 and argv[0] == "area":
        box = area(load(argv[1]), *map(int, argv[2:8]))
        print(*box if box else ["none"])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
