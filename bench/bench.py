#!/usr/bin/env python3
"""Measures vantreld over loopback: job throughput against a raw socat receiver and 100 jobs at once,
each with the job file written exactly and with the CR LF rewrite (/L); 200 jobs converted by
ps2pdf, with vantreld's bounded converter pool and without a bound; and the desktop program under
Xvfb against vantreld: throughput, message loop lateness, memory, and how soon keys show on the screen;
and a large copy of the desktop program's data view pasted by xclip while its menu is opened.

Called by bench/run after it has built vantreld (and vantrel_probe for the desktop mode); see
bench/README.md for what each mode prints.
"""

import argparse
import codecs
import hashlib
import math
import multiprocessing
import os
import random
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from contextlib import ExitStack
from pathlib import Path
from typing import NamedTuple

from converter_sampler import SAMPLE_INTERVAL, ConverterReport, ProcessTree, watch_converters

MIB = 1 << 20
MB = 1_000_000
BANNER = b"==================Binding Changed===================="
HOST = "127.0.0.1"
# Generous bounds: a job slower than this is broken, not merely slow.
TRANSFER_TIMEOUT = 300.0
START_TIMEOUT = 15.0
STOP_TIMEOUT = 15.0
SOCAT_BUFFER = 262144
EXACT_TARGET = 1.0
REWRITE_TEXT_TARGET = 0.85
REWRITE_BINARY_TARGET = 0.90
MEMORY_TARGET = 16 * MIB
CONCURRENT_JOBS = 100
CONCURRENT_JOB_SIZE = 4 * MIB
CONCURRENT_TARGET = 1.0
PRINTABLE = bytes(range(0x20, 0x7F))
DESKTOP_JOB_SIZE = 200 * MIB
DESKTOP_MEMORY_TARGET = 64 * MIB
LATENESS_P99_TARGET_MS = 16.0
LATENESS_MAX_TARGET_MS = 50.0
SHOWN_TARGET_MS = 50.0
# Small jobs sent one after another to one vantrel between two clears of both views; its memory
# after each clear may lie this far above where it started, and may not grow from one round to
# the next by more than the second figure.
# More than a desktop job and its view's cached pages take.
WARM_SIZE = 512 * MIB
CLEARING_JOBS = 2000
CLEARING_ROUNDS = 2
CLEARED_MEMORY_TARGET = 4 * MIB
CLEARED_GROWTH_TARGET = 1 * MIB
# The start-up's first painting is over by then; lateness counts from the restart after it.
PROBE_SETTLE = 1.0
# After the last line is shown, time for the probe to see the painting that follows.
AFTER_SHOWN = 1.0
# A view whose line count stands still for this many ticks of the probe (5 s of an idle loop)
# after the job has closed shows no more; a loop that does not tick is still busy.
VIEW_STALL_TICKS = 500
# A key's effect is on the screen once the view's pixels have not changed for this long.
SCREEN_QUIET = 0.5
SCREEN_TIMEOUT = 10.0
# The paste mode: a menu opened while a large copy is pasted shows within this time, each time;
# after one has closed, the next opens this much later.
PASTE_MENU_TARGET_MS = 100.0
PASTE_MENU_PAUSE = 0.2
POLL = 0.005
CONVERTER_JOBS = 200
# 200 ps2pdf runs take well under a minute here even all at once; ten minutes means something hangs.
CONVERTERS_TIMEOUT = 600.0
PDFINFO_TIMEOUT = 30.0


class BenchError(Exception):
    """Something did not run as it must; the bench cannot give a figure for it."""


class WritePath(NamedTuple):
    """How vantreld writes a job file: the bytes as received, or with every line end as CR LF."""
    name: str
    switches: tuple[str, ...]
    rewrites: bool


EXACT = WritePath("exact", (), False)
REWRITE = WritePath("CR LF (/L)", ("/L",), True)
WRITE_PATHS = (EXACT, REWRITE)
PATHS_NOTE = ("Paths: exact, the job file holds the bytes as received (vantreld's default); CR LF (/L), every line end"
              " written as CR LF.")


def expected_transform(data: bytes) -> bytes:
    # Folding every CR LF to LF first makes each line end a bare LF, so one pass can then write
    # all of them as CR LF; a lone CR and the bytes after the last LF come through untouched.
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def expected_output(data: bytes, path: WritePath) -> bytes:
    return expected_transform(data) if path.rewrites else data


def expected_digest(data: bytes, path: WritePath) -> tuple[int, str]:
    """Size and SHA-256 of what vantreld must write for `data`, without a full-size copy."""
    if not path.rewrites:
        return len(data), hashlib.sha256(data).hexdigest()
    digest = hashlib.sha256()
    size = 0
    start = 0
    chunk = 16 * MIB
    while start < len(data):
        end = min(start + chunk, len(data))
        if end < len(data):
            # Cutting right after an LF keeps every CR LF pair inside one piece.
            cut = data.rfind(b"\n", start, end)
            if cut < 0:
                cut = data.find(b"\n", end)
            end = len(data) if cut < 0 else cut + 1
        piece = expected_transform(data[start:end])
        digest.update(piece)
        size += len(piece)
        start = end
    return size, digest.hexdigest()


def file_digest(path: Path) -> tuple[int, str]:
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        while block := f.read(16 * MIB):
            digest.update(block)
    return path.stat().st_size, digest.hexdigest()


def repeat_to(block: bytes, size: int) -> bytes:
    whole, rest = divmod(size, len(block))
    return b"".join([block] * whole + [block[:rest]])


def random_bytes(rng: random.Random, size: int) -> bytes:
    # randbytes goes through one big integer, so it is fed in pieces.
    return b"".join(rng.randbytes(min(16 * MIB, size - at)) for at in range(0, size, 16 * MIB))


def fixed_line_text(size: int, line_end: bytes, seed: int) -> bytes:
    """80-byte lines of printable bytes; the last line is cut off where `size` ends."""
    body = 80 - len(line_end)
    table = bytes(PRINTABLE[i % len(PRINTABLE)] for i in range(256))
    text = random.Random(seed).randbytes(body * 8192).translate(table)
    block = b"".join(text[at:at + body] + line_end for at in range(0, len(text), body))
    return repeat_to(block, size)


def free_port() -> int:
    with socket.socket() as s:
        s.bind((HOST, 0))
        return s.getsockname()[1]


def quiesce() -> None:
    # Write back whatever the previous run left dirty now, not during the next timed run.
    os.sync()


def warm_page_pool(tmp: Path) -> None:
    """Hands the next timed run memory that has been touched lately.

    A virtual machine with free page reporting gives the host the pages its guest has left
    free for a couple of seconds; the guest's first write to such a page then costs a fault in
    the host, here about 15 times what writing it costs otherwise (200 MiB into the page cache:
    0.39 s against 0.025 s). Which program met such pages depended on how long it took to
    start, not on what it does, so before each timed run a file of WARM_SIZE is written and
    removed: the pages it freed are the first the kernel hands out next.
    """
    block = b"\0" * MIB
    path = tmp / "warm"
    with open(path, "wb") as warm:
        for _ in range(WARM_SIZE // MIB):
            warm.write(block)
    path.unlink()


class Transfer:
    """One job sent the way a printer queue sends it: all bytes, half-close, read to EOF."""

    def __init__(self, data: bytes, port: int, source: str | None = None):
        self.data = data
        self.port = port
        self.source = source
        self.start = self.end = 0.0
        self.sender_address = ""

    def run(self, ready: threading.Barrier | None = None) -> None:
        with socket.socket() as sock:
            sock.settimeout(TRANSFER_TIMEOUT)
            if self.source:
                sock.bind((self.source, 0))
            if ready:
                ready.wait(timeout=TRANSFER_TIMEOUT)
            self.start = time.perf_counter()
            sock.connect((HOST, self.port))
            self.sender_address = sock.getsockname()[0]
            sock.sendall(self.data)
            sock.shutdown(socket.SHUT_WR)
            while sock.recv(65536):
                pass
            self.end = time.perf_counter()

    @property
    def seconds(self) -> float:
        return self.end - self.start


def listening(port: int) -> bool:
    wanted = f"0100007F:{port:04X}"
    with open("/proc/net/tcp") as table:
        next(table)
        return any(f[1] == wanted and f[3] == "0A" for f in (line.split() for line in table))


def resident_memory(pid: int, field: str) -> int:
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1]) * 1024
    raise BenchError(f"no {field} in /proc/{pid}/status")


def peak_memory(pid: int) -> int:
    return resident_memory(pid, "VmHWM")


def thread_cpu(pid: int) -> dict[int, int]:
    """Nanoseconds each of a process's threads has run, by thread id (/proc/<pid>/task/*/schedstat)."""
    times = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            times[int(task.name)] = int((task / "schedstat").read_text().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return times


class ThreadCpu(NamedTuple):
    """CPU time a program spent on one job: the thread that received it, the main thread, all threads."""
    receiving_ms: float
    main_ms: float
    all_ms: float

    @staticmethod
    def between(pid: int, before: dict[int, int], after: dict[int, int]) -> "ThreadCpu":
        spent = {tid: (ns - before.get(tid, 0)) / 1e6 for tid, ns in after.items()}
        others = [ms for tid, ms in spent.items() if tid != pid]
        return ThreadCpu(max(others, default=0.0), spent.get(pid, 0.0), sum(spent.values()))


class Vantreld:
    """A running vantreld; its status log goes to a file so a full pipe can never stall it."""

    def __init__(self, exe: Path, port: int, jobdir: Path, log: Path, switches: tuple[str, ...] = ("/R:true",)):
        self.port = port
        self.jobdir = jobdir
        self.log = log
        jobdir.mkdir(parents=True, exist_ok=True)
        with open(log, "wb") as out:
            self.proc = subprocess.Popen(
                [str(exe), f"/I:{HOST}", f"/P:{port}", f"/T:{jobdir}", *switches],
                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + START_TIMEOUT
        while BANNER not in log.read_bytes():
            if self.proc.poll() is not None:
                raise BenchError(f"vantreld exited with {self.proc.returncode} before listening\n{self.log_tail()}")
            if time.monotonic() > deadline:
                raise BenchError(f"vantreld printed no binding line within {START_TIMEOUT:.0f} s\n{self.log_tail()}")
            time.sleep(0.02)

    def log_tail(self) -> str:
        lines = self.log.read_bytes().decode(errors="replace").splitlines()
        return "\n".join("  vantreld: " + line for line in lines[-20:])

    def job_file(self, sender_address: str) -> Path:
        return self.jobdir / f"I{sender_address}P{self.port}.PS"

    def peak_memory(self) -> int:
        return peak_memory(self.proc.pid)

    def stop(self) -> None:
        self.proc.send_signal(signal.SIGTERM)
        try:
            code = self.proc.wait(timeout=STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise BenchError(f"vantreld did not end within {STOP_TIMEOUT:.0f} s of SIGTERM") from None
        if code != 0:
            raise BenchError(f"vantreld ended with {code} on SIGTERM\n{self.log_tail()}")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def socat_transfer(data: bytes, out: Path) -> Transfer:
    port = free_port()
    # -u: socat otherwise also reads the output file, meets its end at once and half-closes the
    # connection early, so the sender's EOF would no longer mean that socat has received all.
    proc = subprocess.Popen(
        ["socat", "-u", "-b", str(SOCAT_BUFFER), f"TCP-LISTEN:{port},bind={HOST},reuseaddr",
         f"OPEN:{out},creat,trunc"], stdin=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + START_TIMEOUT
        while not listening(port):
            if proc.poll() is not None:
                raise BenchError(f"socat exited with {proc.returncode} before listening")
            if time.monotonic() > deadline:
                raise BenchError(f"socat was not listening within {START_TIMEOUT:.0f} s")
            time.sleep(0.005)
        transfer = Transfer(data, port)
        transfer.run()
        try:
            code = proc.wait(timeout=STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise BenchError(f"socat did not end within {STOP_TIMEOUT:.0f} s of the job's end") from None
        if code != 0:
            raise BenchError(f"socat ended with {code}")
        return transfer
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def mib(n: float) -> str:
    return f"{n / MIB:.1f} MiB"


def met(ok: bool) -> str:
    return "met" if ok else "MISSED"


def throughput(exe: Path, tmp: Path, runs: int) -> bool:
    jobs = [
        ("text, LF lines", lambda: fixed_line_text(512 * MIB, b"\n", seed=80), REWRITE_TEXT_TARGET),
        ("text, CR LF lines", lambda: fixed_line_text(512 * MIB, b"\r\n", seed=80), REWRITE_TEXT_TARGET),
        ("binary", lambda: random_bytes(random.Random(256), 256 * MIB), REWRITE_BINARY_TARGET),
    ]
    socat_out = tmp / "socat.out"
    receivers = [path.name for path in WRITE_PATHS] + ["socat"]
    rows = []
    all_correct = True
    for name, make, rewrite_target in jobs:
        print(f"\n{name}: generating and computing the expected output ...", flush=True)
        data = make()
        want = {path.name: expected_digest(data, path) for path in WRITE_PATHS}
        rates = {receiver: [] for receiver in receivers}
        with ExitStack() as servers:
            # One vantreld per write path; the one not being measured sits idle meanwhile.
            vantrelds = {path.name: servers.enter_context(
                Vantreld(exe, free_port(), tmp / f"jobs-{n}", tmp / f"vantreld-{n}.log", ("/R:true", *path.switches)))
                for n, path in enumerate(WRITE_PATHS)}

            def via_vantreld(receiver: str) -> tuple[float, str | None]:
                vantreld = vantrelds[receiver]
                quiesce()
                transfer = Transfer(data, vantreld.port)
                transfer.run()
                path = vantreld.job_file(transfer.sender_address)
                got = file_digest(path) if path.exists() else None
                path.unlink(missing_ok=True)
                problem = None if got == want[receiver] else f"{receiver}: {path.name}: got {got}, want {want[receiver]}"
                return transfer.seconds, problem

            def via_socat() -> tuple[float, str | None]:
                quiesce()
                transfer = socat_transfer(data, socat_out)
                got = file_digest(socat_out)
                socat_out.unlink(missing_ok=True)
                problem = None if got == want[EXACT.name] else f"socat output: got {got}, want {want[EXACT.name]}"
                return transfer.seconds, problem

            # Round 0 is not counted: the first jobs are several times slower while the kernel hands
            # the sender and the receivers memory that was not touched before. The order turns every
            # round so that drift on the machine falls on all receivers alike.
            for round_ in range(runs + 1):
                turn = round_ % len(receivers)
                figures = {}
                for receiver in receivers[turn:] + receivers[:turn]:
                    seconds, problem = via_socat() if receiver == "socat" else via_vantreld(receiver)
                    if problem:
                        all_correct = False
                        print(f"  WRONG FILE: {problem}", flush=True)
                    figures[receiver] = len(data) / seconds / MB
                    if round_:
                        rates[receiver].append(figures[receiver])
                label = "warm-up" if round_ == 0 else f"run {round_}/{runs}"
                vantreld_figures = "".join(
                    f"   {path.name} {figures[path.name]:7.1f} MB/s, ratio {figures[path.name] / figures['socat']:4.2f}"
                    for path in WRITE_PATHS)
                print(f"  {label:9}  socat {figures['socat']:7.1f} MB/s{vantreld_figures}", flush=True)
            peaks = {receiver: vantreld.peak_memory() for receiver, vantreld in vantrelds.items()}
            for vantreld in vantrelds.values():
                vantreld.stop()
        del data
        socat_rate = statistics.median(rates["socat"])
        for path, target in ((EXACT, EXACT_TARGET), (REWRITE, rewrite_target)):
            rows.append((name, path.name, statistics.median(rates[path.name]), socat_rate, target, peaks[path.name]))

    print(f"\nThroughput over loopback: medians of {runs} runs per receiver after one warm-up run each;"
          " MB = 10^6 bytes of job data sent.")
    print(PATHS_NOTE)
    print("One vantreld process per job type and path; its peak memory is VmHWM read just before SIGTERM.\n")
    header = (f"{'job':18} {'path':11} {'vantreld MB/s':>13} {'socat MB/s':>11} {'ratio':>6}  {'ratio target':16}"
              f" {'peak memory':>11}  memory target")
    print(header)
    print("-" * len(header))
    for name, path_name, v_rate, s_rate, target, peak in rows:
        ratio = v_rate / s_rate
        print(f"{name:18} {path_name:11} {v_rate:13.1f} {s_rate:11.1f} {ratio:6.2f}  {'>= ' + format(target, '.2f'):8}"
              f" {met(ratio >= target):7} {mib(peak):>11}  < {mib(MEMORY_TARGET)} {met(peak < MEMORY_TARGET)}")
    print(f"\nall job files correct: {'yes' if all_correct else 'NO'}")
    return all_correct


def concurrent_job(n: int) -> bytes:
    """4 MiB of distinct content per sender: LF text, CR LF text or binary, in turn."""
    rng = random.Random(n)
    raw = random_bytes(rng, CONCURRENT_JOB_SIZE)
    if n % 3 == 2:
        return raw
    # Three byte values of 256 become line ends: lines of about 85 bytes, of varying length.
    table = bytes(PRINTABLE[i % len(PRINTABLE)] for i in range(253)) + b"\n\n\n"
    text = raw.translate(table)
    if n % 3 == 1:
        text = text.replace(b"\n", b"\r\n")[:CONCURRENT_JOB_SIZE]
    return text


def send_at_once(transfers: list[Transfer]) -> None:
    """Runs every transfer on its own thread, all released together once their sockets are bound."""
    failures = []
    ready = threading.Barrier(len(transfers))

    def send(transfer: Transfer) -> None:
        try:
            transfer.run(ready)
        except Exception as e:  # each sender's failure is reported, none stops the others
            ready.abort()
            failures.append(f"{transfer.source}: {e!r}")

    threads = [threading.Thread(target=send, args=(t,)) for t in transfers]
    for thread in threads:
        thread.start()
    deadline = time.monotonic() + TRANSFER_TIMEOUT + START_TIMEOUT
    for thread in threads:
        thread.join(timeout=max(0.0, deadline - time.monotonic()))
    if any(thread.is_alive() for thread in threads):
        raise BenchError(f"senders still running after {TRANSFER_TIMEOUT + START_TIMEOUT:.0f} s")
    if failures:
        raise BenchError("senders failed:\n  " + "\n  ".join(failures))


def concurrent(exe: Path, tmp: Path, runs: int) -> bool:
    sources = [f"127.0.0.{n}" for n in range(2, 2 + CONCURRENT_JOBS)]
    print(f"generating {CONCURRENT_JOBS} jobs of {mib(CONCURRENT_JOB_SIZE)} ...", flush=True)
    jobs = [(source, concurrent_job(n)) for n, source in enumerate(sources, start=2)]
    expected = {path.name: {source: expected_output(data, path) for source, data in jobs} for path in WRITE_PATHS}
    print(f"{CONCURRENT_JOBS} jobs sent at once from {sources[0]} .. {sources[-1]} to one vantreld per path,"
          f" {runs} rounds after a warm-up round", flush=True)
    elapsed = {path.name: [] for path in WRITE_PATHS}
    correct = {path.name: True for path in WRITE_PATHS}
    with ExitStack() as servers:
        vantrelds = {path.name: servers.enter_context(
            Vantreld(exe, free_port(), tmp / f"jobs-{n}", tmp / f"vantreld-{n}.log", ("/R:true", *path.switches)))
            for n, path in enumerate(WRITE_PATHS)}

        def round_on(path_name: str) -> tuple[float, list[str]]:
            vantreld = vantrelds[path_name]
            quiesce()
            transfers = [Transfer(data, vantreld.port, source) for source, data in jobs]
            send_at_once(transfers)
            seconds = max(t.end for t in transfers) - min(t.start for t in transfers)
            wrong = []
            for source, _ in jobs:
                path = vantreld.job_file(source)
                if not path.exists():
                    wrong.append(f"{path_name}: {path.name}: missing")
                elif path.read_bytes() != expected[path_name][source]:
                    wrong.append(f"{path_name}: {path.name}: content differs")
                path.unlink(missing_ok=True)
            return seconds, wrong

        # Round 0 is not counted: like the first throughput round, it mostly measures cold memory.
        # The paths take turns going first.
        for round_ in range(runs + 1):
            order = WRITE_PATHS if round_ % 2 == 0 else WRITE_PATHS[::-1]
            results = {path.name: round_on(path.name) for path in order}
            label = "warm-up" if round_ == 0 else f"round {round_}/{runs}"
            figures = ""
            for path in WRITE_PATHS:
                seconds, wrong = results[path.name]
                figures += f"   {path.name} {seconds:6.3f} s, {'all correct' if not wrong else f'{len(wrong)} WRONG'}"
                correct[path.name] = correct[path.name] and not wrong
                if round_:
                    elapsed[path.name].append(seconds)
            print(f"  {label:11}{figures}", flush=True)
            for _, wrong in results.values():
                for problem in wrong:
                    print(f"    WRONG FILE: {problem}")
        peaks = {name: vantreld.peak_memory() for name, vantreld in vantrelds.items()}
        for vantreld in vantrelds.values():
            vantreld.stop()

    print(f"\nTime from the first connect until vantreld closed the last connection; median of {runs} rounds;"
          " correct means every job file of every round, byte for byte.")
    print(PATHS_NOTE + "\n")
    header = (f"{'path':11} {'correct':7} {'median':>9} {'min':>9} {'max':>9}  {'target':30}"
              f" {'peak memory':>11} (for information)")
    print(header)
    print("-" * len(header))
    for path in WRITE_PATHS:
        times, ok = elapsed[path.name], correct[path.name]
        median = statistics.median(times)
        target = f"all correct, within {CONCURRENT_TARGET:.0f} s"
        print(f"{path.name:11} {'yes' if ok else 'NO':7} {median:7.3f} s {min(times):7.3f} s {max(times):7.3f} s"
              f"  {target:23} {met(ok and median <= CONCURRENT_TARGET):6} {mib(peaks[path.name]):>11}")
    return all(correct.values())


CONVERTER_WORDS = ("Auftrag", "Seite", "Drucker", "Warteschlange", "Verbindung", "Datei", "Zeile", "Papier", "Toner",
                   "Format", "Rand", "Abschnitt", "Tabelle", "Bild", "Text", "und", "der", "die", "das", "mit")
PICTURE_SIDE = 128


def picture_hex(page: int) -> str:
    """A grey picture in hex lines as `readhexstring` takes them; rings that differ from page to page."""
    side = PICTURE_SIDE
    pixels = bytes(((x - side // 2) ** 2 + (y - side // 2) ** 2) // (page + 3) & 0xFF
                   for y in range(side) for x in range(side))
    text = pixels.hex()
    return "".join(text[at:at + 2 * side] + "\n" for at in range(0, len(text), 2 * side))


class PostScriptJob(NamedTuple):
    data: bytes
    title: str
    pages: int


def postscript_job(n: int, pictures: list[str]) -> PostScriptJob:
    """A text document with a picture on every page, as a word processor prints it: 2 to 5 A4 pages,
    each with its own heading and 60 lines of text; the title names the job, so every PDF tells where it came from."""
    rng = random.Random(n)
    pages = 2 + n % 4
    title = f"Auftrag {n}"
    parts = [
        f"%!PS-Adobe-3.0\n%%Title: {title}\n%%Creator: vantrel bench\n%%Pages: {pages}\n"
        "%%BoundingBox: 0 0 595 842\n%%DocumentData: Clean7Bit\n%%EndComments\n%%BeginProlog\n"
        # pdfmark is Ghostscript's; elsewhere it is skipped.
        "/pdfmark where {pop} {userdict /pdfmark /cleartomark load put} ifelse\n"
        "/L {moveto show} bind def\n"
        f"/picstr {PICTURE_SIDE} string def\n"
        f"/P {{gsave translate 200 200 scale {PICTURE_SIDE} {PICTURE_SIDE} 8"
        f" [{PICTURE_SIDE} 0 0 -{PICTURE_SIDE} 0 {PICTURE_SIDE}] {{currentfile picstr readhexstring pop}} image grestore}}"
        " bind def\n%%EndProlog\n%%BeginSetup\n"
        f"[ /Title ({title}) /DOCINFO pdfmark\n%%EndSetup\n"]
    for page in range(1, pages + 1):
        parts.append(f"%%Page: {page} {page}\n/Helvetica-Bold findfont 14 scalefont setfont\n"
                     f"({title}, Seite {page} von {pages}) 56 800 L\n/Courier findfont 8 scalefont setfont\n")
        for line in range(60):
            text = " ".join(rng.choice(CONVERTER_WORDS) for _ in range(12))[:95]
            parts.append(f"({text}) 56 {780 - 9 * line} L\n")
        parts.append("340 40 P\n")
        parts.append(pictures[page - 1])
        parts.append("showpage\n")
    parts.append("%%Trailer\n%%EOF\n")
    return PostScriptJob("".join(parts).encode("ascii"), title, pages)


def pdf_problem(pdf: Path, job: PostScriptJob) -> str | None:
    """Why `pdf` is not the PDF of `job`, or None when pdfinfo reads it with the job's title and page count."""
    if not pdf.exists():
        return f"{pdf.name}: missing"
    try:
        info = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True, timeout=PDFINFO_TIMEOUT)
    except subprocess.TimeoutExpired:
        return f"{pdf.name}: pdfinfo did not end within {PDFINFO_TIMEOUT:.0f} s"
    if info.returncode != 0:
        return f"{pdf.name}: pdfinfo ended with {info.returncode}: {info.stderr.strip()}"
    fields = dict(line.split(":", 1) for line in info.stdout.splitlines() if ":" in line)
    got = (fields.get("Title", "").strip(), fields.get("Pages", "").strip())
    want = (job.title, str(job.pages))
    return None if got == want else f"{pdf.name}: title and pages {got}, want {want}"


def kill_with_converters(vantreld: Vantreld) -> None:
    """Ends vantreld and every process below it, so that no converter outlives a run that failed."""
    if vantreld.proc.poll() is not None:
        return
    # Stopped, it can start no converter while the ones it has are found and killed.
    vantreld.proc.send_signal(signal.SIGSTOP)
    with ProcessTree(vantreld.proc.pid) as tree:
        descendants = tree.snapshot()[1]
    for pid in descendants:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass  # ended since it was found
    vantreld.proc.kill()
    vantreld.proc.wait()


class ConverterWatch:
    """The sampler, in a process of its own, so that neither the senders' threads nor the
    interpreter's lock can hold a sample back."""

    def __init__(self, vantreld: Vantreld, jobs: int):
        self.vantreld = vantreld
        context = multiprocessing.get_context("spawn")
        self.stopping = context.Event()
        self.reports, reports = context.Pipe(duplex=False)
        self.process = context.Process(target=watch_converters,
                                       args=(vantreld.proc.pid, vantreld.log, jobs, self.stopping, reports))

    def wait(self, timeout: float) -> ConverterReport:
        """The report once no converter is left; raises when vantreld or the sampler ends first, or after `timeout`."""
        deadline = time.monotonic() + timeout
        while not self.reports.poll(0.1):
            if self.vantreld.proc.poll() is not None:
                raise BenchError(f"vantreld exited with {self.vantreld.proc.returncode}\n{self.vantreld.log_tail()}")
            if not self.process.is_alive():
                raise BenchError(f"the sampler ended with {self.process.exitcode} before the converters")
            if time.monotonic() > deadline:
                raise BenchError(f"converters still running or not started {timeout:.0f} s after the jobs were sent\n"
                                 f"{self.vantreld.log_tail()}")
        return self.reports.recv()

    def __enter__(self):
        self.process.start()
        if not self.reports.poll(START_TIMEOUT):
            self.__exit__()
            raise BenchError(f"the sampler was not ready within {START_TIMEOUT:.0f} s")
        self.reports.recv()
        return self

    def __exit__(self, *exc):
        self.stopping.set()
        self.process.join(STOP_TIMEOUT)
        if self.process.is_alive():
            self.process.kill()
            self.process.join()


class ConverterRun(NamedTuple):
    seconds: float
    report: ConverterReport
    problems: list[str]


def converter_run(exe: Path, tmp: Path, label: str, switches: tuple[str, ...], jobs: dict[str, PostScriptJob]) -> ConverterRun:
    """All jobs sent at once to a new vantreld that converts each with ps2pdf."""
    port = free_port()
    with Vantreld(exe, port, tmp / f"converters-{label}", tmp / f"vantreld-{label}.log", switches) as vantreld:
        try:
            with ConverterWatch(vantreld, len(jobs)) as watch:
                transfers = [Transfer(job.data, port, source) for source, job in jobs.items()]
                send_at_once(transfers)
                report = watch.wait(CONVERTERS_TIMEOUT)
            problems = list(report.failures)
            for source, job in jobs.items():
                path = vantreld.job_file(source)
                if not path.exists():
                    problems.append(f"{path.name}: missing")
                elif path.read_bytes() != job.data:
                    problems.append(f"{path.name}: differs from the job sent")
                if problem := pdf_problem(path.with_suffix(".PDF"), job):
                    problems.append(problem)
            vantreld.stop()
        finally:
            kill_with_converters(vantreld)
    first_connect_ns = monotonic_ns_at(min(t.start for t in transfers))
    return ConverterRun((report.finished_ns - first_connect_ns) / 1e9, report, problems)


def converters(exe: Path, tmp: Path, runs: int) -> bool:
    cores = os.cpu_count() or 1
    print(f"generating {CONVERTER_JOBS} PostScript jobs ...", flush=True)
    pictures = [picture_hex(page) for page in range(1, 6)]
    jobs = {f"127.0.0.{n}": postscript_job(n, pictures) for n in range(2, 2 + CONVERTER_JOBS)}
    sizes = [len(job.data) for job in jobs.values()]
    print(f"  {min(sizes) // 1024} to {max(sizes) // 1024} KiB, {sum(sizes) / MIB:.1f} MiB in all,"
          f" {min(job.pages for job in jobs.values())} to {max(job.pages for job in jobs.values())} pages each", flush=True)
    # One conversion outside the runs checks the jobs and brings Ghostscript's files into the page cache.
    source, first = next(iter(jobs.items()))
    sample = tmp / "sample.ps"
    sample.write_bytes(first.data)
    try:
        converted = subprocess.run(["ps2pdf", str(sample), str(sample.with_suffix(".pdf"))],
                                   capture_output=True, text=True, timeout=CONVERTERS_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise BenchError(f"ps2pdf did not convert the job from {source} within {CONVERTERS_TIMEOUT:.0f} s") from None
    if converted.returncode != 0:
        raise BenchError(f"ps2pdf ended with {converted.returncode} on the job from {source}: {converted.stderr.strip()}")
    if problem := pdf_problem(sample.with_suffix(".pdf"), first):
        raise BenchError(f"ps2pdf made a wrong PDF of the job from {source}: {problem}")

    # ps2pdf by name, as when it was vantreld's default converter, so that the figures stay comparable.
    kinds = [("bounded", ("/R:ps2pdf",)), ("unbounded", ("/R:ps2pdf", "/K:1000"))]
    results = {label: [] for label, _ in kinds}
    print(f"{CONVERTER_JOBS} jobs sent at once from {source} .. {list(jobs)[-1]}; each run a new vantreld"
          f" with ps2pdf as converter, bounded (its default, {cores} cores here) and unbounded (/K:1000)", flush=True)
    for round_ in range(runs):
        # The kinds take turns going first, so that drift on the machine falls on both alike.
        for label, switches in kinds if round_ % 2 == 0 else kinds[::-1]:
            result = converter_run(exe, tmp, label, switches, jobs)
            results[label].append(result)
            report = result.report
            priority = "" if report.prioritised else " at normal priority (real-time not allowed)"
            print(f"  {label:9}  {result.seconds:7.2f} s   peak {report.peak_converters:3} converters,"
                  f" {mib(report.peak_memory):>10}   {'all correct' if not result.problems else f'{len(result.problems)} WRONG'}"
                  f"   sampler{priority}: {report.samples} samples, longest gap {report.longest_gap * 1000:.0f} ms,"
                  f" {report.processor_time:.2f} s processor time", flush=True)
            for problem in result.problems:
                print(f"    WRONG: {problem}")

    seconds = {label: statistics.median(r.seconds for r in done) for label, done in results.items()}
    peak_converters = {label: max(r.report.peak_converters for r in done) for label, done in results.items()}
    peak_memory = {label: max(r.report.peak_memory for r in done) for label, done in results.items()}
    correct = {label: not any(r.problems for r in done) for label, done in results.items()}
    print(f"\n{CONVERTER_JOBS} jobs converted by ps2pdf; time from the first connect until no converter was left"
          f" (median of {runs} run{'s' if runs > 1 else ''}), peaks over all runs, sampled every"
          f" {SAMPLE_INTERVAL * 1000:.0f} ms: converters are vantreld's children, memory the RSS of all its descendants.\n")
    rows = [
        ("all jobs correct", *("yes" if correct[label] else "NO" for label in results), "", ""),
        ("converters at once, peak", *(str(peak_converters[label]) for label in results), f"bounded <= {cores}",
         met(peak_converters["bounded"] <= cores)),
        ("converter memory, peak", *(mib(peak_memory[label]) for label in results), "", ""),
        ("first connect to last PDF", *(f"{seconds[label]:.2f} s" for label in results), "bounded <= unbounded",
         met(seconds["bounded"] <= seconds["unbounded"])),
    ]
    header = f"{'figure':26} {'bounded':>10} {'unbounded':>12}  {'target':21} result"
    print(header)
    print("-" * len(header))
    for name, b_value, u_value, target, result in rows:
        print(f"{name:26} {b_value:>10} {u_value:>12}  {target:21} {result}")
    return all(correct.values())


class XDisplay:
    """Xvfb on a display it picks itself, with openbox managing its windows where it is installed."""

    def __init__(self):
        read_end, write_end = os.pipe()
        try:
            # -displayfd: Xvfb takes the first free display and writes its number once it serves it.
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-dpi", "96", "-nolisten", "tcp"],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                pass_fds=(write_end,))
        finally:
            os.close(write_end)
        self.wm = None
        try:
            with os.fdopen(read_end, "rb") as numbers:
                ready, _, _ = select.select([numbers], [], [], START_TIMEOUT)
                number = numbers.readline().strip() if ready else b""
            if not number:
                raise BenchError(f"Xvfb reported no display within {START_TIMEOUT:.0f} s")
            self.name = f":{number.decode()}"
            if shutil.which("openbox"):
                self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.environment(),
                                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
                self.wait_for_wm()
        except BaseException:
            self.close()
            raise

    def environment(self) -> dict[str, str]:
        return {**os.environ, "DISPLAY": self.name, "QT_QPA_PLATFORM": "xcb"}

    def wait_for_wm(self) -> None:
        deadline = time.monotonic() + START_TIMEOUT
        while True:
            check = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.environment(),
                                   capture_output=True, text=True)
            if "window id" in check.stdout:
                return
            if self.wm.poll() is not None:
                raise BenchError(f"openbox exited with {self.wm.returncode} at start")
            if time.monotonic() > deadline:
                raise BenchError(f"openbox did not take the display within {START_TIMEOUT:.0f} s")
            time.sleep(0.05)

    def close(self) -> None:
        for proc in (self.wm, self.xvfb):
            if proc and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=STOP_TIMEOUT)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def monotonic_ns_at(perf_seconds: float) -> int:
    """A time.perf_counter() reading on CLOCK_MONOTONIC, the clock of the probe's times."""
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC) - round((time.perf_counter() - perf_seconds) * 1e9)


class Probe:
    """A running vantrel_probe: the desktop program with its window shown, figures in a file."""

    def __init__(self, exe: Path, display: XDisplay, port: int, jobdir: Path, out: Path, log: Path):
        self.port = port
        self.jobdir = jobdir
        self.out = out
        self.log = log
        jobdir.mkdir(parents=True, exist_ok=True)
        out.unlink(missing_ok=True)
        with open(log, "wb") as output:
            self.proc = subprocess.Popen(
                [str(exe), "/V", f"/I:{HOST}", f"/P:{port}", f"/T:{jobdir}", "/R:true"],
                env={**display.environment(), "VANTREL_PROBE_OUT": str(out)},
                stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT)
        try:
            # Watching the listening table instead of connecting: a test connection would be a job.
            self.wait_for(lambda: listening(port) and out.exists(), "listening with its window shown")
            time.sleep(PROBE_SETTLE)
            self.restart_lateness()
        except BaseException:
            self.__exit__()
            raise

    def restart_lateness(self) -> None:
        asked = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
        self.proc.send_signal(signal.SIGUSR1)
        self.wait_for(lambda: self.figures()["measuring_since_ns"] >= asked, "restarting its lateness")

    def wait_for(self, condition, what: str, timeout: float = START_TIMEOUT) -> None:
        deadline = time.monotonic() + timeout
        while not condition():
            self.check_running()
            if time.monotonic() > deadline:
                raise BenchError(f"vantrel_probe was not {what} within {timeout:.0f} s\n{self.log_tail()}")
            time.sleep(POLL)

    def check_running(self) -> None:
        if self.proc.poll() is not None:
            raise BenchError(f"vantrel_probe exited with {self.proc.returncode}\n{self.log_tail()}")

    def figures(self) -> dict[str, float]:
        words = self.out.read_text().split()
        return {key: float(value) for key, value in zip(words[::2], words[1::2])}

    def log_tail(self) -> str:
        lines = self.log.read_bytes().decode(errors="replace").splitlines()
        return "\n".join("  vantrel_probe: " + line for line in lines[-20:])

    def job_file(self) -> Path:
        return self.jobdir / f"I{HOST}P{self.port}.PS"

    def clear_views(self) -> None:
        """Clears both views as their menus do and waits until the probe has done it."""
        clears = self.figures()["clears"]
        self.proc.send_signal(signal.SIGUSR2)
        self.wait_for(lambda: self.figures()["clears"] > clears, "clearing its views")

    def stop(self) -> None:
        # Quitting is not measured here; the screenshot test closes the window the user's way.
        self.proc.terminate()
        try:
            self.proc.wait(timeout=STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise BenchError(f"vantrel_probe did not end within {STOP_TIMEOUT:.0f} s of SIGTERM") from None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def send_job(data: bytes, port: int, alive) -> Transfer:
    """Sends the job and waits until the receiver has closed the connection; alive() checks the receiver."""
    transfer = Transfer(data, port)
    failure = []

    def send() -> None:
        try:
            transfer.run()
        except OSError as e:
            failure.append(e)

    sender = threading.Thread(target=send)
    sender.start()
    deadline = time.monotonic() + TRANSFER_TIMEOUT
    while sender.is_alive():
        alive()
        if time.monotonic() > deadline:
            raise BenchError(f"the job to port {port} was not taken within {TRANSFER_TIMEOUT:.0f} s")
        sender.join(timeout=POLL)
    if failure:
        raise BenchError(f"sending to port {port} failed: {failure[0]!r}")
    return transfer


class DesktopJob(NamedTuple):
    """A job for the desktop program: lines of one length (with their LF), or none at all; or
    the block of lines given, repeated."""
    name: str
    line: int | None
    block: bytes | None = None

    def data(self) -> bytes:
        if self.block is not None:
            return repeat_to(self.block, DESKTOP_JOB_SIZE)
        if self.line is None:
            return repeat_to(printable_text(MIB, seed=0), DESKTOP_JOB_SIZE)
        if self.line == 80:
            return fixed_line_text(DESKTOP_JOB_SIZE, b"\n", seed=80)
        # Eight different lines, repeated: the view draws what the window shows, not the job.
        text = printable_text(8 * (self.line - 1), seed=self.line)
        block = b"".join(text[at:at + self.line - 1] + b"\n" for at in range(0, len(text), self.line - 1))
        return repeat_to(block, DESKTOP_JOB_SIZE)

    def lines(self) -> int:
        return 1 if self.line is None else -(-DESKTOP_JOB_SIZE // self.line)


# German text as Linux clients send it: UTF-8, a character of two or three bytes every few.
# Eight lines of one length that differ in a digit: with one line repeated, a page down would
# show the same pixels and the bench could not see it.
GERMAN_LINES = b"".join(f"Grüße aus München – {n} € für die Straße, übermäßig schöne Bücher und Öfen.\n".encode()
                        for n in range(1, 9))

DESKTOP_JOBS = (DesktopJob("80-byte lines", 80), DesktopJob("64 KiB lines", 64 * 1024),
                DesktopJob("1 MiB lines", MIB), DesktopJob("no line end", None),
                DesktopJob("German UTF-8 text", len(GERMAN_LINES) // 8, GERMAN_LINES))


def printable_text(size: int, seed: int) -> bytes:
    table = bytes(PRINTABLE[i % len(PRINTABLE)] for i in range(256))
    return random.Random(seed).randbytes(size).translate(table)


class Screen:
    """Input as a person gives it (the XTEST extension) and the screen as a person sees it
    (XGetImage of the root window, which shows what Xvfb has been told to draw)."""

    # The keys pressed after each job, in this order, as X key names; a click comes first.
    KEYS = (("End", ("End",)), ("Ctrl+End", ("Control_L", "End")), ("Ctrl+Home", ("Control_L", "Home")),
            ("PageDown", ("Next",)), ("Ctrl+A", ("Control_L", "a")))
    ACTIONS = ("click",) + tuple(name for name, _ in KEYS)

    def __init__(self, display: "XDisplay"):
        from Xlib import X, XK
        from Xlib import display as xlib_display
        from Xlib.ext import xtest
        self.X, self.XK, self.xtest = X, XK, xtest
        self.display = xlib_display.Display(display.name)
        if not self.display.has_extension("XTEST"):
            raise BenchError(f"the X server on {display.name} has no XTEST extension")
        self.root = self.display.screen().root

    def grab(self, rect: tuple[int, int, int, int]) -> bytes:
        x, y, w, h = rect
        return self.root.get_image(x, y, w, h, self.X.ZPixmap, 0xFFFFFFFF).data

    def click(self, x: int, y: int) -> None:
        self.xtest.fake_input(self.display, self.X.MotionNotify, x=x, y=y)
        self.xtest.fake_input(self.display, self.X.ButtonPress, 1)
        self.xtest.fake_input(self.display, self.X.ButtonRelease, 1)
        self.display.sync()

    def press(self, names: tuple[str, ...]) -> None:
        codes = [self.display.keysym_to_keycode(self.XK.string_to_keysym(name)) for name in names]
        if not all(codes):
            raise BenchError(f"no key code for {names}")
        for code in codes:
            self.xtest.fake_input(self.display, self.X.KeyPress, code)
        for code in reversed(codes):
            self.xtest.fake_input(self.display, self.X.KeyRelease, code)
        self.display.sync()

    def move(self, x: int, y: int) -> None:
        self.xtest.fake_input(self.display, self.X.MotionNotify, x=x, y=y)
        self.display.sync()

    def right_click(self, x: int, y: int) -> None:
        self.move(x, y)
        self.xtest.fake_input(self.display, self.X.ButtonPress, 3)
        self.xtest.fake_input(self.display, self.X.ButtonRelease, 3)
        self.display.sync()

    def first_change(self, rect: tuple[int, int, int, int], act) -> float | None:
        """Seconds from the input until the pixels in rect first change; None if they did not
        within SCREEN_TIMEOUT."""
        before = self.grab(rect)
        start = time.perf_counter()
        act()
        while time.perf_counter() - start < SCREEN_TIMEOUT:
            if self.grab(rect) != before:
                return time.perf_counter() - start
            time.sleep(0.001)
        return None

    def wait_for_pixels(self, rect: tuple[int, int, int, int], pixels: bytes, what: str) -> None:
        deadline = time.monotonic() + SCREEN_TIMEOUT
        while self.grab(rect) != pixels:
            if time.monotonic() > deadline:
                raise BenchError(f"the screen did not show {what} within {SCREEN_TIMEOUT:.0f} s")
            time.sleep(0.005)

    def shown_after(self, rect: tuple[int, int, int, int], act) -> float | None:
        """Seconds from the input until the last change of the pixels in rect, once they have
        stood still for SCREEN_QUIET; None if they did not change within SCREEN_TIMEOUT."""
        current = self.grab(rect)
        start = time.perf_counter()
        act()
        last_change = None
        while True:
            now_pixels = self.grab(rect)
            now = time.perf_counter()
            if now_pixels != current:
                current = now_pixels
                last_change = now
            if last_change is not None and now - last_change >= SCREEN_QUIET:
                return last_change - start
            if now - start >= SCREEN_TIMEOUT:
                return None if last_change is None else last_change - start
            time.sleep(0.001)

    def measure_keys(self, figures: dict[str, float]) -> dict[str, float | None]:
        """The click into the data view and the keys after it, each until it shows."""
        view = tuple(int(figures[k]) for k in ("view_x", "view_y", "view_w", "view_h"))
        # On the top row the text is shown, so the click moves the caret from the end to it.
        text_x, text_y, text_w = (int(figures[k]) for k in ("text_x", "text_y", "text_w"))
        shown = {"click": self.shown_after(view, lambda: self.click(text_x + text_w // 2, text_y + 5))}
        for name, keys in self.KEYS:
            shown[name] = self.shown_after(view, lambda keys=keys: self.press(keys))
        return shown

    def close(self) -> None:
        self.display.close()


class DesktopRun(NamedTuple):
    vantreld_seconds: float
    seconds: float
    vantreld_cpu: ThreadCpu
    cpu: ThreadCpu
    idle_memory: int
    peak_memory: int
    p99_late_ms: float
    max_late_ms: float
    view_seconds: float
    lines_shown: int
    shown: dict[str, float | None]


def send_to_drain(data: bytes) -> None:
    """Sends data once to a receiver in this process that discards it."""
    with socket.socket() as server:
        server.bind((HOST, 0))
        server.listen(1)

        def drain() -> None:
            connection, _ = server.accept()
            with connection:
                buffer = bytearray(MIB)
                while connection.recv_into(buffer):
                    pass

        receiver = threading.Thread(target=drain)
        receiver.start()
        transfer = Transfer(data, server.getsockname()[1])
        transfer.run()
        receiver.join()


def desktop_job(job: DesktopJob, vantreld_exe: Path, probe_exe: Path, display: XDisplay, screen: Screen, tmp: Path,
                runs: int) -> tuple[list[DesktopRun], bool]:
    print(f"\n{job.name}: generating {mib(DESKTOP_JOB_SIZE)} ...", flush=True)
    data = job.data()
    want = expected_digest(data, EXACT)
    # The first send of a new buffer is several times slower than the next ones whoever
    # receives (here 200-300 MB/s into a receiver that discards everything, against 1.6-3.3 GB/s
    # after it), which fell on the program of the first run.
    send_to_drain(data)
    lines = job.lines()

    def check(path: Path) -> bool:
        got = file_digest(path)
        path.unlink()
        if got != want:
            print(f"  WRONG FILE: {path.name}: got {got}, want {want}", flush=True)
        return got == want

    def via_vantreld(run: int) -> tuple[float, ThreadCpu, bool]:
        port = free_port()
        with Vantreld(vantreld_exe, port, tmp / f"vantreld-{run}", tmp / "vantreld.log") as vantreld:
            quiesce()
            warm_page_pool(tmp)

            def alive() -> None:
                if vantreld.proc.poll() is not None:
                    raise BenchError(f"vantreld exited with {vantreld.proc.returncode}\n{vantreld.log_tail()}")

            before = thread_cpu(vantreld.proc.pid)
            transfer = send_job(data, port, alive)
            cpu = ThreadCpu.between(vantreld.proc.pid, before, thread_cpu(vantreld.proc.pid))
            vantreld.stop()
        return transfer.seconds, cpu, check(vantreld.job_file(HOST))

    def via_vantrel(run: int) -> tuple[DesktopRun, bool]:
        port = free_port()
        with Probe(probe_exe, display, port, tmp / f"vantrel-{run}", tmp / f"probe-{run}", tmp / "probe.log") as probe:
            quiesce()
            warm_page_pool(tmp)
            # Writing the warming file held the machine up; the lateness is the job's alone.
            probe.restart_lateness()
            pid = probe.proc.pid
            idle = resident_memory(pid, "VmRSS")
            before = thread_cpu(pid)
            transfer = send_job(data, port, probe.check_running)
            cpu = ThreadCpu.between(pid, before, thread_cpu(pid))
            start_ns = monotonic_ns_at(transfer.start)
            # The view has caught up once it shows every line of the job, or shows no more.
            deadline = time.monotonic() + TRANSFER_TIMEOUT
            shown_lines, ticks_then = -1, 0.0
            while True:
                probe.check_running()
                now = probe.figures()
                count = int(now["lines"])
                if count != shown_lines:
                    shown_lines, ticks_then = count, now["ticks"]
                if count >= lines or now["ticks"] - ticks_then >= VIEW_STALL_TICKS:
                    break
                if time.monotonic() > deadline:
                    raise BenchError(f"vantrel_probe's view did not settle within {TRANSFER_TIMEOUT:.0f} s")
                time.sleep(POLL)
            time.sleep(AFTER_SHOWN)
            figures = probe.figures()
            shown = screen.measure_keys(figures)
            peak = peak_memory(pid)
            probe.stop()
        result = DesktopRun(0.0, transfer.seconds, ThreadCpu(0.0, 0.0, 0.0), cpu, idle, peak, figures["p99_late_ms"],
                            figures["max_late_ms"], (figures["lines_changed_ns"] - start_ns) / 1e9, shown_lines, shown)
        return result, check(probe.job_file())

    results = []
    all_correct = True
    for run in range(1, runs + 1):
        # The order flips every run so that drift on the machine falls on both alike.
        if run % 2:
            d_seconds, d_cpu, d_ok = via_vantreld(run)
            result, ok = via_vantrel(run)
        else:
            result, ok = via_vantrel(run)
            d_seconds, d_cpu, d_ok = via_vantreld(run)
        result = result._replace(vantreld_seconds=d_seconds, vantreld_cpu=d_cpu)
        all_correct = all_correct and d_ok and ok
        results.append(result)
        keys = "  ".join(f"{name} {shown_ms(result.shown[name])}" for name in Screen.ACTIONS)
        print(f"  run {run}/{runs}  vantreld {len(data) / d_seconds / MB:7.1f} MB/s   vantrel"
              f" {len(data) / result.seconds / MB:7.1f} MB/s   ratio {d_seconds / result.seconds:5.2f}"
              f"   peak +{mib(result.peak_memory - result.idle_memory)}   late p99 {result.p99_late_ms:6.1f} ms"
              f" max {result.max_late_ms:7.1f} ms   {result.lines_shown}/{lines} lines after"
              f" {result.view_seconds:6.2f} s\n    shown after: {keys}\n    CPU while sending: vantreld receiving"
              f" {d_cpu.receiving_ms:.0f} ms, all {d_cpu.all_ms:.0f} ms ({d_cpu.all_ms / (len(data) / MB):.2f} ms/MB);"
              f" vantrel receiving {result.cpu.receiving_ms:.0f} ms, GUI {result.cpu.main_ms:.0f} ms, all"
              f" {result.cpu.all_ms:.0f} ms ({result.cpu.all_ms / (len(data) / MB):.2f} ms/MB)",
              flush=True)
    return results, all_correct


def shown_ms(seconds: float | None) -> str:
    return "no change" if seconds is None else f"{seconds * 1000:.0f} ms"


def median_shown(values: list[float | None]) -> float | None:
    # A key whose effect never showed counts as slower than any that did.
    ordered = sorted(values, key=lambda v: math.inf if v is None else v)
    return ordered[(len(ordered) - 1) // 2]


class Memory(NamedTuple):
    """A process's resident memory and its parts, from /proc/<pid>/status."""
    total: int
    anonymous: int
    file: int
    shared: int

    @staticmethod
    def of(pid: int) -> "Memory":
        return Memory(*(resident_memory(pid, field) for field in ("VmRSS", "RssAnon", "RssFile", "RssShmem")))


def clearing_job(number: int) -> bytes:
    """About 3 KiB of text PostScript, different for every job."""
    lines = [b"%!PS-Adobe-3.0", b"%%Title: Auftrag " + str(number).encode()]
    lines += [b"(job %d line %d: " % (number, line) + b"x" * 40 + b") show" for line in range(48)]
    return b"\n".join(lines + [b"showpage", b""])


def send_small_job(data: bytes, port: int) -> None:
    with socket.socket() as sock:
        sock.settimeout(TRANSFER_TIMEOUT)
        sock.connect((HOST, port))
        sock.sendall(data)
        sock.shutdown(socket.SHUT_WR)
        while sock.recv(65536):
            pass


class Cleared(NamedTuple):
    jobs: int
    memory: Memory
    heap_in_use: int


def desktop_clearing(probe_exe: Path, display: XDisplay, tmp: Path) -> list[Cleared]:
    """vantrel's memory when it started and after each round of small jobs and a clear of both views."""
    port = free_port()
    print(f"\nclearing: {CLEARING_ROUNDS} rounds of {CLEARING_JOBS} jobs to one vantrel, both views cleared after"
          " each ...", flush=True)
    with Probe(probe_exe, display, port, tmp / "vantrel-clearing", tmp / "probe-clearing",
               tmp / "probe.log") as probe:
        pid = probe.proc.pid
        # Clearing has code and caches of its own to bring in; the start is measured after the first.
        probe.clear_views()
        time.sleep(AFTER_SHOWN)
        readings = [Cleared(0, Memory.of(pid), int(probe.figures()["heap_in_use"]))]
        sent = 0
        for _ in range(CLEARING_ROUNDS):
            for _ in range(CLEARING_JOBS):
                send_small_job(clearing_job(sent), port)
                sent += 1
                probe.check_running()
            probe.clear_views()
            time.sleep(AFTER_SHOWN)
            readings.append(Cleared(sent, Memory.of(pid), int(probe.figures()["heap_in_use"])))
            print(f"  after {sent} jobs and a clear: VmRSS {mib(readings[-1].memory.total)}", flush=True)
        probe.stop()
    return readings


def print_clearing(readings: list[Cleared]) -> int:
    """Prints the table of memory after clearing; returns how many figures missed their targets."""
    print(f"\nMemory after clearing: one vantrel_probe, window shown; jobs of about 3 KiB sent one after another from"
          f" one sender, both views cleared (as their menus do) after every {CLEARING_JOBS} jobs, memory read a second"
          " after each clear. The start is read after a first clear of the still empty views. Parts from"
          " /proc/<pid>/status: anonymous (heap, stacks), file (mapped libraries and fonts), shared (the window's"
          " shared-memory images); heap in use is what the allocator has handed out and not got back (mallinfo2).\n")
    start = readings[0]
    header = ["after", "VmRSS MiB", "above start MiB", "anonymous MiB", "file MiB", "shared MiB", "heap in use MiB"]
    rows = [["start", f"{start.memory.total / MIB:.1f}", "", f"{start.memory.anonymous / MIB:.1f}",
             f"{start.memory.file / MIB:.1f}", f"{start.memory.shared / MIB:.1f}", f"{start.heap_in_use / MIB:.1f}"]]
    missed = 0
    for reading in readings[1:]:
        memory = reading.memory
        above = memory.total - start.memory.total
        ok = above <= CLEARED_MEMORY_TARGET
        missed += not ok
        rows.append([f"{reading.jobs} jobs, cleared", f"{memory.total / MIB:.1f}", f"{above / MIB:+.1f}{flag(ok)}",
                     f"{(memory.anonymous - start.memory.anonymous) / MIB:+.1f}",
                     f"{(memory.file - start.memory.file) / MIB:+.1f}",
                     f"{(memory.shared - start.memory.shared) / MIB:+.1f}",
                     f"{(reading.heap_in_use - start.heap_in_use) / MIB:+.1f}"])
    targets = ["target", "", f"<= {CLEARED_MEMORY_TARGET // MIB}", "", "", "", ""]
    for row in [header, targets, *rows]:
        print("| " + " | ".join(row) + " |")
        if row is header:
            print("|" + "---|" * len(header))
    growth = readings[-1].memory.total - readings[1].memory.total
    ok = growth <= CLEARED_GROWTH_TARGET
    missed += not ok
    print(f"\ngrowth of VmRSS from {readings[1].jobs} to {readings[-1].jobs} jobs: {growth / MIB:+.1f} MiB{flag(ok)}"
          f" (target <= {CLEARED_GROWTH_TARGET / MIB:.0f} MiB)")
    return missed


def desktop(vantreld_exe: Path, probe_exe: Path, tmp: Path, runs: int) -> bool:
    all_correct = True
    table = []
    with XDisplay() as display:
        screen = Screen(display)
        try:
            print(f"X display {display.name}, window manager: {'openbox' if display.wm else 'none'}; {runs}"
                  f" run{'s' if runs > 1 else ''} per job, each with a new vantreld and a new vantrel", flush=True)
            for job in DESKTOP_JOBS:
                results, ok = desktop_job(job, vantreld_exe, probe_exe, display, screen, tmp, runs)
                all_correct = all_correct and ok
                table.append((job, results))
            clearing = desktop_clearing(probe_exe, display, tmp)
        finally:
            screen.close()

    print(f"\nOne {mib(DESKTOP_JOB_SIZE)} job per run and program over loopback; medians of {runs} run"
          f"{'s' if runs > 1 else ''}. MB = 10^6 bytes of job data sent; a program's time runs from connect until it"
          " closed the connection; the job files are checked by SHA-256. vantrel is vantrel_probe with its window"
          " shown (/V). Peak memory is its VmHWM after the job and the keys, less its VmRSS just before the job."
          " Lateness is that of a 10 ms timer from just before the job until a second after the view has shown every"
          " line. The keys are pressed in the Data view after the job, in this order; each figure runs from the"
          " input until the view's pixels last changed (read back with XGetImage). CPU is the time the threads ran"
          " while the job was sent (/proc/<pid>/task/*/schedstat): receiving is the busiest thread other than the"
          " main one, the one the connection was on; CPU per MB is all threads' time over the job's MB. The ratio"
          " has no target: vantrel counts the view's lines on its receiving thread, and on shared cores the ratio"
          " moves with the other threads' work more than by that.\n")
    rows = []
    for job, results in table:
        ratio = statistics.median(r.vantreld_seconds / r.seconds for r in results)
        growth = statistics.median(r.peak_memory - r.idle_memory for r in results)
        p99 = statistics.median(r.p99_late_ms for r in results)
        late = statistics.median(r.max_late_ms for r in results)
        lines_shown = min(r.lines_shown for r in results)
        cpu = [statistics.median(figure(r) for r in results) for figure in (
            lambda r: r.vantreld_cpu.receiving_ms, lambda r: r.cpu.receiving_ms, lambda r: r.cpu.main_ms)]
        per_mb = [statistics.median(figure(r) / (DESKTOP_JOB_SIZE / MB) for r in results) for figure in (
            lambda r: r.vantreld_cpu.all_ms, lambda r: r.cpu.all_ms)]
        cells = [job.name,
                 f"{DESKTOP_JOB_SIZE / statistics.median(r.vantreld_seconds for r in results) / MB:.0f}",
                 f"{DESKTOP_JOB_SIZE / statistics.median(r.seconds for r in results) / MB:.0f}",
                 f"{ratio:.2f}"]
        cells += [f"{ms:.2f}" for ms in per_mb]
        cells += [f"{growth / MIB:.1f}{flag(growth <= DESKTOP_MEMORY_TARGET)}",
                  f"{p99:.1f}{flag(p99 <= LATENESS_P99_TARGET_MS)}",
                  f"{late:.1f}{flag(late <= LATENESS_MAX_TARGET_MS)}",
                  f"{lines_shown}/{job.lines()}{flag(lines_shown == job.lines())}"]
        cells += [f"{ms:.0f}" for ms in cpu]
        for name in Screen.ACTIONS:
            value = median_shown([r.shown[name] for r in results])
            cells.append("none" + flag(False) if value is None else
                         f"{value * 1000:.0f}{flag(value * 1000 <= SHOWN_TARGET_MS)}")
        rows.append(cells)
    header = ["job", "vantreld MB/s", "vantrel MB/s", "ratio", "vantreld CPU ms/MB", "vantrel CPU ms/MB", "peak MiB",
              "late p99 ms", "late max ms", "lines shown", "vantreld receiving CPU ms", "vantrel receiving CPU ms",
              "vantrel GUI CPU ms"]
    header += [f"{name} ms" for name in Screen.ACTIONS]
    targets = ["target", "", "", "", "", "", f"<= {DESKTOP_MEMORY_TARGET // MIB}", f"<= {LATENESS_P99_TARGET_MS:.0f}",
               f"<= {LATENESS_MAX_TARGET_MS:.0f}", "all", "", "", ""]
    targets += [f"<= {SHOWN_TARGET_MS:.0f}"] * len(Screen.ACTIONS)
    for row in [header, targets, *rows]:
        print("| " + " | ".join(row) + " |")
        if row is header:
            print("|" + "---|" * len(header))
    missed = sum(cell.endswith(" MISSED") for row in rows for cell in row)
    missed += print_clearing(clearing)
    print(f"\n{missed} figure{' MISSED its target' if missed == 1 else 's MISSED their targets'}" if missed
          else "\nevery target met")
    print(f"all job files correct: {'yes' if all_correct else 'NO'}")
    return all_correct


class PasteRun(NamedTuple):
    seconds: float              # xclip's paste, from its start until it ended
    opens: list[float | None]   # each menu's time from the click until it showed
    peak_growth: int            # VmHWM during the paste less VmRSS before it
    p99_late_ms: float
    max_late_ms: float


def view_copy(data: bytes) -> bytes:
    """What the data view's copy holds for a job of lines ended by LF: every line followed by
    CR LF, in UTF-8, a byte that is no UTF-8 (the end of a character cut off by the job's end)
    taken as a Windows-1252 character."""
    text = data.decode("utf-8", errors="vantrel-view").encode()
    return text.replace(b"\n", b"\r\n") + (b"" if text.endswith(b"\n") else b"\r\n")


def windows_1252(error: UnicodeDecodeError) -> tuple[str, int]:
    bad = error.object[error.start:error.end]
    return bad.decode("cp1252", errors="strict"), error.end


codecs.register_error("vantrel-view", windows_1252)


def paste_job(job: DesktopJob, probe_exe: Path, display: XDisplay, screen: Screen, tmp: Path,
              runs: int) -> tuple[list[PasteRun], bool, int]:
    print(f"\n{job.name}: generating {mib(DESKTOP_JOB_SIZE)} ...", flush=True)
    data = job.data()
    copy = view_copy(data)
    want = (len(copy), hashlib.sha256(copy).hexdigest())
    del copy
    send_to_drain(data)
    results = []
    all_correct = True
    for run in range(1, runs + 1):
        port = free_port()
        with Probe(probe_exe, display, port, tmp / f"paste-{run}", tmp / f"probe-{run}", tmp / "probe.log") as probe:
            send_job(data, port, probe.check_running)
            probe.wait_for(lambda: probe.figures()["lines"] >= job.lines(), "showing the job's lines",
                           TRANSFER_TIMEOUT)
            time.sleep(AFTER_SHOWN)
            figures = probe.figures()
            text_x, text_y = int(figures["text_x"]), int(figures["text_y"])
            # The menu opens at the pointer, to its right and below; the view under it stands still.
            at = (text_x + 20, text_y + 20)
            menu_rect = (at[0] + 4, at[1] + 4, 60, 30)
            view_rect = tuple(int(figures[k]) for k in ("text_x", "text_y", "text_w", "text_h"))
            # "alles in Zwischenablage" from the view's own menu, by its access key.
            if screen.first_change(menu_rect, lambda: screen.right_click(*at)) is None:
                raise BenchError("the data view's menu did not open")
            if screen.shown_after(view_rect, lambda: screen.press(("a",))) is None:
                raise BenchError("the copy of the whole view showed nothing")
            closed = screen.grab(menu_rect)
            pid = probe.proc.pid
            # The peak resident set starts afresh at the current one (Linux 4.0 and later).
            Path(f"/proc/{pid}/clear_refs").write_text("5")
            before = resident_memory(pid, "VmRSS")
            probe.restart_lateness()
            # xclip keeps what it reads and writes it out at its end, all at once: into a file
            # that took the two cores for a moment (on this virtual machine the first write to
            # a page the host took back costs a fault there) and delayed the program's GUI
            # thread with everything else. The timed paste therefore writes nowhere; a second
            # one, untimed, is checked.
            with open(os.devnull, "wb") as pasted:
                start = time.perf_counter()
                xclip = subprocess.Popen(["xclip", "-selection", "clipboard", "-o"], env=display.environment(),
                                         stdin=subprocess.DEVNULL, stdout=pasted, stderr=subprocess.PIPE)
                opens = []
                try:
                    while xclip.poll() is None:
                        probe.check_running()
                        opens.append(screen.first_change(menu_rect, lambda: screen.right_click(*at)))
                        screen.press(("Escape",))
                        screen.wait_for_pixels(menu_rect, closed, "the menu closed")
                        # A right click where the pointer already stands opens no menu after one
                        # was closed with Escape; a person's hand moves between two.
                        screen.move(at[0] + 30, at[1] + 30)
                        time.sleep(PASTE_MENU_PAUSE)
                        if time.perf_counter() - start > TRANSFER_TIMEOUT:
                            raise BenchError(f"xclip did not end within {TRANSFER_TIMEOUT:.0f} s")
                finally:
                    if xclip.poll() is None:
                        xclip.kill()
                    xclip.wait()
                seconds = time.perf_counter() - start
            peak = peak_memory(pid)
            figures = probe.figures()
            failed = xclip.returncode != 0
            out = tmp / "pasted"
            with open(out, "wb") as pasted:
                xclip = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=display.environment(),
                                       stdin=subprocess.DEVNULL, stdout=pasted, stderr=subprocess.PIPE,
                                       timeout=TRANSFER_TIMEOUT)
            got = file_digest(out)
            out.unlink()
            correct = not failed and xclip.returncode == 0 and got == want
            if not correct:
                print(f"  WRONG PASTE: xclip ended with {xclip.returncode} ({xclip.stderr.decode()!r}),"
                      f" {got[0]} bytes", flush=True)
            probe.stop()
        all_correct = all_correct and correct
        result = PasteRun(seconds, opens, peak - before, figures["p99_late_ms"], figures["max_late_ms"])
        results.append(result)
        shown = [o for o in opens if o is not None]
        print(f"  run {run}/{runs}  pasted {want[0] / MB:.0f} MB in {seconds:.1f} s"
              f" ({want[0] / seconds / MB:.0f} MB/s)   menu opened {len(opens)} times:"
              f" {len(opens) - len(shown)} never,"
              f" median {statistics.median(shown) * 1000 if shown else float('nan'):.0f} ms,"
              f" max {max(shown) * 1000 if shown else float('nan'):.0f} ms   peak +{mib(result.peak_growth)}"
              f"   late p99 {result.p99_late_ms:.1f} ms max {result.max_late_ms:.1f} ms", flush=True)
        print("    opens (ms): " + " ".join("none" if o is None else f"{o * 1000:.0f}" for o in opens), flush=True)
    return results, all_correct, want[0]


PASTE_JOBS = (DesktopJob("80-byte lines", 80), DesktopJob("German UTF-8 text", len(GERMAN_LINES) // 8, GERMAN_LINES))


def paste(probe_exe: Path, tmp: Path, runs: int) -> bool:
    if not shutil.which("xclip"):
        raise BenchError("xclip is missing")
    all_correct = True
    table = []
    with XDisplay() as display:
        screen = Screen(display)
        try:
            print(f"X display {display.name}; {runs} run{'s' if runs > 1 else ''} per job, each with a new vantrel",
                  flush=True)
            for job in PASTE_JOBS:
                results, ok, size = paste_job(job, probe_exe, display, screen, tmp, runs)
                all_correct = all_correct and ok
                table.append((job, results, size))
        finally:
            screen.close()
    print(f"\nThe data view of a {mib(DESKTOP_JOB_SIZE)} job copied whole (\"alles in Zwischenablage\") and pasted by"
          " `xclip -o` into /dev/null, then once more into a file that is checked; while the first paste runs, the data view's menu is opened by a right click and closed with Escape,"
          f" again and again ({PASTE_MENU_PAUSE * 1000:.0f} ms between). An open runs from the click until the menu's"
          " pixels show (XGetImage). Peak memory is vantrel's VmHWM during the paste (reset just before it) less its"
          " VmRSS then. Lateness is the probe's 10 ms timer during the paste.\n")
    header = ["job", "paste MB/s", "menu opens", "opens > 100 ms", "open median ms", "open max ms", "peak MiB",
              "late p99 ms", "late max ms", "paste correct"]
    targets = ["target", "", "", "0", "", f"<= {PASTE_MENU_TARGET_MS:.0f}", "", "", "", "yes"]
    rows = []
    missed = 0
    for job, results, size in table:
        opens = [o for r in results for o in r.opens]
        shown = [o for o in opens if o is not None]
        slow = sum(1 for o in opens if o is None or o * 1000 > PASTE_MENU_TARGET_MS)
        worst = max(shown) * 1000 if shown else float("inf")
        ok = slow == 0 and len(opens) == len(shown) and opens
        missed += 0 if ok else 1
        rows.append([job.name,
                     f"{size / statistics.median(r.seconds for r in results) / MB:.0f}",
                     f"{len(opens)}", f"{slow}{flag(slow == 0)}",
                     f"{statistics.median(shown) * 1000 if shown else float('nan'):.0f}",
                     f"{worst:.0f}{flag(bool(ok))}",
                     f"{max(r.peak_growth for r in results) / MIB:.1f}",
                     f"{statistics.median(r.p99_late_ms for r in results):.1f}",
                     f"{max(r.max_late_ms for r in results):.1f}",
                     "yes" if all_correct else "NO"])
    for row in [header, targets, *rows]:
        print("| " + " | ".join(row) + " |")
        if row is header:
            print("|" + "---|" * len(header))
    print(f"\n{missed} job{'s' if missed != 1 else ''} MISSED the target" if missed else "\nevery target met")
    print(f"all pastes correct: {'yes' if all_correct else 'NO'}")
    return all_correct


def flag(ok: bool) -> str:
    return "" if ok else " MISSED"


RUN_LIMITS = {"throughput": (5, 50, 5), "concurrent": (5, 50, 5), "converters": (1, 5, 1), "desktop": (1, 20, 3),
              "paste": (1, 10, 1)}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("mode", choices=list(RUN_LIMITS))
    parser.add_argument("--vantreld", type=Path, required=True, help="the vantreld binary to measure")
    parser.add_argument("--probe", type=Path, help="vantrel_probe, for the desktop mode")
    parser.add_argument("--runs", type=int, metavar="N",
                        help="counted runs per job and receiver, or counted rounds of 100 jobs: 5 to 50, 5 unless told;"
                             " converters: runs of both kinds, 1 to 5, 1 unless told;"
                             " desktop: runs of both programs, 1 to 20, 3 unless told")
    args = parser.parse_args()
    low, high, default = RUN_LIMITS[args.mode]
    runs = default if args.runs is None else args.runs
    if not low <= runs <= high:
        parser.error(f"--runs must be from {low} to {high} for {args.mode}")
    if args.mode in ("desktop", "paste") and args.probe is None:
        parser.error(f"{args.mode} needs --probe")
    # SIGTERM unwinds like an error, so the job files and child processes are still cleaned up.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    tmp = Path(tempfile.mkdtemp(prefix="vantrel-bench-", dir="/tmp"))
    try:
        if args.mode == "throughput":
            ok = throughput(args.vantreld, tmp, runs)
        elif args.mode == "concurrent":
            ok = concurrent(args.vantreld, tmp, runs)
        elif args.mode == "converters":
            ok = converters(args.vantreld, tmp, runs)
        elif args.mode == "paste":
            ok = paste(args.probe, tmp, runs)
        else:
            ok = desktop(args.vantreld, args.probe, tmp, runs)
        return 0 if ok else 1
    except (BenchError, OSError) as e:
        print(f"bench: error: {e}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        return 130
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
