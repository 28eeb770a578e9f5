#!/usr/bin/env python3
"""How the IPP printer holds up, side by side with the raw port where the same jobs go both
ways. Called by bench/run ipp-holdup; see bench/README.md.

- ipptool's ipp-1.1, ipp-2.0 and ipp-everywhere files, 20 rounds against one vantreld, by one
  client and by four at once: failures per round, seconds per round, requests per second.
- five clients from five addresses at once, 10 rounds: every job completed and written.
- a stop with jobs queued (converters of 20 s, four senders with a second job waiting).
- 200 small PDF jobs, by one client and by four at once: jobs per second over IPP and raw.
- one job of 200 MiB, raw and over IPP: MB/s and vantreld's peak memory.
"""

import argparse
import os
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

root = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(root / "tests" / "ipp"))
import ipp_client  # noqa: E402
from ipp_client import Client, pdf  # noqa: E402

SUITES = ("ipp-1.1.test", "ipp-2.0.test", "ipp-everywhere.test")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Vantreld:
    def __init__(self, program, work, converter="/bin/true"):
        self.port, self.ipp_port, self.jobs = free_port(), free_port(), Path(tempfile.mkdtemp(dir=work))
        self.log = self.jobs / "vantreld.log"
        self.process = subprocess.Popen(
            [program, "/I:127.0.0.1", f"/P:{self.port}", f"/E:{self.ipp_port}", f"/T:{self.jobs}", f"/R:{converter}"],
            stdout=self.log.open("w"), stderr=subprocess.STDOUT,
            env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS="unix:path=/nonexistent"))
        deadline = time.monotonic() + 30
        while "IPP-Drucker" not in self.log.read_text(errors="replace"):
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError("vantreld did not start its IPP printer")
            time.sleep(0.05)
        self.uri = f"ipp://127.0.0.1:{self.ipp_port}/ipp/print"

    def stop(self):
        start = time.monotonic()
        self.process.send_signal(signal.SIGTERM)
        status = self.process.wait(120)
        return status, time.monotonic() - start


def rounds(program, work, documents, clients, count):
    server = Vantreld(program, work)
    rows = []
    for _ in range(count):
        start = time.monotonic()
        runs = [subprocess.Popen(["ipptool", "-t", "-T", "60", "-f", "document-a4.pdf", server.uri, *SUITES],
                                 cwd=documents, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                for _ in range(clients)]
        outputs = [run.communicate(timeout=900)[0] for run in runs]
        seconds = time.monotonic() - start
        failed = sum(output.count("[FAIL]") for output in outputs)
        requests = sum(output.count("[PASS]") + output.count("[FAIL]") for output in outputs)
        rows.append((failed, seconds, requests / seconds))
    server.stop()
    return rows


def threads(targets):
    errors = []

    def guarded(target):
        try:
            target()
        except Exception as error:
            errors.append(str(error))

    running = [threading.Thread(target=guarded, args=(target,)) for target in targets]
    for thread in running:
        thread.start()
    for thread in running:
        thread.join()
    return errors


def five_clients(program, work, count):
    server = Vantreld(program, work)
    good = total = 0
    for round_number in range(count):
        results = []

        def one(source, seed):
            client = Client("127.0.0.1", server.ipp_port, "bench", source)
            document = pdf(seed, 64 << 10)
            status, job = client.print_job(document)
            state = client.wait_for_end(job)[0] if status == ipp_client.OK else -1
            path = server.jobs / f"I{source}P{server.ipp_port}.PS"
            results.append(state == ipp_client.COMPLETED and path.read_bytes() == document)

        threads([lambda n=n: one(f"127.0.0.{n + 2}", round_number * 10 + n) for n in range(5)])
        good, total = good + sum(results), total + 5
    server.stop()
    return good, total


def stop_with_jobs(program, work):
    converter = Path(work) / "converter-20s"
    converter.write_text("#!/bin/sh\nsleep 20\n")
    converter.chmod(0o755)
    server = Vantreld(program, work, str(converter))
    outcomes = []

    def two(source):
        client = Client("127.0.0.1", server.ipp_port, "bench", source)
        status, job = client.print_job(pdf(1))
        client.wait_for_end(job)
        try:
            outcomes.append(client.print_job(pdf(2))[0])
        except OSError as error:
            outcomes.append(str(error))

    runner = threading.Thread(target=threads, args=([lambda n=n: two(f"127.0.0.{n + 20}") for n in range(4)],))
    runner.start()
    deadline = time.monotonic() + 60
    while server.log.read_text(errors="replace").count("Wartet   :") < 4 and time.monotonic() < deadline:
        time.sleep(0.05)
    status, seconds = server.stop()
    runner.join()
    log = server.log.read_text(errors="replace")
    written = log.count("===================Output opened")
    named = log.count("Parameter:") + log.count("Fehler   :") + log.count("Abbruch  :")
    return status, seconds, written, named, outcomes


def series(program, work, clients, jobs_each, ipp):
    server = Vantreld(program, work)
    documents = [pdf(n, 16 << 10) for n in range(jobs_each)]

    def raw(source):
        for document in documents:
            with socket.create_connection(("127.0.0.1", server.port), source_address=(source, 0)) as connection:
                connection.sendall(document)
                connection.shutdown(socket.SHUT_WR)
                connection.recv(1)

    def over_ipp(source):
        client = Client("127.0.0.1", server.ipp_port, "bench", source)
        job = 0
        for document in documents:
            job = client.print_job(document)[1]
        client.wait_for_end(job)

    start = time.monotonic()
    errors = threads([lambda n=n: (over_ipp if ipp else raw)(f"127.0.0.{n + 40}") for n in range(clients)])
    seconds = time.monotonic() - start
    server.stop()
    if errors:
        raise RuntimeError("; ".join(errors))
    return clients * jobs_each / seconds


def big_job(program, work, ipp, size=200 << 20):
    """One job of the size, raw or over IPP: MB/s from the first byte sent to the job's end (the
    converter started), and vantreld's peak resident memory in MiB."""
    server = Vantreld(program, work)
    document = pdf(7, size)
    start = time.monotonic()
    if ipp:
        client = Client("127.0.0.1", server.ipp_port, "bench", "127.0.0.60")
        status, job = client.print_job(document)
        if status != ipp_client.OK or client.wait_for_end(job, 600)[0] != ipp_client.COMPLETED:
            raise RuntimeError("the big IPP job did not complete")
    else:
        with socket.create_connection(("127.0.0.1", server.port), source_address=("127.0.0.60", 0)) as connection:
            connection.sendall(document)
            connection.shutdown(socket.SHUT_WR)
            connection.recv(1)
    deadline = time.monotonic() + 600
    while "Run Programm" not in server.log.read_text(errors="replace"):
        if time.monotonic() > deadline:
            raise RuntimeError("the big job got no converter")
        time.sleep(0.01)
    seconds = time.monotonic() - start
    status_text = Path(f"/proc/{server.process.pid}/status").read_text()
    peak = int(next(line.split()[1] for line in status_text.splitlines() if line.startswith("VmHWM:"))) / 1024
    server.stop()
    return size / seconds / 1e6, peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vantreld", required=True)
    parser.add_argument("--rounds", type=int, default=20)
    options = parser.parse_args()
    work = tempfile.mkdtemp(prefix="vantrel-ipp-holdup-")
    documents = Path(work) / "documents"
    documents.mkdir()
    subprocess.run([str(root / "tests" / "ipp" / "make_ipp_documents.sh"), str(documents)], check=True,
                   stdout=subprocess.DEVNULL)
    for suite in SUITES:
        shutil.copy(f"/usr/share/cups/ipptool/{suite}", documents)
    missed = 0

    for clients in (1, 4):
        rows = rounds(options.vantreld, work, documents, clients, options.rounds)
        failed = sum(row[0] for row in rows)
        fastest, slowest = min(row[1] for row in rows), max(row[1] for row in rows)
        ok = failed == 0 and slowest <= 2 * fastest
        missed += not ok
        print(f"conformance, {clients} client(s), {len(rows)} rounds: failures {failed} (target 0); "
              f"round {fastest:.1f}-{slowest:.1f} s (target slowest <= 2 x fastest); "
              f"requests/s median {statistics.median(row[2] for row in rows):.0f}  {'ok' if ok else 'MISSED'}")
    good, total = five_clients(options.vantreld, work, 10)
    missed += good != total
    print(f"5 clients x 10 rounds: {good} of {total} completed and written (target all)  "
          f"{'ok' if good == total else 'MISSED'}")
    status, seconds, written, named, outcomes = stop_with_jobs(options.vantreld, work)
    ok = status == 0 and seconds <= 45 and written <= named
    missed += not ok
    print(f"stop with jobs queued: exit {status}, {seconds:.1f} s (target <= 45 s, exit 0); {written} jobs written, "
          f"{named} converted or named; second jobs answered {outcomes}  {'ok' if ok else 'MISSED'}")
    for clients in (1, 4):
        raw = series(options.vantreld, work, clients, 200 // clients, ipp=False)
        ipp = series(options.vantreld, work, clients, 200 // clients, ipp=True)
        ok = ipp / raw >= 0.5
        missed += not ok
        print(f"200 PDF jobs of 16 KiB, {clients} client(s) at once: raw {raw:.0f} jobs/s, IPP {ipp:.0f} jobs/s, "
              f"ratio {ipp / raw:.2f} (target >= 0.5)  {'ok' if ok else 'MISSED'}")
    raw_rate, raw_peak = big_job(options.vantreld, work, ipp=False)
    ipp_rate, ipp_peak = big_job(options.vantreld, work, ipp=True)
    print(f"one 200 MiB job: raw {raw_rate:.0f} MB/s, peak {raw_peak:.0f} MiB; IPP {ipp_rate:.0f} MB/s, "
          f"peak {ipp_peak:.0f} MiB; ratio {ipp_rate / raw_rate:.2f} (figures only)")
    shutil.rmtree(work, ignore_errors=True)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
