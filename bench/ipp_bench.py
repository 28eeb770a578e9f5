#!/usr/bin/env python3
"""Jobs per second through vantreld's IPP printer (/E:) against its raw port, on the same jobs,
with a converter that does nothing (/R:true). Called by bench/run ipp; see bench/README.md.

One client sends the jobs one after another, as a print queue does: over the raw port each job
is a connection of its own, over IPP each job is a Print-Job request on one kept-alive HTTP
connection. A series is timed from the first job's start until the last job is done: over the
raw port until vantreld closes its connection, which it does once the job file is closed; over
IPP until the last job's state is completed, which the printer reports once its job file is
closed whole. Every job file is checked against the bytes sent.
"""

import argparse
import hashlib
import http.client
import statistics
import struct
import sys
import tempfile
import time
from pathlib import Path

from bench import HOST, START_TIMEOUT, TRANSFER_TIMEOUT, BenchError, Transfer, Vantreld, free_port

IPP_BANNER = b"=====================IPP-Drucker====================="
PRINT_JOB = 0x0002
GET_JOB_ATTRIBUTES = 0x0009
JOB_COMPLETED = 9
# Job sizes and how many of each make one series.
SERIES = (("PDF of 16 KiB", 16 << 10, 200), ("PDF of 1 MiB", 1 << 20, 50), ("PDF of 16 MiB", 16 << 20, 10))
POLL = 0.002


def attribute(tag: int, name: str, value: bytes) -> bytes:
    encoded = name.encode()
    return struct.pack(">BH", tag, len(encoded)) + encoded + struct.pack(">H", len(value)) + value


def ipp_request(operation: int, request_id: int, uri: str, extra: bytes = b"") -> bytes:
    return (struct.pack(">BBHI", 2, 0, operation, request_id) + b"\x01" +
            attribute(0x47, "attributes-charset", b"utf-8") +
            attribute(0x48, "attributes-natural-language", b"en") +
            attribute(0x45, "printer-uri", uri.encode()) + extra + b"\x03")


def ipp_integers(answer: bytes) -> tuple[int, dict[str, int]]:
    """The status code and the integer and enum attributes of an IPP answer."""
    status = struct.unpack(">H", answer[2:4])[0]
    values: dict[str, int] = {}
    at, name = 8, ""
    while at < len(answer):
        tag = answer[at]
        at += 1
        if tag == 0x03:
            break
        if tag < 0x10:
            continue
        name_length = struct.unpack(">H", answer[at:at + 2])[0]
        name = answer[at + 2:at + 2 + name_length].decode() or name
        at += 2 + name_length
        value_length = struct.unpack(">H", answer[at:at + 2])[0]
        value = answer[at + 2:at + 2 + value_length]
        at += 2 + value_length
        if tag in (0x21, 0x23) and value_length == 4 and name not in values:
            values[name] = struct.unpack(">i", value)[0]
    return status, values


class IppClient:
    def __init__(self, port: int):
        self.uri = f"ipp://{HOST}:{port}/ipp/print"
        self.connection = http.client.HTTPConnection(HOST, port, timeout=TRANSFER_TIMEOUT)
        self.request_id = 0

    def call(self, operation: int, attributes: bytes, data: bytes = b"") -> tuple[int, dict[str, int]]:
        self.request_id += 1
        body = ipp_request(operation, self.request_id, self.uri, attributes) + data
        self.connection.request("POST", "/ipp/print", body, {"Content-Type": "application/ipp"})
        answer = self.connection.getresponse()
        data = answer.read()
        if answer.status != 200:
            raise BenchError(f"HTTP {answer.status} from the IPP printer")
        return ipp_integers(data)

    def print_job(self, document: bytes) -> int:
        attributes = (attribute(0x42, "requesting-user-name", b"bench") + attribute(0x42, "job-name", b"bench") +
                      attribute(0x49, "document-format", b"application/pdf"))
        status, values = self.call(PRINT_JOB, attributes, document)
        if status >= 0x0100 or "job-id" not in values:
            raise BenchError(f"Print-Job answered 0x{status:04x}")
        return values["job-id"]

    def job_state(self, job_id: int) -> int:
        status, values = self.call(GET_JOB_ATTRIBUTES, attribute(0x21, "job-id", struct.pack(">i", job_id)))
        if status >= 0x0100:
            raise BenchError(f"Get-Job-Attributes answered 0x{status:04x}")
        return values["job-state"]

    def close(self) -> None:
        self.connection.close()


def document(size: int, seed: int) -> bytes:
    # The converter does nothing, so the content only has to look like a PDF to the printer.
    head = b"%PDF-1.4\n"
    body = hashlib.shake_256(str(seed).encode()).digest(size - len(head))
    return head + body


def check_job_file(path: Path, sent: bytes) -> None:
    if not path.exists() or path.read_bytes() != sent:
        raise BenchError(f"{path} does not hold the last job sent")


def raw_series(vantreld: Vantreld, jobs: list[bytes]) -> float:
    start = time.perf_counter()
    for job in jobs:
        Transfer(job, vantreld.port).run()
    seconds = time.perf_counter() - start
    check_job_file(vantreld.job_file(HOST), jobs[-1])
    return seconds


def ipp_series(vantreld: Vantreld, ipp_port: int, jobs: list[bytes]) -> float:
    client = IppClient(ipp_port)
    try:
        start = time.perf_counter()
        for job in jobs:
            last = client.print_job(job)
        deadline = time.monotonic() + TRANSFER_TIMEOUT
        while (state := client.job_state(last)) != JOB_COMPLETED:
            if state > JOB_COMPLETED - 2 or time.monotonic() > deadline:
                raise BenchError(f"IPP job {last} ended in state {state}\n{vantreld.log_tail()}")
            time.sleep(POLL)
        seconds = time.perf_counter() - start
    finally:
        client.close()
    check_job_file(vantreld.jobdir / f"I{HOST}P{ipp_port}.PS", jobs[-1])
    return seconds


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--vantreld", type=Path, required=True)
    parser.add_argument("--runs", type=int, default=3, choices=range(1, 21), metavar="1..20")
    options = parser.parse_args()
    print(f"IPP printer against the raw port: one client, jobs one after another, converter /R:true, "
          f"{options.runs} runs after a warm-up, medians")
    rows = []
    with tempfile.TemporaryDirectory(prefix="vantrel-bench-") as tmp:
        port, ipp_port = free_port(), free_port()
        with Vantreld(options.vantreld, port, Path(tmp) / "jobs", Path(tmp) / "vantreld.log",
                      ("/R:true", f"/E:{ipp_port}")) as vantreld:
            deadline = time.monotonic() + START_TIMEOUT
            while IPP_BANNER not in vantreld.log.read_bytes():
                if time.monotonic() > deadline:
                    raise BenchError(f"no IPP printer within {START_TIMEOUT:.0f} s\n{vantreld.log_tail()}")
                time.sleep(0.02)
            for label, size, count in SERIES:
                jobs = [document(size, seed) for seed in range(count)]
                raw, ipp = [], []
                for run in range(options.runs + 1):
                    raw_seconds = raw_series(vantreld, jobs)
                    ipp_seconds = ipp_series(vantreld, ipp_port, jobs)
                    if run > 0:
                        raw.append(count / raw_seconds)
                        ipp.append(count / ipp_seconds)
                    print(f"  {label}, run {run}{' (warm-up)' if run == 0 else ''}: raw {count / raw_seconds:.1f} "
                          f"jobs/s, IPP {count / ipp_seconds:.1f} jobs/s", flush=True)
                raw_median, ipp_median = statistics.median(raw), statistics.median(ipp)
                rows.append((f"{label} x {count}", raw_median, ipp_median, ipp_median / raw_median))
            vantreld.stop()
    print()
    print("| jobs | raw port jobs/s | IPP jobs/s | IPP / raw |")
    print("| --- | --- | --- | --- |")
    for label, raw_median, ipp_median, ratio in rows:
        print(f"| {label} | {raw_median:.1f} | {ipp_median:.1f} | {ratio:.2f} |")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except BenchError as error:
        print(f"bench failed: {error}", file=sys.stderr)
        sys.exit(1)
