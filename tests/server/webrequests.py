"""Web requests tunnelled through the chat connection, and account registration.

A client sends a web request as one packet (the connection may cut it into
chunks; the server joins them before it gets here):
  "URL"           body: the URL text            reply "URL"
  "URL QUERY"     body: DataMap url, parameters reply "URL"
  "PROVIF QUERY"  body: DataMap action[, parameters] reply "URL"
  "COMMAND"       body: JSON; header "Action"   reply "COMMAND RESP"
A "URL" reply carries the packet's "Mesg-Id" and an HTTP response as text
(status line, headers, empty line, body); a "COMMAND RESP" carries the JSON
answer as its body and the outcome in header "code".

Replies are scripted per kind and name (the path of a "URL", the url of a
"URL QUERY", the action of the others): each script entry answers one request,
in order; when none is left the default answers (an HTTP 200 whose body echoes
the request, or "COMMAND RESP" code 0 echoing the JSON).  An entry is
  ("http", status, body, headers) a reply as above,
  ("code", n)                      a "RESPONSE" with code n instead of a reply,
  ("hold",)                        no answer at all (release() answers later).

The registration endpoints "/ajax/createAccount.php" and "/c/fbregister.php"
answer on their own unless scripted: "request_captcha=<key>" gets "NO_CAPTCHA",
or, with a captcha required, the captcha picture, remembering the answer for
that key; "email" and "password" create the account and get "OK", unless the
captcha answer is wrong ("INCORRECT_CAPTCHA"; answers are compared without
regard to letter case, as people type what they read), the e-mail is taken
(TAKEN, a sentence the client shows as it stands) or a refusal text was set
for the next registration.  The Facebook endpoint answers with header
"newfbc": "1" for an account it created, "0" for one that existed, whose
password (the access token) it updates; an account it creates is named after
the Facebook user (`facebook_names`, the access token to the user's name) when
that is known.  A captcha request is answered "NO_CAPTCHA" while
`captcha_waivers` (a count) is above 0, which it takes one from."""

import json
import re
import threading
import urllib.parse

from datamap import DataMap
from packet import Packet, atou64
from requestshapes import (ENCODED, FLAG, INT, JSON_OBJECT, NONEMPTY, ONE, REAL, TEXT,
                           Param, Refused, _regex, check_any, const, opt, percent_decode, ranged,
                           split_query)
from service import response_packet

REGISTRATION_PATHS = ("/ajax/createAccount.php", "/c/fbregister.php")
CAPTCHA_IMAGE = b"GIF89a\x01\x00\x01\x00captcha"
# The refusal of a name that an account has already.
TAKEN = b"That user name is already taken."
KINDS = {b"URL": "url", b"URL QUERY": "query", b"PROVIF QUERY": "provif",
         b"COMMAND": "command"}


# The request shapes, as the service reads them: parameters in their order, the optional
# ones only where they may stand.  Every value is percent-decoded exactly once.

def _api(action, *fields):
    return [Param("format", const("json")), Param("action", const(action))] + list(fields)


# "URL QUERY" to url "api", by action.
API_SHAPES = {
    "quorvane.group.create": [_api(
        "quorvane.group.create", Param("name", ENCODED), Param("user_id", INT),
        Param("hidden", FLAG), Param("adult", ranged(0, 3)), Param("agree_terms", FLAG),
        opt("short_description", ENCODED), opt("long_description", ENCODED),
        opt("language_id", INT), opt("category_id", INT))],
    "quorvane.group.update": [_api(
        "quorvane.group.update", Param("user_id", INT), Param("group_id", INT),
        opt("hidden", FLAG), opt("adult", ranged(0, 3)), opt("password", ENCODED),
        opt("short_description", ENCODED), opt("long_description", ENCODED),
        opt("language_id", INT), opt("category_id", INT), opt("level", INT),
        opt("admin", FLAG))],
    "quorvane.client.user.group.loadsubscription": [_api(
        "quorvane.client.user.group.loadsubscription", Param("group_id", INT))],
    "quorvane.client.user.group.subscribe": [_api(
        "quorvane.client.user.group.subscribe", Param("group_id", INT))],
    # The content is the tray's percent-encoded JSON of the entry's values, sent as it is:
    # decoded once it is a JSON object.
    "quorvane.message.pack.entry.send": [_api(
        "quorvane.message.pack.entry.send", Param("message_entry_id", INT),
        Param("message_content", JSON_OBJECT), Param("target_id", INT),
        opt("is_group", ONE))],
    "quorvane.message.pack.cancel": [_api(
        "quorvane.message.pack.cancel", Param("message_pack_id", INT))],
}

# "URL QUERY" by url, but "api".
QUERY_SHAPES = {
    "product": [[Param("format", const("datamap")), Param("product_id", INT), Param("d", TEXT),
                 Param("v", TEXT), opt("prem", ONE)]],
    "purchase": [[Param("format", const("datamap")),
                  Param("basket", _regex(r"-?[0-9]+\|-?[0-9]+", "<product id>|<target id>"))]],
    "notify": [[Param("format", const("json")), Param("timestamp", INT),
                Param("device_id", const("2")), Param("language", NONEMPTY)]],
    "notify_clear": [[Param("format", const("json")), Param("device_id", const("2")),
                      Param("timestamp", INT)]],
}

# "PROVIF QUERY" by action; the query text has no leading "&" and no "format".
PROVIF_SHAPES = {
    "quorvane_contact_info": [[Param("id", INT)]],
    "quorvane_find_contact": [[
        opt("offset", INT), opt("max_results", ranged(1, 99)), opt("nickname", NONEMPTY),
        opt("first_name", NONEMPTY), opt("last_name", NONEMPTY),
        opt("age_range", _regex(r"[0-9]+-[0-9]+", "<min>-<max>")),
        opt("gender", _regex(r"[FM]", "F or M")), opt("tags", NONEMPTY),
        opt("lat", REAL), opt("lon", REAL)]],
    "quorvane_group_info": [[Param("id", INT)], [Param("name", ENCODED)]],
    "quorvane_groups": [[
        Param("offset", INT), Param("max_results", INT), opt("language", INT),
        Param("safe", INT), opt("name", ENCODED), opt("category", INT), opt("lat", REAL),
        opt("lon", REAL)]],
}

# "URL" by path: the registration endpoints.
_REGISTRATION_START = [Param("lang", NONEMPTY), Param("app_id", const("00000")),
                       opt("d_id", NONEMPTY)]
URL_SHAPES = {
    path: [_REGISTRATION_START + [Param("request_captcha", INT)],
           _REGISTRATION_START + [Param("email", ENCODED), Param("password", ENCODED),
                                  Param("captcha_key", ENCODED),
                                  Param("captcha_response", ENCODED)]]
    for path in ("/ajax/createAccount.php", "/c/fbregister.php")
}

# "COMMAND" by action: its headers and what its JSON body holds.
_ID_BODY = "id"
COMMAND_SHAPES = {
    "get_group_stats": _ID_BODY,
    "get_sub_achievements": _ID_BODY,
    "get_achievements": None,  # no body; "Last-Data-Version" instead
}


def _pairs_of(seen, shapes, name):
    if shapes is None:
        raise Refused("unknown %s %r" % (seen.kind, name))
    values = check_any(shapes, split_query(seen.parameters))
    return {key: value.decode("utf-8") for key, value in values.items()}


def read_strictly(seen, packet, fields):
    """Reads seen's name and query as the service does; Refused when they are not what the
    request's shape gives.  fields: the body's DataMap (queries) or None."""
    if seen.kind == "query":
        if set(fields.keys()) != {b"url", b"parameters"}:
            raise Refused("body keys %s (want url and parameters)" % sorted(fields.keys()))
        if seen.name == "api":
            action = percent_decode(dict(split_query(seen.parameters)).get("action", ""))
            action = action.decode("utf-8")
            return _pairs_of(seen, API_SHAPES.get(action), "api action %r" % action)
        return _pairs_of(seen, QUERY_SHAPES.get(seen.name), seen.name)
    if seen.kind == "provif":
        if not packet.body:
            return {}  # a group search without action, a group info without group
        if b"action" not in fields or not set(fields.keys()) <= {b"action", b"parameters"}:
            raise Refused("body keys %s (want action[, parameters])" % sorted(fields.keys()))
        if b"parameters" in fields and not seen.parameters:
            raise Refused("an empty \"parameters\" (left out when there are none)")
        return _pairs_of(seen, PROVIF_SHAPES.get(seen.name), seen.name)
    if seen.kind == "url":
        parts = urllib.parse.urlsplit(seen.url)
        if parts.scheme not in ("http", "https") or not parts.netloc or parts.fragment:
            raise Refused("URL %r is not http(s)://<web host><path>?<query>" % seen.url)
        seen.parameters = parts.query.encode("utf-8")
        return _pairs_of(seen, URL_SHAPES.get(parts.path), "path %r" % parts.path)
    # "COMMAND"
    want = COMMAND_SHAPES.get(seen.name, False)
    if want is False:
        raise Refused("unknown command action %r" % seen.name)
    headers = {k: packet.get(k) for k in (b"content-type", b"version", b"language")}
    if headers[b"content-type"] != b"application/json":
        raise Refused("Content-Type %r (want application/json)" % headers[b"content-type"])
    if headers[b"version"] != b"2":
        raise Refused("Version %r (want 2)" % headers[b"version"])
    if not headers[b"language"]:
        raise Refused("no Language")
    if want is None:
        if packet.body or not re.fullmatch(rb"0|-?[1-9][0-9]*",
                                           packet.get(b"last-data-version") or b""):
            raise Refused("want no body and a decimal Last-Data-Version")
        return {}
    # The compact writer's text: {"id":"<decimal>"} and a newline.
    if not re.fullmatch(rb'\{"id":"-?[0-9]+"\}\n', packet.body):
        raise Refused("body %r (want {\"id\":\"<decimal>\"} and a newline)" % packet.body[:80])
    return {"id": json.loads(packet.body)["id"]}


class Seen:
    """One web request as the server received it."""

    def __init__(self, kind, name, packet):
        self.kind = kind
        self.name = name
        self.mesg_id = atou64(packet.get(b"mesg-id"))
        self.body = packet.body
        self.chunks = len(getattr(packet, "chunks", [b""]))
        self.url = ""
        self.query = {}
        self.parameters = b""  # the query text of a "URL QUERY" or "PROVIF QUERY"


def http_text(status, body, headers=None):
    reason = {200: "OK", 400: "Bad Request", 404: "Not Found",
              500: "Internal Server Error"}.get(status, "Status")
    lines = ["HTTP/1.1 %d %s" % (status, reason)]
    for name, value in (headers or {}).items():
        lines.append("%s: %s" % (name, value))
    lines.append("Content-Length: %d" % len(body))
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + body


class WebRequests:
    def __init__(self, server):
        self.server = server
        self._lock = threading.Condition()
        self._scripts = {}  # (kind, name) -> [entry, ...]
        self._held = []  # (conn, Seen) answered by release()
        self._made_up = set()  # (kind, name) that tests scripted
        self.seen = []  # every web request, in arrival order
        self.captcha_answer = None  # a captcha is required when set
        self.captcha_image = CAPTCHA_IMAGE  # the picture sent for a captcha
        self._captchas = {}  # key text -> expected answer
        self._waived = set()  # key texts whose captcha was waived
        self.refusals = []  # texts answering the next registrations
        self.captcha_waivers = 0  # captcha requests answered "NO_CAPTCHA" all the same
        self.registered = []  # (email, password, facebook) of created accounts
        # access token -> the Facebook user's name (None when unknown): the nickname of an
        # account that the Facebook endpoint creates.
        self.facebook_names = None
        # (kind, name) -> answer(conn, seen) -> (status, body, headers), for "command"
        # (code, body, compressed): the endpoints that other modules serve when no
        # script entry answers.
        self.answerers = {}
        for command in KINDS:
            server.handlers[command] = self._on_request

    def declare(self, kind, name):
        """An endpoint that a test makes up: requests to it are read as they come, without
        a shape (echoed unless scripted).  A name of the client's own requests keeps its
        shape all the same."""
        with self._lock:
            self._made_up.add((kind, name))

    def script(self, kind, name, entry):
        self.declare(kind, name)
        with self._lock:
            self._scripts.setdefault((kind, name), []).append(entry)

    def wait_seen(self, count, timeout):
        """Waits until at least count web requests have arrived."""
        with self._lock:
            if not self._lock.wait_for(lambda: len(self.seen) >= count, timeout):
                raise TimeoutError("%d of %d web requests seen" % (len(self.seen), count))

    def release(self):
        """Answers every held request, oldest first; returns how many."""
        with self._lock:
            held, self._held = self._held, []
        for conn, seen in held:
            self._answer(conn, seen, None)
        return len(held)

    def _on_request(self, server, conn, packet):
        kind = KINDS[packet.command]
        seen = Seen(kind, "", packet)
        fields = None
        try:
            if kind == "url":
                seen.url = packet.body.decode("utf-8")
                seen.name = urllib.parse.urlsplit(seen.url).path
            elif kind in ("query", "provif"):
                fields = DataMap.parse(packet.body) if packet.body else DataMap()
                key = b"url" if kind == "query" else b"action"
                seen.name = (fields.get(key) or b"").decode("utf-8")
                seen.parameters = fields.get(b"parameters") or b""
            else:
                seen.name = packet.get(b"action").decode("utf-8")
            if self._test_endpoint(seen):
                seen.query = dict(urllib.parse.parse_qsl(
                    urllib.parse.urlsplit(seen.url).query if kind == "url"
                    else seen.parameters.decode("utf-8"), keep_blank_values=True))
            else:
                seen.query = read_strictly(seen, packet, fields)
        except (Refused, ValueError) as e:
            self.server.refusals.add("%s %r (Mesg-Id %d)" % (packet.command.decode(), seen.name,
                                                            seen.mesg_id), e)
            with self._lock:
                self.seen.append(seen)
                self._lock.notify_all()
            self._refuse(conn, seen, str(e))
            return
        with self._lock:
            self.seen.append(seen)
            self._lock.notify_all()
            entries = self._scripts.get((kind, seen.name))
            entry = entries.pop(0) if entries else None
            if entry is not None and entry[0] == "hold":
                self._held.append((conn, seen))
                return
        self._answer(conn, seen, entry)

    def _test_endpoint(self, seen):
        """Whether seen goes to an endpoint that a test made up (scripted, and no request of
        the client's has that name): such a test holds its own packets to nothing."""
        shapes = {"query": QUERY_SHAPES, "provif": PROVIF_SHAPES, "url": URL_SHAPES,
                  "command": COMMAND_SHAPES}[seen.kind]
        if seen.name in shapes or (seen.kind == "query" and seen.name == "api"):
            return False
        with self._lock:
            return (seen.kind, seen.name) in self._made_up

    def _refuse(self, conn, seen, reason):
        """The service's answer to a request it reads differently: HTTP 400 (a "COMMAND"
        gets its reply with code 400)."""
        if seen.kind == "command":
            conn.send(Packet("COMMAND RESP", {"Mesg-Id": seen.mesg_id, "code": 400},
                             reason.encode()))
        else:
            conn.send(Packet("URL", {"Mesg-Id": seen.mesg_id},
                             http_text(400, reason.encode("utf-8", "replace"))))

    def _answer(self, conn, seen, entry):
        if entry is not None and entry[0] == "code":
            conn.send(response_packet(seen.mesg_id, entry[1],
                                      width=self.server.service.response_width))
            return
        if seen.kind == "command":
            compressed = False
            if entry is not None:
                code, body = entry[1], entry[2]
            elif (seen.kind, seen.name) in self.answerers:
                code, body, compressed = self.answerers[(seen.kind, seen.name)](conn, seen)
            else:
                code, body = 0, seen.body
            conn.send(Packet("COMMAND RESP", {"Mesg-Id": seen.mesg_id, "code": code}, body),
                      compressed=compressed)
            return
        if entry is not None:
            status, body, headers = entry[1], entry[2], entry[3] if len(entry) > 3 else {}
        elif seen.kind == "url" and seen.name in REGISTRATION_PATHS:
            status, (body, headers) = 200, self._register(seen)
        elif (seen.kind, seen.name) in self.answerers:
            status, body, headers = self.answerers[(seen.kind, seen.name)](conn, seen)
        else:
            status, body, headers = 200, seen.body, {}
        text = http_text(status, body, headers)
        conn.send(Packet("URL", {"Mesg-Id": seen.mesg_id}, text))

    def _register(self, seen):
        """(body, headers) of the registration endpoints."""
        q = seen.query
        with self._lock:
            if "request_captcha" in q:
                if self.captcha_answer is None:
                    return b"NO_CAPTCHA", {}
                if self.captcha_waivers > 0:
                    self.captcha_waivers -= 1
                    self._waived.add(q["request_captcha"])
                    return b"NO_CAPTCHA", {}
                self._captchas[q["request_captcha"]] = self.captcha_answer
                return self.captcha_image, {}
            key = q.get("captcha_key", "")
            waived = key in self._waived
            self._waived.discard(key)
            expected = self._captchas.pop(key, None)
            if not waived:
                answer = q.get("captcha_response", "")
                if expected is not None and answer.casefold() != expected.casefold():
                    return b"INCORRECT_CAPTCHA", {}
                if self.captcha_answer is not None and expected is None:
                    return b"INCORRECT_CAPTCHA", {}
            if self.refusals:
                return self.refusals.pop(0).encode(), {}
        email, password = q.get("email", ""), q.get("password", "")
        facebook = seen.name == "/c/fbregister.php"
        service = self.server.service
        existing = service.find(email) if facebook and email else None
        created = existing is None
        if existing is not None:
            with service.lock:
                existing.password = password
        else:
            names = self.facebook_names if facebook else None
            nickname = names(password) if names is not None else None
            try:
                service.add_account(email, password, nickname=nickname or None)
            except ValueError:
                return TAKEN, {}
        with self._lock:
            self.registered.append((email, password, facebook))
        if not facebook:
            return b"OK", {}
        return b"OK", {"newfbc": "1" if created else "0"}


def _web(controller):
    return controller.server.web_requests


def cmd_webreply(controller, rest):
    """WEBREPLY <kind> <name> http <status> <body> | code <n> | hold |
    command <code> <body>: the answer to the next such request (kind url,
    query, provif or command; name the path, url or action; bodies escaped)."""
    from control import unescape

    parts = rest.split(" ", 3)
    if len(parts) < 3:
        raise ValueError("WEBREPLY <kind> <name> http|code|hold|command ...")
    kind, name, how = parts[:3]
    args = parts[3] if len(parts) > 3 else ""
    if how == "http":
        status, body = (args.split(" ", 1) + [""])[:2]
        entry = ("http", int(status), unescape(body), {})
    elif how == "code":
        entry = ("code", int(args))
    elif how == "hold":
        entry = ("hold",)
    elif how == "command":
        code, body = (args.split(" ", 1) + [""])[:2]
        entry = ("command", int(code), unescape(body))
    else:
        raise ValueError("WEBREPLY <kind> <name> http|code|hold|command ...")
    if kind not in KINDS.values():
        raise ValueError("unknown kind %r" % kind)
    _web(controller).script(kind, name, entry)
    return ""


def cmd_webseen(controller, rest):
    """WEBSEEN: OK <kind>:<name>:<chunks>:<body bytes> of every web request."""
    return " ".join("%s:%s:%d:%d" % (s.kind, s.name, s.chunks, len(s.body))
                    for s in list(_web(controller).seen))


def cmd_weburl(controller, rest):
    """WEBURL <index>: OK <escaped body> of that web request (0 the first)."""
    from control import escape

    seen = list(_web(controller).seen)
    index = int(rest)
    if not 0 <= index < len(seen):
        raise ValueError("no web request %d" % index)
    return escape(seen[index].body)


def cmd_webparams(controller, rest):
    """WEBPARAMS <index>: OK <escaped query text> of that "URL QUERY" or
    "PROVIF QUERY" (the body of any other request; 0 the first)."""
    from control import escape

    seen = list(_web(controller).seen)
    index = int(rest)
    if not 0 <= index < len(seen):
        raise ValueError("no web request %d" % index)
    s = seen[index]
    return escape(s.parameters if s.kind in ("query", "provif") else s.body)


def cmd_webwait(controller, rest):
    """WEBWAIT <ms> <count>: waits until that many web requests arrived."""
    from control import _ms

    timeout, _, count = rest.partition(" ")
    _web(controller).wait_seen(int(count), _ms(timeout))
    return ""


def cmd_webrelease(controller, rest):
    """WEBRELEASE: answers the held requests; OK <count>."""
    return str(_web(controller).release())


def cmd_captcha(controller, rest):
    """CAPTCHA <answer>|-: captcha required with that answer, or not (-)."""
    _web(controller).captcha_answer = None if rest in ("", "-") else rest
    return ""


def cmd_regrefuse(controller, rest):
    """REGREFUSE <text>: the answer to the next registration."""
    from control import unescape

    _web(controller).refusals.append(unescape(rest).decode("utf-8", "replace"))
    return ""


def cmd_registered(controller, rest):
    """REGISTERED: OK <email>:<facebook 0|1> of every created account."""
    return " ".join("%s:%d" % (e, 1 if f else 0) for e, _, f in _web(controller).registered)


def cmd_webendpoint(controller, rest):
    """WEBENDPOINT <kind> <name>: an endpoint that a test makes up; its requests are read
    against no shape (echoed unless scripted)."""
    kind, _, name = rest.partition(" ")
    if kind not in KINDS.values() or not name:
        raise ValueError("WEBENDPOINT <kind> <name>")
    _web(controller).declare(kind, name)
    return ""


def cmd_refused(controller, rest):
    """REFUSED: OK <escaped lines, joined by "\n"> of what the servers refused since the last
    REFUSED (empty when nothing was)."""
    from control import escape

    return escape("\n".join(controller.server.refusals.take()).encode())
