#!/usr/bin/env python3
"""Whether every page of a PDF, rendered small, is gray: exit 0 when every pixel has equal red,
green and blue, 1 when one has not.

    pdf_is_gray.py PDF
"""

import subprocess
import sys
import tempfile
from pathlib import Path

with tempfile.TemporaryDirectory() as scratch:
    subprocess.run(["pdftoppm", "-r", "20", sys.argv[1], f"{scratch}/page"], check=True, timeout=120,
                   stderr=subprocess.DEVNULL)
    for page in sorted(Path(scratch).glob("page*.ppm")):
        data = page.read_bytes()
        # P6, width, height, largest value, one blank, then red, green and blue a pixel.
        fields, at = [], 0
        while len(fields) < 4:
            while data[at:at + 1].isspace():
                at += 1
            start = at
            while not data[at:at + 1].isspace():
                at += 1
            fields.append(data[start:at])
        pixels = data[at + 1:]
        if any(pixels[i] != pixels[i + 1] or pixels[i] != pixels[i + 2] for i in range(0, len(pixels), 3)):
            sys.exit(1)
sys.exit(0)
