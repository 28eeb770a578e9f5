#!/usr/bin/env python3
"""What an IPP job comes out as, and what the printer answers about it: one raster page of each
type offered becomes the same PDF as the direct conversion of its bytes; a raster page outside
what is offered is refused before it touches a job file; every job, in every state, answers
with its job-state-reasons, an ended one with no hold left over and with the reason it ended;
the job's options reach its converter as VANTREL_JOB_ variables, checked, and no raw job's
converter sees any; what is not offered is answered as ignored, or refused under
ipp-attribute-fidelity; the printer's attributes are true (URIs at the host the client named,
sizes, passwords, text) and the URLs it names answer.

    ipp_jobs.py VANTRELD CONVERTER WORK_DIR
"""

import socket
import subprocess
import sys
import urllib.request
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import ipp_client  # noqa: E402
import vantreld_process  # noqa: E402
from ipp_client import BOOLEAN, COLLECTION, ENUM, INTEGER, KEYWORD, MIME, NAME, RANGE, attribute, collection  # noqa: E402
from vantreld_process import Vantreld, await_true, fail  # noqa: E402

vantreld_process.setup(sys.argv[1], sys.argv[3])
converter, work = Path(sys.argv[2]).resolve(), vantreld_process.work
IGNORED, ATTRIBUTES_NOT_SUPPORTED, UNPRINTABLE = 0x0001, 0x040B, 0x041B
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


def apple_raster_1():
    """Apple raster as Ghostscript writes it by default: 1-bit gray, which URF does not have."""
    path = work / "gray-1.urf"
    subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=appleraster", "-r300",
                    "-sPAPERSIZE=a4", f"-sOutputFile={path}", "-c", "72 72 300 300 rectfill showpage"],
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
for number, (kind, page, format) in enumerate([
        ("sGray with 1 bit a pixel", sgray_1(work / "black_1.pwg"), RASTER),
        ("600 dpi", raster_page("sgray-600", 18, 8, dpi=600), RASTER),
        ("Apple raster with 1 bit a pixel", apple_raster_1(), "image/urf")], start=10):
    source = f"127.0.0.{number}"
    client = server.client("alice", source)
    status, values = client.call("Print-Job", attribute(NAME, "job-name", kind) + attribute(MIME, "document-format", format),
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
                        attribute(BOOLEAN, "last-document", 1), job_id=raster_job,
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

print("=== the job's options reach its converter, checked; a raw job's converter sees none")
recorder = work / "recording-converter"
recorder.write_text(f"#!/bin/sh\nenv | grep ^VANTREL_JOB_ | sort > \"$2.env\"\nexec {converter} \"$1\" \"$2\"\n")
recorder.chmod(0o755)
# Left in vantreld's own environment, as a user's shell might: no converter may see it.
server = Vantreld("options", recorder, {"VANTREL_JOB_COPIES": "7"})

print("=== the printer's attributes say what is true, its URLs answer, text is converted")
client = server.client("dave", "127.0.0.40")
client.host_field = f"localhost:{server.ipp_port}"
status, values = client.call("Get-Printer-Attributes", attribute(KEYWORD, "requested-attributes", "all"))
if values.get("printer-uri-supported") != [f"ipp://127.0.0.1:{server.ipp_port}/ipp/print"]:
    fail(f"asked at 127.0.0.1 with Host localhost, the printer says {values.get('printer-uri-supported')}")
if values.get("document-password-supported") != [0]:
    fail(f"document-password-supported is {values.get('document-password-supported')}")
most = values["job-k-octets-supported"][0]
for name in ("pdf-k-octets-supported", "jpeg-k-octets-supported"):
    if values.get(name) != [most] or most[1] <= 0:
        fail(f"{name} is {values.get(name)}, job-k-octets-supported {most}")
if "text/plain" not in values["document-format-supported"]:
    fail(f"text/plain is not among {values['document-format-supported']}")
for name in ("printer-more-info", "printer-supply-info-uri", "printer-icons"):
    for url in values.get(name, []):
        if not url.startswith("http://127.0.0.1:"):
            fail(f"{name} names {url}")
        with urllib.request.urlopen(url, timeout=ipp_client.TIMEOUT) as page:
            if page.status != 200 or not page.read():
                fail(f"{name} {url} answers {page.status}")
for number, format in enumerate(["text/plain", "application/octet-stream"], start=41):
    source = f"127.0.0.{number}"
    status, job_id = server.client("dave", source).print_job(f"Zeilen als {format}\n".encode(), format=format)
    pdf_file = server.job_file(source).with_suffix(".PDF")
    await_true(f"the PDF of the {format} text", pdf_file.exists)
    text = subprocess.run(["pdftotext", str(pdf_file), "-"], capture_output=True, text=True, check=True).stdout
    if f"Zeilen als {format}" not in text:
        fail(f"the {format} job's PDF holds {text!r}")
four = work / "four.pdf"
subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-sPAPERSIZE=a4",
                f"-sOutputFile={four}", "-c",
                "1 1 4 { 1 0 0 setrgbcolor 72 72 300 300 rectfill 0 0 1 setrgbcolor /Helvetica findfont 48 "
                "scalefont setfont 72 600 moveto (Seite ) show 1 string cvs show showpage } for"],
               check=True, timeout=120)
letter = collection("media-col", [(COLLECTION, "media-size", [(INTEGER, "x-dimension", 21590),
                                                              (INTEGER, "y-dimension", 27940)])])
cases = [
    # source, request's attributes, fidelity, expected status, variables expected
    ("127.0.0.30", attribute(INTEGER, "copies", 2) + attribute(RANGE, "page-ranges", (2, 3)) +
     attribute(KEYWORD, "media", "na_letter_8.5x11in") + attribute(KEYWORD, "print-color-mode", "monochrome") +
     attribute(ENUM, "orientation-requested", 4) + attribute(KEYWORD, "sides", "two-sided-long-edge"), False,
     ipp_client.OK, ["VANTREL_JOB_COLOR_MODE=monochrome", "VANTREL_JOB_COPIES=2", "VANTREL_JOB_MEDIA=na_letter_8.5x11in",
                     "VANTREL_JOB_ORIENTATION=landscape", "VANTREL_JOB_PAGE_RANGES=2-3",
                     "VANTREL_JOB_SIDES=two-sided-long-edge"]),
    ("127.0.0.31", letter, False, ipp_client.OK, ["VANTREL_JOB_MEDIA=na_letter_8.5x11in"]),
    ("127.0.0.32", attribute(KEYWORD, "media", "iso_a3_297x420mm") + attribute(INTEGER, "copies", 2), False,
     IGNORED, ["VANTREL_JOB_COPIES=2"]),
    ("127.0.0.33", attribute(KEYWORD, "media", "iso_a3_297x420mm"), True, ATTRIBUTES_NOT_SUPPORTED, None),
    ("127.0.0.34", attribute(KEYWORD, "print-color-mode", "bi-level"), True, ATTRIBUTES_NOT_SUPPORTED, None),
]
for source, attributes, fidelity, expected_status, expected in cases:
    client = server.client("carol", source)
    if fidelity:
        attributes = attribute(BOOLEAN, "ipp-attribute-fidelity", 1) + attributes
    status, groups = client.call("Print-Job", attribute(NAME, "job-name", source) +
                                 attribute(MIME, "document-format", "application/pdf") + attributes,
                                 document=four.read_bytes(), groups=True)
    if status != expected_status:
        fail(f"{source}: Print-Job answered 0x{status:04x}, 0x{expected_status:04x} expected")
    unsupported = [name for tag, values in groups if tag == 0x05 for name in values]
    if (status != ipp_client.OK) != bool(unsupported):
        fail(f"{source}: answered 0x{status:04x} with unsupported attributes {unsupported}")
    job_id = next((values["job-id"][0] for tag, values in groups if "job-id" in values), 0)
    pdf_file = server.job_file(source).with_suffix(".PDF")
    if expected is None:
        if server.job_file(source).exists():
            fail(f"{source}: a refused job wrote its job file")
        continue
    if client.wait_for_end(job_id)[0] != ipp_client.COMPLETED:
        fail(f"{source}: job {job_id} did not complete")
    await_true(f"{source}: the converter's PDF", lambda: pdf_file.exists() and Path(f"{pdf_file}.env").exists())
    variables = Path(f"{pdf_file}.env").read_text().split()
    if variables != expected:
        fail(f"{source}: the converter saw {variables}, {expected} expected")
pages = subprocess.run(["pdftotext", str(server.job_file("127.0.0.30").with_suffix(".PDF")), "-"],
                       capture_output=True, text=True, check=True).stdout.split()
if [word for word in pages if word.isdigit()] != ["2", "3", "2", "3"]:
    fail(f"the job with copies=2 and page-ranges=2-3 came out as {pages}")
with socket.create_connection(("127.0.0.1", server.port), timeout=ipp_client.TIMEOUT) as raw:
    raw.sendall(four.read_bytes())
raw_pdf = server.jobs / f"I127.0.0.1P{server.port}.PDF"
await_true("the raw job's converter", lambda: Path(f"{raw_pdf}.env").exists() and raw_pdf.exists())
if Path(f"{raw_pdf}.env").read_text():
    fail(f"a raw job's converter saw {Path(f'{raw_pdf}.env').read_text()}")
server.process.terminate()
if server.process.wait(60) != 0:
    fail(f"vantreld exited with {server.process.returncode}")
for log in work.glob("*.log"):
    if "Sanitizer" in log.read_text(errors="replace"):
        fail(f"a sanitizer report in {log}")
print("ipp jobs passed")
