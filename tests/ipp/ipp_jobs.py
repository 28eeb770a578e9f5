#!/usr/bin/env python3
"""What an IPP job comes out as, and what the printer answers about it: one raster page of each
type offered becomes the same PDF as the direct conversion of its bytes; a raster page outside
what is offered is refused before it touches a job file; every job, in every state, answers
with its job-state-reasons, an ended one with no hold left over and with the reason it ended.

    ipp_jobs.py VANTRELD CONVERTER WORK_DIR
"""

import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import ipp_client  # noqa: E402
import vantreld_process  # noqa: E402
from ipp_client import KEYWORD, MIME, NAME, attribute, pdf  # noqa: E402
from vantreld_process import Vantreld, await_true, fail  # noqa: E402

vantreld_process.setup(sys.argv[1], sys.argv[3])
converter, work = Path(sys.argv[2]).resolve(), vantreld_process.work
UNPRINTABLE = 0x041B
RASTER = "image/pwg-raster"


def pixels(pdf_path, name):
    """The page rendered small, as bytes to compare."""
    prefix = work / name
    subprocess.run(["pdftoppm", "-r", "20", "-singlefile", str(pdf_path), str(prefix)], check=True, timeout=120,
                   stderr=subprocess.DEVNULL)
    return Path(f"{prefix}.ppm").read_bytes()


def raster_page(name, space, bits, dpi=300):
    """One A4 page in colour through Ghostscript's PWG raster device."""
    path = work / f"{name}.pwg"
    subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pwgraster", f"-r{dpi}",
                    "-sPAPERSIZE=a4", "-dFIXEDMEDIA", f"-dcupsColorSpace={space}", f"-dcupsBitsPerColor={bits}",
                    f"-sOutputFile={path}", "-c",
                    "1 0 0 setrgbcolor 72 500 300 200 rectfill 0 0 1 setrgbcolor 300 100 200 300 rectfill "
                    "0.5 setgray 72 72 moveto /Helvetica findfont 48 scalefont setfont (Vantrel) show showpage"],
                   check=True, timeout=120)
    return path


def sgray_1(black_1):
    """A 1-bit page that says it is sGray: a type nobody offers, with lines PAPPL accepts."""
    data = bytearray(black_1.read_bytes())
    data[4 + 400:4 + 404] = (18).to_bytes(4, "big")  # cupsColorSpace
    path = work / "sgray-1.pwg"
    path.write_bytes(bytes(data))
    return path


server = Vantreld("jobs", converter)

print("=== a raster page of each type offered comes out as its direct conversion")
for number, (kind, space, bits) in enumerate([("black_1", 3, 1), ("sgray_8", 18, 8), ("srgb_8", 19, 8)], start=2):
    source = f"127.0.0.{number}"
    page = raster_page(kind, space, bits)
    direct = work / f"{kind}-direct.pdf"
    subprocess.run([str(converter), str(page), str(direct)], check=True, timeout=120, stderr=subprocess.DEVNULL)
    client = server.client("alice", source)
    status, job_id = client.print_job(page.read_bytes(), name=kind, format=RASTER)
    if status != ipp_client.OK:
        fail(f"{kind}: Print-Job answered 0x{status:04x}")
    state, message = client.wait_for_end(job_id)
    if state != ipp_client.COMPLETED:
        fail(f"{kind}: job {job_id} ended in state {state}: {message}")
    through_ipp = server.job_file(source).with_suffix(".PDF")
    await_true(f"the PDF of the {kind} job", through_ipp.exists)
    await_true(f"the {kind} job's converter to end", lambda: server.text().count("Run Programm") == number - 1)
    if pixels(through_ipp, f"{kind}-ipp") != pixels(direct, f"{kind}-direct"):
        fail(f"{kind}: the page through IPP differs from the direct conversion")

print("=== a raster page outside what is offered is refused before it touches a job file")
for number, (kind, page) in enumerate([("sGray with 1 bit a pixel", sgray_1(work / "black_1.pwg")),
                                       ("600 dpi", raster_page("sgray-600", 18, 8, dpi=600))], start=10):
    source = f"127.0.0.{number}"
    client = server.client("alice", source)
    status, values = client.call("Print-Job", attribute(NAME, "job-name", kind) + attribute(MIME, "document-format", RASTER),
                                 document=page.read_bytes())
    job_id = values.get("job-id", [0])[0]
    if status != UNPRINTABLE or not job_id:
        fail(f"{kind}: Print-Job answered 0x{status:04x}, job {job_id}; 0x{UNPRINTABLE:04x} with a job expected")
    state, message = client.job_state(job_id)
    if state != ipp_client.ABORTED or "nicht angenommen: Rasterseite" not in message:
        fail(f"{kind}: job {job_id} in state {state} with message {message!r}")
    await_true(f"the refused job's line", lambda: f"Abbruch  :IPP-Job {job_id} nicht angenommen" in server.text())
    if server.job_file(source).exists():
        fail(f"{kind}: a job file was made")

print("=== every job answers with its reasons, an ended one without a hold and with its reason")
client = server.client("bob", "127.0.0.20")
hold = attribute(KEYWORD, "job-hold-until", "indefinite")
status, values = client.call("Create-Job", attribute(NAME, "job-name", "held raster") + hold)
raster_job = values["job-id"][0]
status, _ = client.call("Send-Document", attribute(MIME, "document-format", RASTER) +
                        attribute(ipp_client.BOOLEAN, "last-document", 1), job_id=raster_job,
                        document=(work / "sgray_8.pwg").read_bytes())
if status != ipp_client.OK or client.wait_for_end(raster_job)[0] != ipp_client.COMPLETED:
    fail(f"the raster job sent with Create-Job and Send-Document did not complete (0x{status:04x})")
status, values = client.call("Create-Job", attribute(NAME, "job-name", "held, then cancelled") + hold)
cancelled_job = values["job-id"][0]
status, _ = client.call("Cancel-Job", job_id=cancelled_job)
status, values = client.call("Create-Job", attribute(NAME, "job-name", "held") + hold)
held_job = values["job-id"][0]
expected = {raster_job: "job-completed-successfully", cancelled_job: "job-canceled-by-user",
            held_job: "job-hold-until-specified"}
for which in ("all", "completed", "not-completed"):
    status, groups = client.call("Get-Jobs", attribute(KEYWORD, "which-jobs", which) +
                                 attribute(KEYWORD, "requested-attributes", "all"), groups=True)
    jobs = [values for tag, values in groups if tag == 0x02]
    if status != ipp_client.OK or not jobs:
        fail(f"Get-Jobs {which} answered 0x{status:04x} with {len(jobs)} jobs")
    for values in jobs:
        job_id, state = values["job-id"][0], values["job-state"][0]
        reasons = values.get("job-state-reasons", [])
        if not reasons:
            fail(f"Get-Jobs {which}: job {job_id} in state {state} has no job-state-reasons")
        if job_id in expected and expected[job_id] not in reasons:
            fail(f"Get-Jobs {which}: job {job_id} has {reasons}, {expected[job_id]} expected")
        if state >= ipp_client.CANCELED and ("job-hold-until" in values or "job-hold-until-time" in values):
            fail(f"Get-Jobs {which}: ended job {job_id} still shows {values.get('job-hold-until')}")
        if state == ipp_client.ABORTED and "nicht angenommen" not in values.get("job-state-message", [""])[0]:
            fail(f"aborted job {job_id} says {values.get('job-state-message')}")
status, values = client.call("Get-Job-Attributes", attribute(KEYWORD, "requested-attributes", "job-state-message"),
                             job_id=cancelled_job)
if status != ipp_client.OK or not values.get("job-state-message", [""])[0]:
    fail(f"the cancelled job's message is {values.get('job-state-message')}")
client.call("Cancel-Job", job_id=held_job)

server.process.terminate()
if server.process.wait(60) != 0:
    fail(f"vantreld exited with {server.process.returncode}")
if "Sanitizer" in server.log.read_text(errors="replace"):
    fail("a sanitizer report in the log")
print("ipp jobs passed")
