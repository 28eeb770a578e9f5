"""vantreld as a process for the IPP tests: started with its IPP printer on free loopback ports,
its log read back, and every wait bounded; a failure shows the last lines of every log."""

import os
import shutil
import socket
import subprocess
import sys
import time
from pathlib import Path

from ipp_client import Client

program = work = None
servers = []


def setup(vantreld_program, work_dir):
    """The program under test and the test's own folder, emptied."""
    global program, work
    program, work = Path(vantreld_program).resolve(), Path(work_dir).resolve()
    shutil.rmtree(work, ignore_errors=True)
    (work / "jobs").mkdir(parents=True)


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    for log in sorted(work.glob("*.log")):
        print(f"--- last lines of {log}", file=sys.stderr)
        print("\n".join(log.read_text(errors="replace").splitlines()[-40:]), file=sys.stderr)
    for server in servers:
        server.kill()
    sys.exit(1)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def await_true(what, check, seconds=60):
    deadline = time.monotonic() + seconds
    while not check():
        if time.monotonic() > deadline:
            fail(f"still waiting after {seconds} s for: {what}")
        time.sleep(0.05)


class Vantreld:
    def __init__(self, name, converter, environment=None):
        self.port, self.ipp_port = free_port(), free_port()
        self.log = work / f"{name}.log"
        self.jobs = work / "jobs" / name
        self.jobs.mkdir()
        environment = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS="unix:path=/nonexistent", **(environment or {}))
        # What PAPPL does itself is not reported as ours (see the suppressions' comments).
        suppressions = Path(__file__).resolve().parent.parent / "support" / "sanitizers" / "races.supp"
        environment["TSAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("TSAN_OPTIONS"),
                                                              f"suppressions={suppressions}"]))
        # What the converter's libraries keep to the end by design (see the file's comments);
        # their stacks need the slow unwinder.
        leaks = Path(__file__).resolve().parent.parent / "converter" / "leaks.supp"
        environment["LSAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("LSAN_OPTIONS"), f"suppressions={leaks}"]))
        environment["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "fast_unwind_on_malloc=0"]))
        self.process = subprocess.Popen(
            [str(program), "/I:127.0.0.1", f"/P:{self.port}", f"/E:{self.ipp_port}", f"/T:{self.jobs}",
             f"/R:{converter}"], stdout=self.log.open("w"), stderr=subprocess.STDOUT, env=environment)
        servers.append(self.process)
        await_true("the IPP printer's block", lambda: "IPP-Drucker" in self.text())

    def text(self):
        if self.process.poll() is not None:
            fail(f"vantreld ended with {self.process.returncode}")
        return self.log.read_text(errors="replace")

    def client(self, user, source):
        return Client("127.0.0.1", self.ipp_port, user, source)

    def job_file(self, source):
        return self.jobs / f"I{source}P{self.ipp_port}.PS"
