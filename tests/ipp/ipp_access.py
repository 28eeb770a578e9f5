#!/usr/bin/env python3
"""Who may do what at the IPP printer: run from another machine (remote) or from the printer's
own (local). Exits non-zero naming the first answer that differs from the table.

    ipp_access.py HOST PORT remote|local
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from ipp_client import (CANCELED, COMPLETED, FORBIDDEN, KEYWORD, OK, Client, attribute,  # noqa: E402
                        pdf)

host, port, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3]
HELD = 4
ADMINISTRATIVE = ["Pause-Printer", "Resume-Printer", "Enable-Printer", "Disable-Printer", "Hold-New-Jobs",
                  "Release-Held-New-Jobs", "Cancel-Jobs", "Purge-Jobs", "Set-Printer-Attributes"]
failures = []


def expect(what, got, wanted):
    print(f"{what}: 0x{got:04x}" if isinstance(got, int) else f"{what}: {got}")
    if got != wanted:
        failures.append(f"{what}: got {got!r}, expected {wanted!r}")


def client(user, source=None):
    return Client(host, port, user, source)


if mode == "local":
    # From the machine's own address: the operations PAPPL itself leaves to anyone. (Those it
    # checks itself it allows from a loopback address only.)
    admin = client("root", host)
    for operation in ("Disable-Printer", "Enable-Printer"):
        expect(f"local {operation}", admin.call(operation)[0], OK)
else:
    alice, mallory = client("alice", "10.77.0.2"), client("mallory", "10.77.0.2")
    # Another sender: alice's held job keeps the job file of her address.
    bob = client("bob", "10.77.0.3")
    status, job = alice.print_job(pdf(1), name="alice's", extra=attribute(KEYWORD, "job-hold-until", "indefinite"))
    expect("alice Print-Job, held", status, OK)
    for operation in ("Cancel-Job", "Release-Job", "Hold-Job"):
        expect(f"mallory {operation} of alice's job", mallory.call(operation, job_id=job)[0], FORBIDDEN)
    # The same name from another address is not the job's owner either.
    expect("alice from another address Cancel-Job", client("alice", "10.77.0.3").call("Cancel-Job", job_id=job)[0],
           FORBIDDEN)
    for operation in ADMINISTRATIVE:
        expect(f"remote {operation}", mallory.call(operation)[0], FORBIDDEN)
    status, other = bob.print_job(pdf(2), name="bob's")
    expect("bob Print-Job after the refused administration", status, OK)
    expect("bob's job", bob.wait_for_end(other)[0], COMPLETED)
    expect("mallory Cancel-My-Jobs", mallory.call("Cancel-My-Jobs")[0], OK)
    expect("alice's job after mallory's Cancel-My-Jobs", alice.job_state(job)[0], HELD)
    expect("alice Cancel-My-Jobs", alice.call("Cancel-My-Jobs")[0], OK)
    expect("alice's job after her Cancel-My-Jobs", alice.wait_for_end(job)[0], CANCELED)
    status, own = alice.print_job(pdf(3), name="alice's second", extra=attribute(KEYWORD, "job-hold-until",
                                                                                  "indefinite"))
    expect("alice Release-Job of her own job", alice.call("Release-Job", job_id=own)[0], OK)
    expect("alice's released job", alice.wait_for_end(own)[0], COMPLETED)
if failures:
    print("FAIL: " + "; ".join(failures), file=sys.stderr)
    sys.exit(1)
