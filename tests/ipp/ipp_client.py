"""A small IPP client for the IPP printer's tests: requests from a chosen source address, as a
chosen user, each on a connection of its own, with a bound on every wait."""

import socket
import struct
import time

CHARSET, LANGUAGE, URI, NAME, KEYWORD, MIME, INTEGER, ENUM, BOOLEAN, RANGE = (
    0x47, 0x48, 0x45, 0x42, 0x44, 0x49, 0x21, 0x23, 0x22, 0x33)
COLLECTION, END_COLLECTION, MEMBER = 0x34, 0x37, 0x4A
OPERATIONS = {
    "Print-Job": 0x0002, "Create-Job": 0x0005, "Send-Document": 0x0006, "Cancel-Job": 0x0008,
    "Get-Job-Attributes": 0x0009, "Get-Jobs": 0x000A, "Hold-Job": 0x000C, "Release-Job": 0x000D,
    "Pause-Printer": 0x0010, "Resume-Printer": 0x0011, "Purge-Jobs": 0x0012, "Set-Printer-Attributes": 0x0013,
    "Enable-Printer": 0x0022, "Disable-Printer": 0x0023, "Hold-New-Jobs": 0x0025, "Release-Held-New-Jobs": 0x0026,
    "Cancel-Jobs": 0x0038, "Cancel-My-Jobs": 0x0039, "Get-Printer-Attributes": 0x000B,
}
OK, FORBIDDEN, NOT_ACCEPTING = 0x0000, 0x0401, 0x0506
COMPLETED, CANCELED, ABORTED = 9, 7, 8
TIMEOUT = 60


class IppError(Exception):
    pass


def attribute(tag, name, value):
    if isinstance(value, tuple):
        value = struct.pack(">ii", *value)
    elif isinstance(value, int):
        value = struct.pack(">i", value) if tag != BOOLEAN else bytes([value])
    elif isinstance(value, str):
        value = value.encode()
    encoded = name.encode()
    return struct.pack(">BH", tag, len(encoded)) + encoded + struct.pack(">H", len(value)) + value


def collection(name, members):
    """A collection attribute; members are (tag, name, value), a member collection being
    (COLLECTION, name, [its members])."""
    body = b""
    for tag, member_name, value in members:
        body += attribute(MEMBER, "", member_name)
        body += collection("", value) if tag == COLLECTION else attribute(tag, "", value)
    return attribute(COLLECTION, name, b"") + body + attribute(END_COLLECTION, "", b"")


def parse(answer):
    """The status code and the attributes of an IPP answer: name -> list of values."""
    status, groups = parse_groups(answer)
    values = {}
    for _, group in groups:
        for name, group_values in group.items():
            values.setdefault(name, []).extend(group_values)
    return status, values


def parse_groups(answer):
    """The status code and the groups of an IPP answer: a list of (group tag, name -> list of
    values)."""
    if len(answer) < 8:
        raise IppError(f"no IPP answer ({len(answer)} bytes)")
    status = struct.unpack(">H", answer[2:4])[0]
    groups, values, at, name = [], {}, 8, ""
    while at < len(answer):
        tag = answer[at]
        at += 1
        if tag == 0x03:
            break
        if tag < 0x10:
            values = {}
            groups.append((tag, values))
            continue
        length = struct.unpack(">H", answer[at:at + 2])[0]
        name = answer[at + 2:at + 2 + length].decode() or name
        at += 2 + length
        length = struct.unpack(">H", answer[at:at + 2])[0]
        value = answer[at + 2:at + 2 + length]
        at += 2 + length
        if tag in (INTEGER, ENUM) and length == 4:
            value = struct.unpack(">i", value)[0]
        elif tag == RANGE and length == 8:
            value = struct.unpack(">ii", value)
        elif tag >= 0x40:
            value = value.decode(errors="replace")
        values.setdefault(name, []).append(value)
    return status, groups


class Client:
    def __init__(self, host, port, user, source=None):
        self.host, self.port, self.user, self.source = host, port, user, source
        self.uri = f"ipp://{host}:{port}/ipp/print"
        # libcups writes "localhost" here for 127.0.0.1.
        self.host_field = f"{host}:{port}"
        self.request_id = 0

    def connect(self):
        connection = socket.create_connection((self.host, self.port), timeout=TIMEOUT,
                                              source_address=(self.source, 0) if self.source else None)
        return connection

    def request(self, operation, attributes=b"", job_id=None, user=True):
        self.request_id += 1
        body = struct.pack(">BBHI", 2, 0, OPERATIONS[operation], self.request_id) + b"\x01"
        body += attribute(CHARSET, "attributes-charset", "utf-8") + attribute(LANGUAGE, "attributes-natural-language", "en")
        body += attribute(URI, "printer-uri", self.uri)
        if job_id is not None:
            body += attribute(INTEGER, "job-id", job_id)
        if user:
            body += attribute(NAME, "requesting-user-name", self.user)
        return body + attributes

    def send(self, body, document=b"", connection=None, groups=False):
        """Sends the request with its document and reads the answer, as attributes by name or
        as groups."""
        own = connection is None
        connection = connection or self.connect()
        try:
            head = (f"POST /ipp/print HTTP/1.1\r\nHost: {self.host_field}\r\nContent-Type: application/ipp\r\n"
                    f"Content-Length: {len(body) + 1 + len(document)}\r\nConnection: close\r\n\r\n")
            connection.sendall(head.encode() + body + b"\x03" + document)
            return self.answer(connection, groups)
        finally:
            if own:
                connection.close()

    @staticmethod
    def answer(connection, groups=False):
        """Reads one HTTP answer (by its length, or chunk by chunk) and parses its IPP message."""
        data = b""
        while b"\r\n\r\n" not in data:
            piece = connection.recv(65536)
            if not piece:
                raise IppError(f"connection closed before an answer: {data[:80]!r}")
            data += piece
        head, _, rest = data.partition(b"\r\n\r\n")
        fields = {line.split(b":", 1)[0].strip().lower(): line.split(b":", 1)[1].strip()
                  for line in head.split(b"\r\n")[1:] if b":" in line}
        code = int(head.split()[1])

        def more():
            piece = connection.recv(65536)
            if not piece:
                raise IppError("connection closed inside an answer")
            return piece

        if b"content-length" in fields:
            length = int(fields[b"content-length"])
            while len(rest) < length:
                rest += more()
            body = rest[:length]
        elif fields.get(b"transfer-encoding", b"").lower() == b"chunked":
            body = b""
            while True:
                while b"\r\n" not in rest:
                    rest += more()
                size_text, _, rest = rest.partition(b"\r\n")
                size = int(size_text.split(b";")[0], 16)
                while len(rest) < size + 2:
                    rest += more()
                if size == 0:
                    break
                body, rest = body + rest[:size], rest[size + 2:]
        else:
            body = rest
        if code != 200:
            return code << 16, ([] if groups else {})
        return (parse_groups if groups else parse)(body)

    def call(self, operation, attributes=b"", job_id=None, document=b"", groups=False):
        return self.send(self.request(operation, attributes, job_id), document, groups=groups)

    def print_job(self, document, name="test", format="application/pdf", extra=b""):
        status, values = self.call("Print-Job", attribute(NAME, "job-name", name) +
                                   attribute(MIME, "document-format", format) + extra, document=document)
        return status, values.get("job-id", [0])[0]

    def job_state(self, job_id):
        status, values = self.call("Get-Job-Attributes", job_id=job_id)
        if status >= 0x0400:
            raise IppError(f"Get-Job-Attributes {job_id}: status 0x{status:04x}")
        return values["job-state"][0], values.get("job-state-message", [""])[0]

    def wait_for_end(self, job_id, seconds=TIMEOUT):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            state, message = self.job_state(job_id)
            if state >= CANCELED:
                return state, message
            time.sleep(0.05)
        raise IppError(f"job {job_id} not ended after {seconds} s")


def pdf(seed, size=4096):
    head = b"%PDF-1.4\n% " + str(seed).encode() + b"\n"
    return head + bytes((seed * 7 + i) % 251 for i in range(size - len(head)))
