"""Chat packets: command line, lower-cased headers, body, and their text form."""

MAX_BODY = 16 * 1024 * 1024  # the test server refuses larger "content-length"s


def atoi32(text):
    """Read a number as C atoi does: leading blanks and a sign, then digits.
    Anything else reads as 0; the result wraps like a signed 32-bit integer."""
    if isinstance(text, bytes):
        text = text.decode("latin-1")
    i, n = 0, len(text)
    while i < n and text[i] in " \t\n\v\f\r":
        i += 1
    sign = 1
    if i < n and text[i] in "+-":
        sign = -1 if text[i] == "-" else 1
        i += 1
    value = 0
    while i < n and "0" <= text[i] <= "9":
        value = value * 10 + ord(text[i]) - 48
        i += 1
    value = (sign * value) & 0xFFFFFFFF
    return value - (1 << 32) if value >= (1 << 31) else value


def atou64(text):
    """Leading decimal digits only (no sign, no blanks), modulo 2^64."""
    if isinstance(text, bytes):
        text = text.decode("latin-1")
    value = 0
    for ch in text:
        if not "0" <= ch <= "9":
            break
        value = (value * 10 + ord(ch) - 48) & 0xFFFFFFFFFFFFFFFF
    return value


class Packet:
    """One packet.  Header names are stored lower-cased; values are bytes cut
    before their first line feed, so a header never breaks the text form."""

    def __init__(self, command=b"", headers=None, body=b"", crlf=False):
        self.command = _b(command)
        self.headers = {}
        self.body = bytes(body)
        self.crlf = crlf
        for name, value in (headers or {}).items():
            self.set(name, value)

    def set(self, name, value):
        if isinstance(value, int):
            value = str(value)
        value = _b(value)
        cut = value.find(b"\n")
        self.headers[_b(name).lower()] = value if cut < 0 else value[:cut]
        return self

    def get(self, name, default=b""):
        return self.headers.get(_b(name).lower(), default)

    def has(self, name):
        return _b(name).lower() in self.headers

    def remove(self, name):
        self.headers.pop(_b(name).lower(), None)

    def get_int(self, name):
        return atoi32(self.get(name))

    def get_u64(self, name):
        return atou64(self.get(name))

    def copy(self):
        p = Packet(self.command, None, self.body, self.crlf)
        p.headers = dict(self.headers)
        return p

    def serialise(self):
        """Text form; a non-empty body sets "content-length" (an empty body
        leaves any earlier value in place).  Empty values are not written."""
        if self.body:
            self.set(b"content-length", len(self.body))
        eol = b"\r\n" if self.crlf else b"\n"
        out = [self.command, eol]
        for name in sorted(self.headers):
            value = self.headers[name]
            if value:
                out += [name, b": ", value, eol]
        out += [eol, self.body]
        return b"".join(out)

    def __repr__(self):
        return "Packet(%r, %r, %d body bytes)" % (self.command, self.headers, len(self.body))

    def __eq__(self, other):
        return (isinstance(other, Packet) and self.command == other.command
                and self.headers == other.headers and self.body == other.body)


def parse_header_line(line):
    """(name, value) of one header line; a line without a colon is its own
    name and value (less a leading space in the value)."""
    colon = line.find(b":")
    if colon < 0:
        return line, line[1:] if line.startswith(b" ") else line
    value = line[colon + 1:]
    if value.startswith(b" "):
        value = value[1:]
    return line[:colon], value


def strip_line(line):
    """A line is cut at its last carriage return."""
    cr = line.rfind(b"\r")
    return line if cr < 0 else line[:cr]


def _b(v):
    return v.encode("utf-8") if isinstance(v, str) else bytes(v)
