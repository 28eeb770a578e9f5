#!/usr/bin/python3
"""vantrel-convert against CUPS's own filters (cups-filters' texttopdf and imagetopdf), one job
at a time, side by side in one run: pages per second and peak memory for long texts and large
images, with the targets beside them.

    bench/converter_formats_bench.py [build/bin/vantrel-convert] [--runs N]

Debian's own Python (Pillow makes the JPEG) and GNU time. Inputs are made in a temporary folder
that is removed at the end. Each figure is the median of the runs, CPU time being user plus
system; the peak memory is the largest resident set of the program and the tools it starts
(GNU time's maximum resident set size), the largest of the runs.
"""

import argparse
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

FILTERS = Path("/usr/lib/cups/filter")
# Peak memory a text may take above texttopdf's: "a few MB".
TEXT_MEMORY_ALLOWANCE_MB = 4.0


def log_lines(count: int) -> str:
    """A system log of about 65 bytes a line, none wider than 80 columns: 6.5 MB for 100 000."""
    return "".join(f"Dec 18 02:{n // 60 % 60:02d}:{n % 60:02d} printhost daemon[{1000 + n % 9000}]: job {n:06d} done, all ok\n"
                   for n in range(count))


def listing(lines: int, width: int) -> str:
    """A paginated report: a form feed after every 66 lines, each line its full width."""
    rows = []
    for n in range(lines):
        body = "".join(chr(65 + (n + column) % 26) for column in range(width - 6))
        rows.append(f"{n:05d} {body}\n")
        if n % 66 == 65:
            rows.append("\f")
    return "".join(rows)


def big_png(path: Path, side: int) -> None:
    """An RGB PNG that compresses well, written a row at a time."""
    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    compressor = zlib.compressobj(9)
    white = b"\0" + b"\xff" * (3 * side)
    marked = b"\0" + (b"\xff\x00\x00" * 200 + b"\xff" * 600) * (side // 400)
    parts = [compressor.compress(marked if (y // 500) % 2 == 0 and y % 50 == 0 else white) for y in range(side)]
    parts.append(compressor.flush())
    header = struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", b"".join(parts)) +
                     chunk(b"IEND", b""))


def photo_jpeg(path: Path, width: int, height: int) -> None:
    from PIL import Image
    image = Image.effect_mandelbrot((width, height), (-2.2, -1.2, 1.0, 1.2), 60).convert("RGB")
    noise = Image.effect_noise((width, height), 40).convert("RGB")
    Image.blend(image, noise, 0.3).save(path, "JPEG", quality=90)


def pages(pdf: Path) -> int:
    info = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True, check=True).stdout
    return int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))


def run_once(command: list[str], stdout_path: Path | None, environment: dict[str, str],
             work: Path) -> tuple[float, float, float]:
    """Wall seconds, CPU seconds and peak memory in MB of one run, which must succeed. GNU time
    starts it: a child of this Python would begin with Python's own memory as its peak."""
    figures = work / "time.out"
    out = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    process = subprocess.run(["/usr/bin/time", "-o", str(figures), "-f", "%e %U %S %M", *command], stdout=out,
                             stderr=subprocess.PIPE, env={**os.environ, **environment})
    if stdout_path:
        out.close()
    if process.returncode != 0:
        errors = process.stderr.decode(errors="replace").strip().splitlines()
        sys.exit(f"{command[0]} failed ({process.returncode}): {errors[-1:]}")
    wall, user, system, peak_kb = figures.read_text().split()[-4:]
    return float(wall), float(user) + float(system), int(peak_kb) / 1024.0


def measure(command, stdout_path, environment, pdf: Path, runs: int):
    figures = [run_once(command, stdout_path, environment, pdf.parent) for _ in range(runs)]
    wall, cpu, peak = (statistics.median(column) for column in zip(*figures))
    count = pages(pdf)
    return {"pages": count, "wall": wall, "cpu": cpu, "peak": max(f[2] for f in figures),
            "pps_wall": count / wall, "pps_cpu": count / cpu if cpu > 0 else float("inf")}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("converter", nargs="?", default="build/bin/vantrel-convert")
    parser.add_argument("--runs", type=int, default=3)
    arguments = parser.parse_args()
    converter = str(Path(arguments.converter).resolve())
    for tool in (converter, FILTERS / "texttopdf", FILTERS / "imagetopdf", shutil.which("pdfinfo")):
        if not tool or not os.access(tool, os.X_OK):
            sys.exit(f"missing: {tool} (scripts/install-deps.sh)")

    rows = []
    with tempfile.TemporaryDirectory(prefix="vantrel-convert-bench-") as folder:
        work = Path(folder)
        texts = {
            "log, 100 000 lines": log_lines(100_000),
            "listing, 80 columns": listing(20_000, 80),
            "listing, 132 columns": listing(20_000, 132),
        }
        images = {"PNG 20000x20000": work / "big.png", "JPEG 6000x4000": work / "photo.jpg"}
        big_png(images["PNG 20000x20000"], 20_000)
        photo_jpeg(images["JPEG 6000x4000"], 6000, 4000)
        for name, text in texts.items():
            job = work / "job.txt"
            job.write_text(text)
            ours = measure([converter, str(job), str(work / "ours.pdf")], None, {}, work / "ours.pdf", arguments.runs)
            cups = measure([str(FILTERS / "texttopdf"), "1", "bench", "job", "1", "", str(job)], work / "cups.pdf",
                           {"CHARSET": "utf-8"}, work / "cups.pdf", arguments.runs)
            rows.append(("text", name, len(text.encode()), ours, cups))
        for name, image in images.items():
            ours = measure([converter, str(image), str(work / "ours.pdf")], None, {}, work / "ours.pdf", arguments.runs)
            cups = measure([str(FILTERS / "imagetopdf"), "1", "bench", "job", "1", "", str(image)], work / "cups.pdf",
                           {}, work / "cups.pdf", arguments.runs)
            rows.append(("image", name, image.stat().st_size, ours, cups))

    print("| job | size MB | vantrel-convert: pages, CPU s, pages/s, peak MB | CUPS: pages, CPU s, pages/s, peak MB "
          "| target | met |")
    print("|---|---|---|---|---|---|")
    for kind, name, size, ours, cups in rows:
        if kind == "text":
            # The same text gives CUPS more pages (it wraps at 80 columns and splits a 66-line form
            # over pages), so the time for the whole job is the like-for-like figure; pages per
            # second are shown and judged as well.
            checks = [("CPU s ≤ CUPS's", ours["cpu"] <= cups["cpu"]),
                      ("pages/s ≥ CUPS's", ours["pps_cpu"] >= cups["pps_cpu"]),
                      (f"peak ≤ CUPS's + {TEXT_MEMORY_ALLOWANCE_MB:g} MB",
                       ours["peak"] <= cups["peak"] + TEXT_MEMORY_ALLOWANCE_MB)]
        else:
            checks = [("peak ≤ CUPS's + the file's size", ours["peak"] <= cups["peak"] + size / 1e6)]
        target = "; ".join(text for text, _ in checks)
        met = "; ".join("yes" if held else "MISSED" for _, held in checks)
        print(f"| {name} | {size / 1e6:.1f} | {ours['pages']}, {ours['cpu']:.2f}, {ours['pps_cpu']:.0f}, "
              f"{ours['peak']:.1f} | {cups['pages']}, {cups['cpu']:.2f}, {cups['pps_cpu']:.0f}, {cups['peak']:.1f} "
              f"| {target} | {met} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
