"""What the client may send the chat server: every command with its headers (which are
required, what their values look like) and its body.  The server reads each packet it
receives against this table before any handler sees it; a packet that the service would
read differently (an unknown command, a header it does not take, a missing one, a value
of another form) is refused: it is told on stderr and in the refusal log, and no handler
runs.  The web requests' parameters are read by webrequests.py.

Every packet may carry the framing's own headers (TRANSPORT)."""

import re

from datamap import DataMap
from requestshapes import Refused

TRANSPORT = {b"mesg-id", b"content-length", b"total-length", b"correlation-id", b"last",
             b"compression", b"os", b"iv"}


def _form(pattern, what):
    compiled = re.compile(pattern.encode())

    def form(value):
        return None if compiled.fullmatch(value) else "not %s" % what
    return form


INT = _form(r"0|-?[1-9][0-9]*", "a decimal integer")
UINT = _form(r"0|[1-9][0-9]*", "an unsigned decimal integer")
NONZERO = _form(r"[1-9][0-9]*", "a positive decimal integer")
FLAG = _form(r"[01]", "0 or 1")
ONE = _form(r"1", "1")
T = _form(r"T", "T")
TEXT = _form(r"(?s:.+)", "text")
TIME = _form(r"-?[0-9]+\.-?[0-9]+", "<seconds>.<microseconds>")


def const(text):
    return _form(re.escape(text), repr(text))


# Bodies: each takes the body and returns None or what is wrong.

def NO_BODY(body):
    return None if body == b"" else "a body of %d bytes (want none)" % len(body)


def ANY_BODY(body):
    return None


def SOME_BODY(body):
    return None if body else "no body"


def DATAMAP(body):
    try:
        DataMap.parse(body)
    except ValueError as e:
        return "a body that is no DataMap (%s)" % e
    return None if body else "an empty DataMap"


def _sub_id_map(body):
    try:
        fields = DataMap.parse(body)
    except ValueError as e:
        return "a body that is no DataMap (%s)" % e
    if list(fields.keys()) != [b"Sub-Id"] or UINT(fields.get(b"Sub-Id")) is not None:
        return "a body other than a DataMap of \"Sub-Id\" alone: %r" % fields
    return None


def _length(n):
    def body(data):
        return None if len(data) == n else "a body of %d bytes (want %d)" % (len(data), n)
    return body


class Shape:
    """required, optional: {header name: form}; body: a body check; rule: a check of the
    whole packet (None or what is wrong)."""

    def __init__(self, required=None, optional=None, body=NO_BODY, rule=None):
        self.required = {k.lower().encode(): v for k, v in (required or {}).items()}
        self.optional = {k.lower().encode(): v for k, v in (optional or {}).items()}
        self.body = body
        self.rule = rule

    def check(self, packet):
        # A packet joined from chunks carries its last chunk's "PS" (framing.py).
        joined = {b"ps"} if len(getattr(packet, "chunks", ())) > 1 else set()
        for name in packet.headers:
            if name not in self.required and name not in self.optional \
                    and name not in TRANSPORT and name not in joined:
                raise Refused("header %r it does not take" % name.decode("latin-1"))
        for name, form in self.required.items():
            if not packet.has(name):
                raise Refused("no header %r" % name.decode())
        for name, form in list(self.required.items()) + list(self.optional.items()):
            if packet.has(name):
                wrong = form(packet.get(name))
                if wrong is not None:
                    raise Refused("header %r %r: %s" % (name.decode(), packet.get(name), wrong))
        wrong = self.body(packet.body)
        if wrong is None and self.rule is not None:
            wrong = self.rule(packet)
        if wrong is not None:
            raise Refused(wrong)


def _one_of(*names):
    def rule(packet):
        given = [n for n in names if packet.has(n)]
        return None if len(given) == 1 else "want exactly one of %s, got %s" % (
            "/".join(n.decode() for n in names),
            "/".join(n.decode() for n in given) or "none")
    return rule


def _mesg_target(packet):
    if packet.get(b"mesg-target") == b"1" and not packet.has(b"target-id"):
        return "a group message without \"Target-Id\""
    if packet.has(b"target-id") == packet.has(b"name"):
        return "want exactly one of Target-Id/Name"
    return None


def _contact_detail(packet):
    if not any(packet.has(n) for n in (b"nickname", b"status", b"unset", b"online-status",
                                       b"notify")):
        return "a \"CONTACT DETAIL\" that changes nothing"
    return None


# command -> alternative shapes (the first that fits is taken).
SHAPES = {
    b"LOGON": [Shape(
        required={"Protocol-Version": const("2.0"), "App-Type": TEXT, "Name": TEXT,
                  "Operator": TEXT, "Capabilities": _form(r"790533|786437",
                                                          "790533 or 786437")},
        optional={"FW": TEXT, "Client-Version": TEXT, "Redirect-count": NONZERO,
                  "Client-ID": TEXT, "Sub-Id": NONZERO})],
    b"AUTH": [
        # plain, Salsa20, resume
        Shape(required={"Encryption-Type": const("0"), "Online-Status": INT, "Name": TEXT},
              body=ANY_BODY),
        Shape(required={"Encryption-Type": const("1"), "Online-Status": INT}, body=_length(32)),
        Shape(required={"PS": UINT}, body=_length(16))],
    b"P": [Shape(required={"PS": UINT}, optional={"I": UINT, "Collate-Interval": UINT})],
    b"BYE": [Shape(required={"PS": UINT}, optional={"Stay-Connected": NONZERO})],
    b"MESG": [Shape(required={"Content-Type": TEXT, "Mesg-Target": FLAG},
                    optional={"Target-Id": UINT, "Name": TEXT, "Caption": TEXT},
                    body=ANY_BODY, rule=_mesg_target)],
    b"MESG STORED": [Shape(required={"Count": const("0"), "Include-self": const("0")},
                           optional={"From-Private": TEXT, "From-Group": TEXT})],
    b"MESG HIST": [Shape(required={"Source-Id": UINT, "Count": INT},
                         optional={"From-Group": TIME, "From-Private": TIME, "Skip": INT},
                         rule=_one_of(b"from-group", b"from-private"))],
    b"SUB PROFILE UPDATE": [Shape(body=DATAMAP)],
    b"SUB PROFILE QUERY": [Shape(body=_sub_id_map)],
    b"PLS SUBMIT": [Shape(body=DATAMAP)],
    b"PLS LOC": [Shape(body=DATAMAP)],
    b"TILE": [Shape(required={"x": INT, "y": INT, "z": INT})],
    b"BALANCE QUERY": [Shape()],
    b"AD_ACTION": [Shape(required={"IMP-ID": TEXT})],
    b"IGNORE": [Shape(required={"Target-Id": UINT},
                      optional={"Remove": T, "Private": T, "Group": T})],
    b"CONTACT DETAIL": [Shape(optional={"Nickname": TEXT, "Status": TEXT,
                                        "Unset": _form(r"[123]", "1, 2 or 3"),
                                        "Online-Status": INT, "notify": FLAG},
                              rule=_contact_detail)],
    b"ICON": [Shape(optional={"Group-Id": UINT}, body=SOME_BODY)],
    b"CONTACT ADD RESP": [Shape(required={"Source-Id": UINT}, optional={"Accepted": ONE})],
    b"CONTACT UPDATE": [Shape(required={"Contact-Id": UINT, "Remove": ONE})],
    b"GROUP ADMIN": [Shape(required={"Group-Id": UINT, "Target-Id": UINT, "Action": INT})],
    # An empty target text leaves "Target-Id" out (empty headers are not written).
    b"CONTACT ADD": [Shape(optional={"Target-Id": UINT, "Name": TEXT}, body=ANY_BODY)],
    b"GROUP UPDATE": [Shape(required={"Group-Id": UINT}, optional={"Short-Desc": TEXT})],
    b"GROUP SUBSCRIBE": [Shape(required={"Name": TEXT}, body=ANY_BODY)],
    b"GROUP UNSUB": [Shape(required={"Group-Id": UINT})],
    b"GROUP CREATE": [Shape(required={"Name": TEXT, "Desc": TEXT})],
    b"AVATAR": [Shape(required={"Id": UINT}, optional={"Group": T, "Size": NONZERO})],
    b"GET IMAGE": [Shape(optional={"Thumb": T}, body=SOME_BODY)],
    b"DBG": [Shape(body=ANY_BODY)],
    # The web requests: their bodies and parameters are read by webrequests.py.
    b"URL": [Shape(body=ANY_BODY)],
    b"URL QUERY": [Shape(body=ANY_BODY)],
    b"PROVIF QUERY": [Shape(body=ANY_BODY)],
    b"COMMAND": [Shape(required={"Action": TEXT},
                       optional={"Content-Type": TEXT, "Version": TEXT, "Language": TEXT,
                                 "Last-Data-Version": TEXT}, body=ANY_BODY)],
}


def check(packet):
    """Refused unless the packet is one the client may send, as the service reads it."""
    shapes = SHAPES.get(packet.command)
    if shapes is None:
        raise Refused("unknown command")
    reasons = []
    for shape in shapes:
        try:
            shape.check(packet)
            return
        except Refused as e:
            reasons.append(str(e))
    raise Refused(reasons[0] if len(reasons) == 1 else "; or ".join(reasons))
