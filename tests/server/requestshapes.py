"""The strict reader of the client's web requests: each request's parameters are read
the way the service reads them (split on "&", name before the first "=", every value
percent-decoded exactly once) and held to the request's shape: its parameter names, in
their order, the required ones present, and each value of its form.  A request that the
service would read differently is refused with the reason, which names what differed.

A shape is a list of Param; a request may have several shapes (alternatives).  The
order of a shape is the order in which its parameters must come; optional ones may be
left out but never moved."""

import json
import re
import sys
import threading


class Refused(ValueError):
    """A request that the service would read differently from what the client meant."""


def percent_decode(raw):
    """The bytes of a value, its escapes decoded once.  A "%" must start two hexadecimal
    digits; a raw "+" is refused, since a form reader takes it for a space."""
    out = bytearray()
    data = raw.encode("utf-8") if isinstance(raw, str) else bytes(raw)
    i = 0
    while i < len(data):
        c = data[i]
        if c == 0x25:  # %
            pair = data[i + 1:i + 3]
            if len(pair) != 2 or not all(chr(b) in "0123456789abcdefABCDEF" for b in pair):
                raise Refused("a '%%' without two hex digits at %r" % data[i:i + 3].decode(
                    "latin-1"))
            out.append(int(pair, 16))
            i += 3
            continue
        if c == 0x2B:  # +
            raise Refused("a raw '+' (a space to a form reader) in %r" % data.decode("latin-1"))
        out.append(c)
        i += 1
    return bytes(out)


def client_encode(text):
    """Text as the client's request queue encodes it (what ENCODED expects): letters and
    digits stay, every other byte becomes "%" and two lower-case hexadecimal digits."""
    data = text.encode("utf-8") if isinstance(text, str) else bytes(text)
    return "".join(chr(b) if chr(b).isascii() and chr(b).isalnum() else "%%%02x" % b
                   for b in data)


def client_query(*pairs):
    """A query text of (name, value) pairs, each value client_encode'd."""
    return "&".join("%s=%s" % (name, client_encode(value)) for name, value in pairs)


def split_query(text):
    """[(name, raw value)] of a query text; an empty text has no parameters."""
    if isinstance(text, bytes):
        text = text.decode("utf-8")
    if text == "":
        return []
    pairs = []
    for part in text.split("&"):
        name, equals, value = part.partition("=")
        if not equals:
            raise Refused("parameter %r has no '='" % part)
        if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
            raise Refused("bad parameter name %r" % name)
        pairs.append((name, value))
    return pairs


# Value forms: each takes (raw text, decoded bytes) and returns None or what is wrong.

def _regex(pattern, what):
    compiled = re.compile(pattern)

    def form(raw, value):
        try:
            text = value.decode("utf-8")
        except UnicodeDecodeError:
            return "not UTF-8"
        return None if compiled.fullmatch(text) else "not %s" % what
    form.what = what
    return form


INT = _regex(r"0|-?[1-9][0-9]*", "a decimal integer")
UINT = _regex(r"0|[1-9][0-9]*", "an unsigned decimal integer")
FLAG = _regex(r"[01]", "0 or 1")
ONE = _regex(r"1", "1")
# Printed with "%f": six decimals, a "." as separator.
REAL = _regex(r"-?[0-9]+\.[0-9]{6}", "a number printed with six decimals")


def const(text):
    return _regex(re.escape(text), repr(text))


def TEXT(raw, value):
    """Any text (UTF-8), written unchanged or encoded."""
    try:
        value.decode("utf-8")
    except UnicodeDecodeError:
        return "not UTF-8"
    return None


def NONEMPTY(raw, value):
    return TEXT(raw, value) or (None if value else "empty")


def ENCODED(raw, value):
    """Text URL-encoded by the request queue's coder: letters and digits stay, every other
    byte is "%" and two lower-case hexadecimal digits."""
    if not re.fullmatch(r"(?:[A-Za-z0-9]|%[0-9a-f]{2})*", raw):
        return "not URL-encoded (letters, digits and lower-case %%xx only): %r" % raw
    return TEXT(raw, value)


def JSON_OBJECT(raw, value):
    """A JSON object's text (the entry's values), as it reads once decoded."""
    try:
        parsed = json.loads(value.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return "not a JSON object once decoded: %r" % value[:80]
    return None if isinstance(parsed, dict) else "not a JSON object once decoded: %r" % value


def ranged(low, high):
    def form(raw, value):
        wrong = INT(raw, value)
        if wrong is None and not low <= int(value) <= high:
            wrong = "outside %d..%d" % (low, high)
        return wrong
    return form


class Param:
    def __init__(self, name, form, required=True):
        self.name = name
        self.form = form
        self.required = required


def opt(name, form):
    return Param(name, form, required=False)


def check(shape, pairs):
    """{name: decoded bytes} of pairs that fit the shape; Refused naming what differs."""
    position = 0
    values = {}
    for name, raw in pairs:
        index = next((i for i, p in enumerate(shape) if p.name == name), None)
        if index is None:
            raise Refused("unexpected parameter %r" % name)
        if index < position:
            raise Refused("parameter %r %s" % (
                name, "repeated" if name in values else "out of order"))
        for skipped in shape[position:index]:
            if skipped.required:
                if any(later == skipped.name for later, _ in pairs):
                    raise Refused("parameter %r out of order (after %r)" % (skipped.name, name))
                raise Refused("missing parameter %r before %r" % (skipped.name, name))
        value = percent_decode(raw)
        wrong = shape[index].form(raw, value)
        if wrong is not None:
            raise Refused("parameter %r: %s" % (name, wrong))
        values[name] = value
        position = index + 1
    for rest in shape[position:]:
        if rest.required:
            raise Refused("missing parameter %r" % rest.name)
    return values


def check_any(shapes, pairs):
    """check against the first of the alternative shapes that fits; when none does, the
    reason of the shape that has the most of the names given."""
    reasons = []
    names = {name for name, _ in pairs}
    for shape in shapes:
        try:
            return check(shape, pairs)
        except Refused as e:
            reasons.append((-len(names & {p.name for p in shape}), len(reasons), e))
    raise min(reasons)[2]


class RefusalLog:
    """What the servers refused, each also told on stderr, so that a test can fail on it."""

    def __init__(self, who):
        self.who = who
        self._lock = threading.Lock()
        self.entries = []

    def add(self, what, reason):
        line = "%s refused %s: %s" % (self.who, what, reason)
        print(line, file=sys.stderr, flush=True)
        with self._lock:
            self.entries.append(line)

    def take(self):
        with self._lock:
            taken, self.entries = self.entries, []
        return taken
