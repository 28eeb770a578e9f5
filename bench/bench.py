#!/usr/bin/env python3
"""Measures vantreld over loopback: job throughput against a raw socat receiver, and 100 jobs at once.

Called by bench/run after it has built vantreld; see bench/README.md for what each mode prints.
"""

import argparse
import hashlib
import os
import random
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

MIB = 1 << 20
MB = 1_000_000
BANNER = b"==================Binding Changed===================="
HOST = "127.0.0.1"
# Generous bounds: a job slower than this is broken, not merely slow.
TRANSFER_TIMEOUT = 300.0
START_TIMEOUT = 15.0
STOP_TIMEOUT = 15.0
SOCAT_BUFFER = 262144
TEXT_TARGET = 0.85
BINARY_TARGET = 0.90
MEMORY_TARGET = 16 * MIB
CONCURRENT_JOBS = 100
CONCURRENT_JOB_SIZE = 4 * MIB
CONCURRENT_TARGET = 1.0
PRINTABLE = bytes(range(0x20, 0x7F))


class BenchError(Exception):
    """Something did not run as it must; the bench cannot give a figure for it."""


def expected_transform(data: bytes) -> bytes:
    # Folding every CR LF to LF first makes each line end a bare LF, so one pass can then write
    # all of them as CR LF; a lone CR and the bytes after the last LF come through untouched.
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def expected_digest(data: bytes) -> tuple[int, str]:
    """Size and SHA-256 of what vantreld must write for `data`, without a full-size copy."""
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


class Vantreld:
    """A running vantreld; its status log goes to a file so a full pipe can never stall it."""

    def __init__(self, exe: Path, port: int, jobdir: Path, log: Path):
        self.port = port
        self.jobdir = jobdir
        self.log = log
        jobdir.mkdir(parents=True, exist_ok=True)
        with open(log, "wb") as out:
            self.proc = subprocess.Popen(
                [str(exe), f"/I:{HOST}", f"/P:{port}", f"/T:{jobdir}", "/R:true"],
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
        for line in Path(f"/proc/{self.proc.pid}/status").read_text().splitlines():
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
        raise BenchError("no VmHWM in vantreld's /proc status")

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
        ("text, LF lines", lambda: fixed_line_text(512 * MIB, b"\n", seed=80), TEXT_TARGET),
        ("text, CR LF lines", lambda: fixed_line_text(512 * MIB, b"\r\n", seed=80), TEXT_TARGET),
        ("binary", lambda: random_bytes(random.Random(256), 256 * MIB), BINARY_TARGET),
    ]
    socat_out = tmp / "socat.out"
    rows = []
    all_correct = True
    for name, make, target in jobs:
        print(f"\n{name}: generating and computing the expected output ...", flush=True)
        data = make()
        want = expected_digest(data)
        raw = (len(data), hashlib.sha256(data).hexdigest())
        port = free_port()
        rates = {"vantreld": [], "socat": []}
        with Vantreld(exe, port, tmp / "jobs", tmp / "vantreld.log") as vantreld:

            def via_vantreld() -> tuple[float, str | None]:
                quiesce()
                transfer = Transfer(data, port)
                transfer.run()
                path = vantreld.job_file(transfer.sender_address)
                got = file_digest(path) if path.exists() else None
                path.unlink(missing_ok=True)
                problem = None if got == want else f"{path.name}: got {got}, want {want}"
                return transfer.seconds, problem

            def via_socat() -> tuple[float, str | None]:
                quiesce()
                transfer = socat_transfer(data, socat_out)
                got = file_digest(socat_out)
                socat_out.unlink(missing_ok=True)
                problem = None if got == raw else f"socat output: got {got}, want {raw}"
                return transfer.seconds, problem

            receivers = {"vantreld": via_vantreld, "socat": via_socat}
            # Round 0 is not counted: the first jobs are several times slower while the kernel hands
            # the sender and the receivers memory that was not touched before. The order flips every
            # round so that drift on the machine falls on both receivers alike.
            for round_ in range(runs + 1):
                order = ["vantreld", "socat"] if round_ % 2 == 0 else ["socat", "vantreld"]
                figures = {}
                for receiver in order:
                    seconds, problem = receivers[receiver]()
                    if problem:
                        all_correct = False
                        print(f"  WRONG FILE: {problem}", flush=True)
                    figures[receiver] = len(data) / seconds / MB
                    if round_:
                        rates[receiver].append(figures[receiver])
                label = "warm-up" if round_ == 0 else f"run {round_}/{runs}"
                print(f"  {label:9}  vantreld {figures['vantreld']:8.1f} MB/s   socat {figures['socat']:8.1f} MB/s"
                      f"   ratio {figures['vantreld'] / figures['socat']:5.2f}", flush=True)
            peak = vantreld.peak_memory()
            vantreld.stop()
        del data
        rows.append((name, statistics.median(rates["vantreld"]), statistics.median(rates["socat"]), target, peak))

    print(f"\nThroughput over loopback: medians of {runs} runs per receiver after one warm-up run each;"
          " MB = 10^6 bytes of job data sent.")
    print("One vantreld process per job type; its peak memory is VmHWM read just before SIGTERM.\n")
    header = f"{'job':18} {'vantreld MB/s':>13} {'socat MB/s':>11} {'ratio':>6}  {'ratio target':16} {'peak memory':>11}  memory target"
    print(header)
    print("-" * len(header))
    for name, v_rate, s_rate, target, peak in rows:
        ratio = v_rate / s_rate
        print(f"{name:18} {v_rate:13.1f} {s_rate:11.1f} {ratio:6.2f}  {'>= ' + format(target, '.2f'):8} {met(ratio >= target):7} "
              f"{mib(peak):>11}  < {mib(MEMORY_TARGET)} {met(peak < MEMORY_TARGET)}")
    print(f"\nall vantreld job files correct: {'yes' if all_correct else 'NO'}")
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
    expected = {source: expected_transform(data) for source, data in jobs}
    port = free_port()
    print(f"{CONCURRENT_JOBS} jobs sent at once from {sources[0]} .. {sources[-1]} to one vantreld,"
          f" {runs} rounds after a warm-up round", flush=True)
    elapsed = []
    all_correct = True
    with Vantreld(exe, port, tmp / "jobs", tmp / "vantreld.log") as vantreld:
        # Round 0 is not counted: like the first throughput round, it mostly measures cold memory.
        for round_ in range(runs + 1):
            quiesce()
            transfers = [Transfer(data, port, source) for source, data in jobs]
            send_at_once(transfers)
            seconds = max(t.end for t in transfers) - min(t.start for t in transfers)
            wrong = []
            for source, _ in jobs:
                path = vantreld.job_file(source)
                if not path.exists():
                    wrong.append(f"{path.name}: missing")
                elif path.read_bytes() != expected[source]:
                    wrong.append(f"{path.name}: content differs")
                path.unlink(missing_ok=True)
            label = "warm-up" if round_ == 0 else f"round {round_}/{runs}"
            print(f"  {label:11}  {seconds:6.3f} s   {'all correct' if not wrong else f'{len(wrong)} WRONG'}", flush=True)
            for problem in wrong:
                print(f"    WRONG FILE: {problem}")
            all_correct = all_correct and not wrong
            if round_:
                elapsed.append(seconds)
        peak = vantreld.peak_memory()
        vantreld.stop()

    median = statistics.median(elapsed)
    print(f"\nall correct:  {'yes' if all_correct else 'NO'} (every job file of every round, byte for byte)")
    print(f"elapsed:      {median:.3f} s, median of {runs} rounds (min {min(elapsed):.3f} s, max {max(elapsed):.3f} s),"
          " first connect until vantreld closed the last connection")
    print(f"target:       all correct, within {CONCURRENT_TARGET:.0f} s: {met(all_correct and median <= CONCURRENT_TARGET)}")
    print(f"peak memory:  {mib(peak)} (vantreld VmHWM, for information)")
    return all_correct


def run_count(text: str) -> int:
    runs = int(text)
    if not 5 <= runs <= 50:
        raise argparse.ArgumentTypeError("must be from 5 to 50")
    return runs


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("mode", choices=["throughput", "concurrent"])
    parser.add_argument("--vantreld", type=Path, required=True, help="the vantreld binary to measure")
    parser.add_argument("--runs", type=run_count, default=5, metavar="N",
                        help="counted runs per job and receiver, or counted rounds of 100 jobs; 5 to 50")
    args = parser.parse_args()
    # SIGTERM unwinds like an error, so the job files and child processes are still cleaned up.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    tmp = Path(tempfile.mkdtemp(prefix="vantrel-bench-", dir="/tmp"))
    try:
        if args.mode == "throughput":
            ok = throughput(args.vantreld, tmp, args.runs)
        else:
            ok = concurrent(args.vantreld, tmp, args.runs)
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
