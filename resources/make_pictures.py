#!/usr/bin/env python3
"""Draws the program's pictures into resources/pictures/ as RGBA PNG files.

The 16 x 16 pictures are drawn pixel by pixel, so they stay sharp at their only size; the
32 x 32 icon and the logo are drawn from shapes with 4 x 4 samples a pixel, so their slants
and curves are smoothed.
"""

import math
import struct
import zlib
from pathlib import Path

PICTURES = Path(__file__).resolve().parent / "pictures"


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples, 0..255."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    path.write_bytes(png)


def rgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


TRANSPARENT = (0, 0, 0, 0)

# The small printer on the network line, shared by the three state pictures.
STATE_PRINTER = [
    "................",
    "....KKKKKKKK....",
    "....KWWWWWWK....",
    "....KWwwwwWK....",
    "....KWWWWWWK....",
    ".KKKKWwwwwWKKKK.",
    ".KhhKWWWWWWKhhK.",
    ".KGGKKKKKKKKGGK.",
    ".KGGGGGGGGGGGGK.",
    ".KddddddddddddK.",
    ".KKKKKKKKKKKKKK.",
    ".......NN.......",
    ".......NN.......",
    ".......NN.......",
    "NNNNNNNNNNNNNNNN",
    "NNNNNNNNNNNNNNNN",
]

STATE_COLOURS = {
    "K": rgb("#262626"),  # outlines
    "W": rgb("#ffffff"),  # the sheet
    "w": rgb("#9a9a9a"),  # printed lines on the sheet
    "h": rgb("#d2d2d2"),  # lit top of the printer
    "G": rgb("#a4a4a4"),  # printer body
    "d": rgb("#7c7c7c"),  # shaded bottom of the body
    "N": rgb("#444444"),  # cable and network line
}

# The program's own icon at 16 x 16: a page with a red PDF band coming out of the printer.
MAIN_ICON_16 = [
    "...KKKKKKK......",
    "...KWWWWWKK.....",
    "...KWWWWWKhK....",
    "...KWWWWWKKKK...",
    "...KRRRRRRRRK...",
    "...KRRRRRRRRK...",
    "...KWWWWWWWWK...",
    "...KWwwwwwwWK...",
    "...KWWWWWWWWK...",
    "KKKKWwwwwwWWKKKK",
    "KhhKWWWWWWWWKhhK",
    "KGGKKKKKKKKKKGGK",
    "KGGGGGGGGGGLLGGK",
    "KGGGGGGGGGGGGGGK",
    "KddddddddddddddK",
    "KKKKKKKKKKKKKKKK",
]

MAIN_COLOURS = dict(STATE_COLOURS)
MAIN_COLOURS.update({
    "R": rgb("#d42a20"),  # the PDF band
    "L": rgb("#2fb344"),  # the power light
})


def from_map(rows, colours, background):
    return [[colours[c] + (255,) if c != "." else background for c in row] for row in rows]


# ---- shapes, for the pictures drawn with smoothing ----
# Each shape is a test "is the point (x, y) inside"; y grows downwards as in the image.

def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def rounded_rect(x0, y0, x1, y1, radius):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def ring(cx, cy, outer, inner, start=0.0, end=360.0):
    """A ring between two radii, from angle start to end in degrees, counter-clockwise from
    the right as seen on the picture."""
    def inside(x, y):
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        if not (inner ** 2 <= d2 <= outer ** 2):
            return False
        angle = math.degrees(math.atan2(cy - y, x - cx)) % 360.0
        return start <= angle <= end
    return inside


def union(*shapes):
    return lambda x, y: any(shape(x, y) for shape in shapes)


def shifted(shape, dx, dy):
    return lambda x, y: shape(x - dx, y - dy)


SAMPLES = 4


def paint(width, height, layers):
    """layers: (shape, (r, g, b)) from the back to the front, each laid over what is below."""
    canvas = [[(0.0, 0.0, 0.0, 0.0) for _ in range(width)] for _ in range(height)]
    offsets = [(i + 0.5) / SAMPLES for i in range(SAMPLES)]
    for shape, colour in layers:
        for py in range(height):
            for px in range(width):
                hits = sum(1 for oy in offsets for ox in offsets if shape(px + ox, py + oy))
                if not hits:
                    continue
                alpha = hits / (SAMPLES * SAMPLES)
                r, g, b, a = canvas[py][px]
                out_a = alpha + a * (1.0 - alpha)
                mix = [(c / 255.0 * alpha + old * a * (1.0 - alpha)) / out_a for c, old in zip(colour, (r, g, b))]
                canvas[py][px] = (mix[0], mix[1], mix[2], out_a)
    return [[tuple(round(v * 255) for v in pixel) for pixel in row] for row in canvas]


OUTLINE = rgb("#2e3440")
PAGE = rgb("#ffffff")
PAGE_LINES = rgb("#a7adb7")
PDF_RED = rgb("#d42a20")
BODY = rgb("#8c96a3")
BODY_TOP = rgb("#c3cad3")
BODY_SHADE = rgb("#6b7582")
SLOT = rgb("#2e3440")
LIGHT = rgb("#2fb344")
INK = rgb("#1d3b6e")

# 3 x 5 letters, drawn as whole pixels inside the red band.
PIXEL_LETTERS = {
    "P": ["XX.", "X.X", "XX.", "X..", "X.."],
    "D": ["XX.", "X.X", "X.X", "X.X", "XX."],
    "F": ["XXX", "X..", "XX.", "X..", "X.."],
}


def pixel_text(text, x, y):
    shapes = []
    for index, letter in enumerate(text):
        for row, line in enumerate(PIXEL_LETTERS[letter]):
            for column, cell in enumerate(line):
                if cell == "X":
                    left = x + index * 4 + column
                    shapes.append(rect(left, y + row, left + 1, y + row + 1))
    return union(*shapes)


def page_and_printer(page, fold, band, lines, body, top, slot, shade, light, outline_width):
    """The layers of a page with a folded corner standing out of a printer."""
    x0, y0, x1, y1 = page
    page_shape = polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)])
    page_inner = polygon([(x0 + outline_width, y0 + outline_width), (x1 - fold - outline_width * 0.4, y0 + outline_width),
                          (x1 - outline_width, y0 + fold + outline_width * 0.4), (x1 - outline_width, y1),
                          (x0 + outline_width, y1)])
    corner = polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)])
    inset = outline_width
    corner_face = polygon([(x1 - fold + inset, y0 + inset * 2), (x1 - fold + inset, y0 + fold - inset),
                           (x1 - inset * 2, y0 + fold - inset)])
    bx0, by0, bx1, by1, radius = body
    body_outer = rounded_rect(bx0, by0, bx1, by1, radius)
    body_inner = rounded_rect(bx0 + outline_width, by0 + outline_width, bx1 - outline_width, by1 - outline_width,
                              max(radius - outline_width, 0.5))
    layers = [
        (page_shape, OUTLINE),
        (page_inner, PAGE),
        (corner, OUTLINE),
        (corner_face, rgb("#e4e7eb")),
    ]
    layers += [(shape, colour) for shape, colour in band]
    layers += [(line, PAGE_LINES) for line in lines]
    layers += [
        (body_outer, OUTLINE),
        (body_inner, BODY),
        (top, BODY_TOP),
        (slot, SLOT),
        (shade, BODY_SHADE),
        (light, LIGHT),
    ]
    return layers


def main_icon_32():
    band = [
        (rounded_rect(8, 7, 23, 14, 1), PDF_RED),
        (pixel_text("PDF", 10, 8), PAGE),
    ]
    lines = [rect(8, 16, 23, 17), rect(8, 19, 21, 20)]
    layers = page_and_printer(page=(6, 1, 26, 24), fold=6, band=band, lines=lines,
                              body=(1, 20, 31, 30, 3),
                              top=rect(2, 21, 30, 23.5),
                              slot=rect(5, 23.5, 27, 25),
                              shade=rect(2, 27.5, 30, 29),
                              light=rounded_rect(25, 25, 28, 27, 0.8),
                              outline_width=1.0)
    layers.insert(0, (rounded_rect(4, 28, 28, 32, 1), OUTLINE))
    layers.insert(1, (rect(5, 29, 27, 31), BODY_SHADE))
    # The sheet stands in front of the slot.
    layers.append((rect(7, 23.5, 25, 25), PAGE))
    layers.append((rect(6, 23.5, 7, 25), OUTLINE))
    layers.append((rect(25, 23.5, 26, 25), OUTLINE))
    return paint(32, 32, layers)


# ---- the logo: a printer mark and the word "Vantrel" ----

STROKE = 3.0
X_HEIGHT = 14.0
CAP_HEIGHT = 20.0


def glyph_v(width):
    slant = STROKE * 1.12
    mid = width / 2
    left = polygon([(0, -CAP_HEIGHT), (slant, -CAP_HEIGHT), (mid + slant / 2, 0), (mid - slant / 2, 0)])
    right = polygon([(width - slant, -CAP_HEIGHT), (width, -CAP_HEIGHT), (mid + slant / 2, 0), (mid - slant / 2, 0)])
    return union(left, right), width


def glyph_a():
    r = X_HEIGHT / 2
    bowl = ring(r, -r, r, r - STROKE)
    stem = rect(2 * r - STROKE, -X_HEIGHT, 2 * r, 0)
    return union(bowl, stem), 2 * r


def glyph_n(width):
    r = width / 2
    arch = ring(r, -(X_HEIGHT - r), r, r - STROKE, 0, 180)
    left = rect(0, -X_HEIGHT, STROKE, 0)
    right = rect(width - STROKE, -(X_HEIGHT - r), width, 0)
    return union(arch, left, right), width


def glyph_t(width):
    stem_left = (width - STROKE) / 2
    stem = rect(stem_left, -(CAP_HEIGHT - 2), stem_left + STROKE, 0)
    bar = rect(0, -X_HEIGHT, width, -X_HEIGHT + STROKE)
    return union(stem, bar), width


def glyph_r(width):
    r = 5.5
    arm = ring(r, -(X_HEIGHT - r), r, r - STROKE, 50, 180)
    stem = rect(0, -X_HEIGHT, STROKE, 0)
    return union(arm, stem), width


def glyph_e():
    r = X_HEIGHT / 2
    bowl = ring(r, -r, r, r - STROKE, 0, 318)
    bar = rect(STROKE * 0.5, -r - 2, 2 * r, -r + 1)
    return union(bowl, bar), 2 * r


def glyph_l():
    return rect(0, -CAP_HEIGHT, STROKE, 0), STROKE


def word(x, baseline):
    """The word from x on; returns its shape and its right edge."""
    glyphs = [
        (glyph_v(14.0), -1.0),
        (glyph_a(), 2.0),
        (glyph_n(12.0), 2.0),
        (glyph_t(9.0), 1.0),
        (glyph_r(8.0), 1.0),
        (glyph_e(), 2.0),
        (glyph_l(), 0.0),
    ]
    shapes = []
    for (shape, width), gap in glyphs:
        shapes.append(shifted(shape, x, baseline))
        x += width + gap
    return union(*shapes), x


def logo():
    width, height = 127, 57
    mark = page_and_printer(page=(11, 8, 31, 33), fold=6,
                            band=[(rect(13, 13, 28, 20), PDF_RED), (pixel_text("PDF", 15, 14), PAGE)],
                            lines=[rect(13, 23, 29, 24), rect(13, 26, 26, 27)],
                            body=(4, 29, 38, 44, 3.5),
                            top=rect(5, 30, 37, 33),
                            slot=rect(8, 33, 34, 35),
                            shade=rect(5, 41, 37, 43),
                            light=rounded_rect(31, 36, 34, 38, 1),
                            outline_width=1.0)
    mark.insert(0, (rounded_rect(8, 41, 34, 47, 1.5), OUTLINE))
    mark.insert(1, (rect(9, 42, 33, 46), BODY_SHADE))
    mark.append((rect(12, 33, 30, 35), PAGE))
    mark.append((rect(11, 33, 12, 35), OUTLINE))
    mark.append((rect(30, 33, 31, 35), OUTLINE))
    text, right = word(0, 0)
    text_width = right
    left = round(42 + (width - 2 - 42 - text_width) / 2)
    baseline = 38.0
    rule = rect(left, baseline + 5, left + text_width, baseline + 6)
    return paint(width, height, mark + [(shifted(text, left, baseline), INK), (rule, PDF_RED)])


def main():
    PICTURES.mkdir(exist_ok=True)
    backgrounds = {
        "state_idle.png": TRANSPARENT,
        "state_receiving.png": (0, 255, 0, 255),
        "state_converting.png": (255, 0, 0, 255),
    }
    for name, background in backgrounds.items():
        write_png(PICTURES / name, 16, 16, from_map(STATE_PRINTER, STATE_COLOURS, background))
    write_png(PICTURES / "main_icon_16.png", 16, 16, from_map(MAIN_ICON_16, MAIN_COLOURS, TRANSPARENT))
    write_png(PICTURES / "main_icon_32.png", 32, 32, main_icon_32())
    write_png(PICTURES / "logo.png", 127, 57, logo())


if __name__ == "__main__":
    main()
