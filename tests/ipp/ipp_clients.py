#!/usr/bin/env python3
"""vantreld's IPP printer with many clients: five clients from five addresses at once, round
after round, every job completed and written whole; Get-Jobs keeps to the bound of completed
jobs; a raster job cancelled by its owner while it streams in is cut, and the server goes on;
jobs sent to a paused printer print once it is resumed; a stop with jobs queued ends within its
bound, every job it took converted or named, every job it did not take refused.

    ipp_clients.py VANTRELD WORK_DIR
"""

import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import ipp_client  # noqa: E402
import vantreld_process  # noqa: E402
from ipp_client import pdf  # noqa: E402
from vantreld_process import Vantreld, await_true, fail  # noqa: E402

vantreld_process.setup(sys.argv[1], sys.argv[2])
work = vantreld_process.work


def run_threads(targets):
    errors = []

    def guarded(target):
        try:
            target()
        except Exception as error:  # collected and reported below, with the server's log
            errors.append(f"{type(error).__name__}: {error}")

    threads = [threading.Thread(target=guarded, args=(target,)) for target in targets]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(ipp_client.TIMEOUT * 2)
        if thread.is_alive():
            fail("a client did not end")
    if errors:
        fail("; ".join(errors))


print("=== five clients from five addresses at once, three rounds")
server = Vantreld("clients", "/bin/true")
sources = [f"127.0.0.{n}" for n in range(2, 7)]
for round_number in range(3):
    def one_client(source, seed):
        client = server.client(f"user{source[-1]}", source)
        document = pdf(seed, 64 << 10)
        status, job_id = client.print_job(document, name=f"round {round_number}")
        if status != ipp_client.OK:
            raise ipp_client.IppError(f"{source}: Print-Job answered 0x{status:04x}")
        state, message = client.wait_for_end(job_id)
        if state != ipp_client.COMPLETED:
            raise ipp_client.IppError(f"{source}: job {job_id} ended in state {state}: {message}")
        if server.job_file(source).read_bytes() != document:
            raise ipp_client.IppError(f"{source}: job file does not hold job {job_id} whole")

    run_threads([lambda s=s, n=n: one_client(s, round_number * 10 + n) for n, s in enumerate(sources)])
log = server.text()
if log.count("=======================Connect") != 15 or "Leer     :" in log or "Abbruch  :" in log:
    fail("every job should have its Connect block, none empty or aborted")

print("=== Get-Jobs for completed jobs answers the newest hundred, however many ended just now")
history = server.client("dave", "127.0.0.10")
last_id = 0
for number in range(101):
    status, last_id = history.print_job(pdf(number, 512))
    if status != ipp_client.OK:
        fail(f"Print-Job {number} answered 0x{status:04x}")
history.wait_for_end(last_id)
status, values = history.call("Get-Jobs", ipp_client.attribute(ipp_client.KEYWORD, "which-jobs", "completed") +
                              ipp_client.attribute(ipp_client.INTEGER, "limit", 1000))
answered = values.get("job-id", [])
if status != ipp_client.OK or len(answered) != 100 or answered[0] != last_id:
    fail(f"Get-Jobs completed: status 0x{status:04x}, {len(answered)} jobs, newest {answered[:1]} (job {last_id} ended last)")

print("=== a raster job cancelled by its owner while it streams in is cut")
raster = work / "pages.pwg"
subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pwgraster", "-r300", "-sPAPERSIZE=a4",
                f"-sOutputFile={raster}", "-c", "0 1 7 { pop 0.5 setgray 72 72 400 600 rectfill showpage } for"],
               check=True, timeout=120)
data = raster.read_bytes()
owner = server.client("alice", "127.0.0.7")
body = owner.request("Print-Job", ipp_client.attribute(ipp_client.NAME, "job-name", "raster") +
                     ipp_client.attribute(ipp_client.MIME, "document-format", "image/pwg-raster"))
connection = owner.connect()
head = (f"POST /ipp/print HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/ipp\r\n"
        f"Content-Length: {len(body) + 1 + len(data)}\r\n\r\n")
connection.sendall(head.encode() + body + b"\x03" + data[:len(data) // 3])


def streaming_job():
    status, values = owner.call("Get-Jobs", ipp_client.attribute(ipp_client.KEYWORD, "which-jobs", "not-completed"))
    return values.get("job-id", [None])[0]


await_true("the raster job to be processing", lambda: streaming_job() is not None)
job_id = streaming_job()
status, _ = owner.call("Cancel-Job", job_id=job_id)
if status != ipp_client.OK:
    fail(f"Cancel-Job by its owner answered 0x{status:04x}")
try:
    connection.sendall(data[len(data) // 3:])
    owner.answer(connection)
except OSError:
    pass  # the printer may close the connection of a cancelled stream
connection.close()
state, message = owner.wait_for_end(job_id)
if state != ipp_client.CANCELED:
    fail(f"the cancelled raster job ended in state {state}")
await_true("the cut raster job's line", lambda: f"IPP-Job {job_id} vom Benutzer abgebrochen" in server.text())
status, next_id = owner.print_job(pdf(99))
if status != ipp_client.OK or owner.wait_for_end(next_id)[0] != ipp_client.COMPLETED:
    fail("the printer took no job after the cancelled stream")
runs = server.text().count(f"Parameter:{server.job_file('127.0.0.7')}")
if runs != 1:
    fail(f"{runs} converters for the sender of the cut raster job, one expected (its next job)")

print("=== jobs sent to a paused printer are answered, and print once it is resumed")
# A paused printer starts no print thread: no job may keep other requests waiting for one.
admin = server.client("admin", "127.0.0.1")


def paused_printer():
    if admin.call("Pause-Printer")[0] != ipp_client.OK:
        fail("Pause-Printer from this machine was refused")
    paused_jobs = []
    for source in ("127.0.0.8", "127.0.0.9"):
        client = server.client("carol", source)
        status, paused_id = client.print_job(pdf(int(source[-1])))
        if status != ipp_client.OK:
            fail(f"{source}: Print-Job to the paused printer answered 0x{status:04x}")
        paused_jobs.append((client, paused_id))
    if admin.call("Resume-Printer")[0] != ipp_client.OK:
        fail("Resume-Printer was refused")
    for client, paused_id in paused_jobs:
        state, message = client.wait_for_end(paused_id)
        if state != ipp_client.COMPLETED:
            fail(f"job {paused_id} of the paused printer ended in state {state}: {message}")


try:
    paused_printer()
except (OSError, ipp_client.IppError) as error:
    fail(f"no answer within {ipp_client.TIMEOUT} s around the paused printer: {type(error).__name__}: {error}")

server.process.send_signal(signal.SIGTERM)
if server.process.wait(60) != 0:
    fail(f"vantreld exited with {server.process.returncode}")

print("=== a stop with jobs queued")
converter = work / "slow-converter"
converter.write_text("#!/bin/sh\nsleep 3\n")
converter.chmod(0o755)
server = Vantreld("stop", str(converter))
sources = [f"127.0.0.{n}" for n in range(11, 15)]
outcomes = {}


def two_jobs(source):
    client = server.client("bob", source)
    status, job_id = client.print_job(pdf(1))
    if status != ipp_client.OK or client.wait_for_end(job_id)[0] != ipp_client.COMPLETED:
        raise ipp_client.IppError(f"{source}: the first job did not complete")
    # The second waits for the first one's converter, and the stop comes meanwhile: it is
    # refused, or taken and then converted within the stop.
    try:
        status, job_id = client.print_job(pdf(2))
    except (OSError, ipp_client.IppError) as error:
        outcomes[source] = f"connection: {error}"
        return
    outcomes[source] = status


clients = threading.Thread(target=run_threads, args=([lambda s=s: two_jobs(s) for s in sources],))
clients.start()
await_true("four converters and four waiting jobs",
           lambda: server.text().count("Run Programm") == 4 and server.text().count("Wartet   :") == 4)
start = time.monotonic()
server.process.send_signal(signal.SIGTERM)
try:
    status = server.process.wait(60)
except subprocess.TimeoutExpired:
    fail("vantreld did not end within 60 s of SIGTERM")
seconds = time.monotonic() - start
clients.join(ipp_client.TIMEOUT)
if status != 0 or seconds > 45:
    fail(f"vantreld ended with {status} after {seconds:.1f} s")
print(f"stop took {seconds:.1f} s; second jobs: {outcomes}")
log = server.log.read_text(errors="replace")
for source in sources:
    outcome = outcomes.get(source)
    if outcome != ipp_client.NOT_ACCEPTING and outcome != ipp_client.OK and not str(outcome).startswith("connection"):
        fail(f"{source}: the second job was answered {outcome}")
    # Every job that reached its job file was converted within the stop.
    job_file = server.job_file(source)
    if log.count(f"File     :{job_file}") != log.count(f"Parameter:{job_file} "):
        fail(f"{source}: a job written to {job_file} got no converter")
    if outcome == ipp_client.OK and log.count(f"File     :{job_file}") != 2:
        fail(f"{source}: the second job was taken but not written")
for log_file in work.glob("*.log"):
    if "Sanitizer" in log_file.read_text(errors="replace"):
        fail(f"a sanitizer report in {log_file}")
print("ipp clients passed")
