"""The converters bench's sampler: vantreld's converters and their memory from /proc, and its status
log, at a steady rate, in a process of its own that bench.py starts."""

import os
import time
from collections import defaultdict
from pathlib import Path
from typing import NamedTuple

SAMPLE_INTERVAL = 0.02
# A converter's "Run Programm" line and its process do not appear at the same instant, so the run
# counts as over only after this many samples in a row without a converter once every start is logged.
IDLE_SAMPLES = 3
RUN_BANNER = b"===================Run Programm======================"
FAILURE_PREFIX = b"Fehler   :"
PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")


def read_stat(pid: int) -> tuple[int, int] | None:
    """The parent and resident memory of a running process, or None when it has ended."""
    try:
        fd = os.open(f"/proc/{pid}/stat", os.O_RDONLY)
        try:
            stat = os.read(fd, 4096)
        finally:
            os.close(fd)
    except (FileNotFoundError, ProcessLookupError):
        return None
    # The command name in parentheses may hold blanks; the fields after its closing parenthesis do not.
    fields = stat[stat.rfind(b")") + 2:].split()
    # An ended process that is not reaped yet no longer runs and holds no memory.
    if fields[0] == b"Z":
        return None
    return int(fields[1]), int(fields[21]) * PAGE_SIZE


class ProcessTree:
    """The running descendants of one process, from one snapshot of /proc to the next.

    A process that was not below the root when first seen never comes below it (an orphan goes to
    init), so a snapshot reads the stat file only of processes new since the last one, and for the
    descendants known only their memory, from a statm file kept open: with a few hundred processes,
    reading every stat file anew each time took a fifth of a processor from the converters."""

    def __init__(self, root: int):
        self.root = root
        self.listed: set[int] = set()
        self.parents: dict[int, int] = {}
        self.statm_files: dict[int, int] = {}

    def snapshot(self) -> tuple[int, list[int], int]:
        """The root's running children, its running descendants, and their resident memory together."""
        resident = {}
        for pid, fd in list(self.statm_files.items()):
            try:
                pages = int(os.pread(fd, 256, 0).split()[1])
            except ProcessLookupError:
                pages = 0  # ended and reaped
            # An ended process that is not reaped yet has no memory left.
            if pages:
                resident[pid] = pages * PAGE_SIZE
            else:
                self.forget(pid)
        parents = {pid: self.parents[pid] for pid in resident}
        listed = {int(name) for name in os.listdir("/proc") if name.isdigit()}
        for pid in listed - self.listed:
            if stat := read_stat(pid):
                parents[pid], resident[pid] = stat
        self.listed = listed
        children = defaultdict(list)
        for pid, parent in parents.items():
            children[parent].append(pid)
        descendants = []
        pending = list(children[self.root])
        while pending:
            pid = pending.pop()
            descendants.append(pid)
            pending.extend(children[pid])
        for pid in self.statm_files.keys() - set(descendants):
            self.forget(pid)  # its parent has ended, so it now hangs below init
        for pid in descendants:
            if pid not in self.statm_files:
                try:
                    self.statm_files[pid] = os.open(f"/proc/{pid}/statm", os.O_RDONLY)
                    self.parents[pid] = parents[pid]
                except FileNotFoundError:
                    pass  # ended since its stat was read; the next snapshot leaves it out
        return len(children[self.root]), descendants, sum(resident[pid] for pid in descendants)

    def forget(self, pid: int) -> None:
        os.close(self.statm_files.pop(pid))
        del self.parents[pid]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for pid in list(self.statm_files):
            self.forget(pid)


class ConverterReport(NamedTuple):
    started: int
    failures: list[str]
    peak_converters: int
    peak_memory: int
    samples: int
    longest_gap: float
    processor_time: float
    prioritised: bool
    finished_ns: int


class StatusLog:
    """vantreld's status log as it grows: how many converters it started, and its failure lines."""

    def __init__(self, path: Path):
        self.path = path
        self.offset = 0
        self.partial = b""
        self.started = 0
        self.not_started = 0
        self.failures: list[str] = []

    def read(self) -> None:
        with open(self.path, "rb") as log:
            log.seek(self.offset)
            fresh = log.read()
        self.offset += len(fresh)
        *lines, self.partial = (self.partial + fresh).split(b"\n")
        for line in lines:
            if line == RUN_BANNER:
                self.started += 1
            elif line.startswith(FAILURE_PREFIX):
                self.failures.append(line.decode(errors="replace"))
                self.not_started += b"nicht gestartet" in line


def watch_converters(pid: int, log: Path, jobs: int, stopping, reports) -> None:
    """The sampler's process: samples the converters below `pid` at a steady rate and follows the
    status log until every job's converter was started (or reported as not started) and none runs
    any more; then sends a ConverterReport. Ends early when told to or when the bench is gone."""
    # Among a hundred converters or more, even at the highest nice level, the sampler would wake
    # a tenth of a second late or more; as the lowest real-time process it wakes on time and takes
    # from them a millisecond or two a sample. Not being allowed that, it still measures, and the
    # longest gap between samples tells what it missed.
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(1))
        prioritised = True
    except PermissionError:
        prioritised = False
    bench = os.getppid()
    status = StatusLog(log)
    peak_converters = peak_memory = samples = idle = idle_since = 0
    longest_gap = 0.0
    with ProcessTree(pid) as tree:
        tree.snapshot()
        reports.send("ready")
        last = due = time.monotonic()
        while not stopping.is_set() and os.getppid() == bench:
            status.read()
            # Taken after the log is read, so a sample without converters follows every start logged so far.
            now_ns = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
            converters, _, memory = tree.snapshot()
            samples += 1
            longest_gap = max(longest_gap, now_ns / 1e9 - last)
            last = now_ns / 1e9
            peak_converters = max(peak_converters, converters)
            peak_memory = max(peak_memory, memory)
            if converters == 0 and status.started + status.not_started >= jobs:
                idle_since = idle_since if idle else now_ns
                idle += 1
                if idle == IDLE_SAMPLES:
                    reports.send(ConverterReport(status.started, status.failures, peak_converters, peak_memory, samples,
                                                 longest_gap, time.process_time(), prioritised, idle_since))
                    return
            else:
                idle = 0
            # A sampler that fell behind still waits half an interval rather than catching up in a burst,
            # which would take the converters' processor time on a busy machine.
            due = max(due + SAMPLE_INTERVAL, time.monotonic() + SAMPLE_INTERVAL / 2)
            stopping.wait(due - time.monotonic())
