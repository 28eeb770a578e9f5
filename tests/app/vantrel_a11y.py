#!/usr/bin/python3
"""Reads vantrel's main window through AT-SPI as a screen reader does and checks what it offers:
the status and data views, named by their labels, with their text and caret, on panels named
after them; the Port field's text without the blanks of its empty positions; the data view's
change events while a job arrives; the link with an action that opens it; the logo's name.

Usage: vantrel_a11y.py PORT OPENED
PORT is where vantrel listens; OPENED is the file in which the stand-in link handler notes
the links it is asked to open.
"""

import socket
import sys
import time

import pyatspi
from gi.repository import GLib

TIMEOUT = 60  # seconds for the window to show up in the tree, and for each later wait
JOB = b"%!PS\nzeile eins\nzeile zwei\n"
JOB_TEXT = "%!PS\r\nzeile eins\r\nzeile zwei\r\n"
LINK_NAME = "vantrel@example.org"
LINK_URL = "mailto:vantrel@example.org"

port = int(sys.argv[1])
opened_file = sys.argv[2]


def fail(message):
    sys.exit(f"FAIL: {message}")


def children(node):
    for child in node:
        if child is not None:
            yield child
            yield from children(child)


def find(role, name):
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.name == "Vantrel":
            for node in children(application):
                if node.getRole() == role and node.name == name:
                    return node
    return None


def wait_for(what, check, timeout=TIMEOUT):
    """check's first true answer; objects that vanish while the tree is read are read again."""
    deadline = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < deadline:
        try:
            answer = check()
            if answer:
                return answer
        except (LookupError, GLib.Error) as error:
            last_error = error
        time.sleep(0.2)
    fail(f"no {what} within {timeout} s" + (f" (last error: {last_error})" if last_error else ""))


def text_of(node):
    return node.queryText().getText(0, -1)


def send_job():
    with socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT) as connection:
        connection.sendall(JOB)
        connection.shutdown(socket.SHUT_WR)
        while connection.recv(4096):
            pass


def run_events_until(condition, timeout):
    deadline = time.monotonic() + timeout

    def tick():
        if condition() or time.monotonic() > deadline:
            pyatspi.Registry.stop()
            return False
        return True

    GLib.timeout_add(50, tick)
    pyatspi.Registry.start()
    return condition()


def status_view():
    node = find(pyatspi.ROLE_TEXT, "Status")
    return node if node is not None and "Binding Changed" in text_of(node) else None


# The status view: named "Status", read-only text holding the status log, the caret at its end.
status = wait_for("status view with the binding block", status_view)
text = status.queryText()
log = text.getText(0, -1)
if len(log) != text.characterCount or not log.endswith("\r\n"):
    fail(f"status text of {len(log)} characters, counted {text.characterCount}: {log[-40:]!r}")
if text.caretOffset != text.characterCount:
    fail(f"status caret at {text.caretOffset}, not at the end {text.characterCount}")
last_line = log[:-2].rsplit("\r\n", 1)[-1] + "\r\n"
line, start, end = text.getTextBeforeOffset(text.caretOffset, pyatspi.TEXT_BOUNDARY_LINE_START)
if line != last_line or end != text.characterCount:
    fail(f"line before the caret {line!r} at {start}-{end}, not {last_line!r}")


def check_states(view):
    states = view.getState()
    wanted = (pyatspi.STATE_FOCUSABLE, pyatspi.STATE_READ_ONLY, pyatspi.STATE_MULTI_LINE)
    if not all(states.contains(state) for state in wanted) or states.contains(pyatspi.STATE_EDITABLE):
        fail(f"{view.name} view states {[pyatspi.stateToString(state) for state in states.getStates()]}")


check_states(status)

# The panels have no caption; each is named after the view it holds.
if status.parent is None or status.parent.name != "Status":
    fail(f"the status view's panel is named {status.parent.name if status.parent else None!r}")

# The Port field reads as the port, not with a "_" for each empty position.
port_field = wait_for("Port field", lambda: find(pyatspi.ROLE_TEXT, "Port"))
if text_of(port_field) != str(port):
    fail(f"the Port field reads {text_of(port_field)!r}, not {str(port)!r}")

# The data view, empty until a job comes; its text arrives as insert events and in the text.
data = wait_for("data view", lambda: find(pyatspi.ROLE_TEXT, "Data"))
if text_of(data) != "":
    fail(f"data view not empty at start: {text_of(data)!r}")
check_states(data)
if data.parent is None or data.parent.name != "Data":
    fail(f"the data view's panel is named {data.parent.name if data.parent else None!r}")
inserted = []


def on_insert(event):
    if event.source is not None and event.source.name == "Data":
        inserted.append(event.any_data)


pyatspi.Registry.registerEventListener(on_insert, "object:text-changed:insert")
# vantrel hears of the new listener on its own, so a job sent at once may still go unreported.
for attempt in range(5):
    send_job()
    if run_events_until(lambda: any("zeile zwei" in piece for piece in inserted), 10):
        break
else:
    fail("no insert event from the data view for five jobs")
pyatspi.Registry.deregisterEventListener(on_insert, "object:text-changed:insert")
wait_for("job in the data view", lambda: text_of(data) == JOB_TEXT)

# The link: named by its text, focusable, its first action opens it.
link = wait_for("link", lambda: find(pyatspi.ROLE_LINK, LINK_NAME))
if not link.getState().contains(pyatspi.STATE_FOCUSABLE):
    fail("the link cannot take the focus")
action = link.queryAction()
names = [action.getName(index) for index in range(action.nActions)]
if not names or names[0].lower() not in ("press", "activate", "click"):
    fail(f"link actions {names}")
action.doAction(0)


def opened():
    try:
        with open(opened_file, encoding="utf-8") as file:
            return LINK_URL in file.read().split()
    except FileNotFoundError:
        return False


wait_for("link opened by its action", opened)

wait_for("logo named Vantrel-Logo", lambda: find(pyatspi.ROLE_IMAGE, "Vantrel-Logo"))
print(f"AT-SPI: status view ({text.characterCount} characters), Port field, panels, data view with the job "
      f"(after {attempt + 1} job(s)), link action {names[0]!r}, logo")
