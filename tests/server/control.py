"""Line-based control of the test chat server, for tests in other languages.

One command per line in, one reply line out: "OK ..." or "ERR <reason>".
Packet texts travel escaped on one line (see escape()).  The commands are
listed in README.md.
"""

import binascii
import time

from avatars import cmd_avatar, cmd_avatarack, cmd_callback, cmd_identity, cmd_update
from client_commands import (cmd_askcontact, cmd_asked, cmd_contacts, cmd_members,
                             cmd_presenceof)
from events import cmd_admin, cmd_sayas, cmd_traffic
from flood import cmd_flood
from holds import cmd_held, cmd_hold
from history import cmd_histseen, cmd_history
from images import cmd_image, cmd_imageseen
from locations import cmd_plsseen, cmd_plswait
from notifications import cmd_notify, cmd_notifyseen
from profiles import cmd_userdata
from richmessages import cmd_rich
from provif import cmd_groupinfo
from tiles import cmd_tileseen
from webrequests import (cmd_captcha, cmd_refused, cmd_registered, cmd_regrefuse,
                         cmd_webendpoint, cmd_webparams, cmd_webrelease, cmd_webreply,
                         cmd_webseen, cmd_weburl, cmd_webwait)
from webservices import (cmd_credits, cmd_packs, cmd_purchasefail, cmd_webstate, cmd_webstats,
                         cmd_websub)
from packet import Packet, parse_header_line, strip_line
from proxy import ConnectProxy

_ESCAPES = {0x5C: "\\\\", 0x0A: "\\n", 0x0D: "\\r", 0x09: "\\t"}


def escape(data):
    """Bytes as one printable line: \\\\, \\n, \\r, \\t, and \\xHH for every
    other byte outside 0x20..0x7e."""
    out = []
    for b in data:
        if b in _ESCAPES:
            out.append(_ESCAPES[b])
        elif 0x20 <= b < 0x7F:
            out.append(chr(b))
        else:
            out.append("\\x%02x" % b)
    return "".join(out)


def unescape(text):
    out = bytearray()
    i = 0
    while i < len(text):
        ch = text[i]
        if ch != "\\":
            out += ch.encode("utf-8")
            i += 1
            continue
        if i + 1 >= len(text):
            raise ValueError("lone backslash at the end")
        code = text[i + 1]
        if code == "x":
            try:
                out.append(int(text[i + 2:i + 4], 16))
            except ValueError:
                raise ValueError("bad \\x escape at %d" % i)
            if len(text[i + 2:i + 4]) != 2:
                raise ValueError("bad \\x escape at %d" % i)
            i += 4
            continue
        mapped = {"\\": b"\\", "n": b"\n", "r": b"\r", "t": b"\t"}.get(code)
        if mapped is None:
            raise ValueError("unknown escape \\%s" % code)
        out += mapped
        i += 2
    return bytes(out)


def packet_from_text(text):
    """A packet from its text form: command line, header lines, empty line,
    then the body (all the rest; any "content-length" given is replaced by
    the body's length when the packet is written)."""
    head, sep, body = text.partition(b"\n\n")
    if not sep:
        head, sep, body = text.partition(b"\r\n\r\n")
    crlf = b"\r\n" in head or (not sep and text.endswith(b"\r\n"))
    lines = [strip_line(line) for line in head.split(b"\n")]
    packet = Packet(lines[0], crlf=crlf)
    for line in lines[1:]:
        if line:
            name, value = parse_header_line(line)
            packet.set(name, value)
    packet.body = body
    if body:
        packet.remove(b"content-length")
    return packet


_OPTIONS = {"plain", "chunked", "compressed", "enciphered"}


class Controller:
    def __init__(self, server):
        self.server = server
        self.proxies = []
        self._reported = 0  # clients announced by WAITCLIENT so far

    def close(self):
        for p in self.proxies:
            p.stop()

    def handle(self, line):
        """(reply line, stop?) for one command line."""
        verb, _, rest = line.partition(" ")
        method = getattr(self, "_cmd_" + verb.lower(), None)
        if not verb or method is None:
            return "ERR unknown command %r" % verb, False
        try:
            reply = method(rest)
        except (ValueError, KeyError, TimeoutError, ConnectionError) as e:
            return "ERR " + escape(str(e).encode()), False
        if reply is None:
            return "OK", True
        return ("OK " + reply).rstrip(" "), False

    _cmd_hold = cmd_hold  # message blocks left unanswered (holds.py)
    _cmd_held = cmd_held
    _cmd_flood = cmd_flood  # many messages in one command (flood.py)
    _cmd_askcontact = cmd_askcontact  # contact requests and lists (client_commands.py)
    _cmd_asked = cmd_asked
    _cmd_contacts = cmd_contacts
    _cmd_members = cmd_members
    _cmd_presenceof = cmd_presenceof
    _cmd_sayas = cmd_sayas  # messages of every kind, event lines (events.py)
    _cmd_rich = cmd_rich  # rich messages: a picture and HTML (richmessages.py)
    _cmd_admin = cmd_admin
    _cmd_traffic = cmd_traffic
    _cmd_history = cmd_history  # kept history and its requests (history.py)
    _cmd_histseen = cmd_histseen
    _cmd_image = cmd_image  # pictures for "GET IMAGE" (images.py)
    _cmd_imageseen = cmd_imageseen
    _cmd_tileseen = cmd_tileseen  # map tile requests (tiles.py)

    _cmd_avatar = cmd_avatar  # pictures and JSON packets (avatars.py)
    _cmd_avatarack = cmd_avatarack
    _cmd_identity = cmd_identity
    _cmd_callback = cmd_callback
    _cmd_update = cmd_update

    _cmd_refused = cmd_refused  # what the servers refused of the client's requests
    _cmd_webendpoint = cmd_webendpoint

    def _cmd_testcommand(self, rest):
        """TESTCOMMAND <command>: a command that a test of the framing makes up; its packets
        are read against no shape."""
        if not rest:
            raise ValueError("TESTCOMMAND <command>")
        self.server.test_commands.add(rest.encode())
        return ""

    _cmd_webreply = cmd_webreply  # tunnelled web requests and registration (webrequests.py)
    _cmd_webseen = cmd_webseen
    _cmd_webrelease = cmd_webrelease
    _cmd_webwait = cmd_webwait
    _cmd_weburl = cmd_weburl
    _cmd_webparams = cmd_webparams
    _cmd_captcha = cmd_captcha
    _cmd_regrefuse = cmd_regrefuse
    _cmd_registered = cmd_registered
    _cmd_notify = cmd_notify  # notices and their endpoints (notifications.py)
    _cmd_notifyseen = cmd_notifyseen
    _cmd_groupinfo = cmd_groupinfo  # provider query answers (provif.py)
    _cmd_userdata = cmd_userdata  # the users' own profile data (profiles.py)
    _cmd_plsseen = cmd_plsseen  # location reports (locations.py)
    _cmd_plswait = cmd_plswait
    _cmd_webstats = cmd_webstats  # the web API's state and answers (webservices.py)
    _cmd_credits = cmd_credits
    _cmd_purchasefail = cmd_purchasefail
    _cmd_websub = cmd_websub
    _cmd_webstate = cmd_webstate
    _cmd_packs = cmd_packs

    def _cmd_quit(self, rest):
        return None

    def _cmd_clients(self, rest):
        return " ".join(str(c.id) for c in self.server.clients() if not c.closed.is_set())

    def _cmd_waitclient(self, rest):
        timeout = _ms(rest)
        client = self.server.wait_for_client(self._reported + 1, timeout)
        self._reported += 1
        return str(client.id)

    def _cmd_send(self, rest):
        client_id, options, text = _split(rest, 3)
        flags = set(options.split(","))
        if not flags <= _OPTIONS:
            raise ValueError("unknown option in %r" % options)
        texts = self.server.send(int(client_id), packet_from_text(unescape(text)),
                                 chunked="chunked" in flags,
                                 compressed="compressed" in flags,
                                 enciphered="enciphered" in flags)
        return str(len(texts))

    def _cmd_sendraw(self, rest):
        client_id, text = _split(rest, 2)
        self.server.client(int(client_id)).send_raw(unescape(text))
        return ""

    def _cmd_key(self, rest):
        client_id, key = _split(rest, 2)
        self.server.client(int(client_id)).set_key(binascii.unhexlify(key))
        return ""

    def _cmd_drop(self, rest):
        self.server.drop(int(rest))
        return ""

    def _cmd_expect(self, rest):
        timeout, _, command = rest.partition(" ")
        r = self.server.expect(unescape(command) if command else None, _ms(timeout))
        return "%d %s" % (r.client_id, escape(r.packet.copy().serialise()))

    def _cmd_count(self, rest):
        return str(len(self.server.received()))

    def _cmd_get(self, rest):
        records = self.server.received()
        index = int(rest)
        if not 0 <= index < len(records):
            raise ValueError("no packet %d" % index)
        r = records[index]
        return "%d %s" % (r.client_id, escape(r.packet.copy().serialise()))

    def _cmd_proxy(self, rest):
        credentials = None
        if rest:
            user, colon, password = rest.partition(":")
            if not colon:
                raise ValueError("credentials must be user:password")
            credentials = (user, password)
        proxy = ConnectProxy(credentials).start()
        self.proxies.append(proxy)
        return str(proxy.port)


    # Chat service: accounts, groups, sessions, messages (service.py)

    def _cmd_account(self, rest):
        words = rest.split(" ")
        if len(words) < 2:
            raise ValueError("ACCOUNT <name> <password> [key=value ...]")
        name, password, options = words[0], unescape(words[1]).decode("utf-8"), words[2:]
        fields, user_id = {}, None
        for option in options:
            key, eq, value = option.partition("=")
            if not eq or key not in _ACCOUNT_OPTIONS:
                raise ValueError("unknown account option %r" % option)
            attr, kind = _ACCOUNT_OPTIONS[key]
            value = kind(unescape(value).decode("utf-8"))
            if attr == "id":
                user_id = value
            else:
                fields[attr] = value
        nickname = fields.pop("nickname", None)
        account = self.server.service.add_account(name, password, user_id, nickname, **fields)
        return str(account.id)

    def _cmd_contact(self, rest):
        words = rest.split(" ")
        if len(words) < 2:
            raise ValueError("CONTACT <owner> <contact> [key=value ...]")
        entries = {}
        for option in words[2:]:
            key, eq, value = option.partition("=")
            if not eq or not key:
                raise ValueError("bad record entry %r" % option)
            entries[key] = unescape(value)
        self.server.service.add_contact(words[0], words[1], **entries)
        return ""

    def _cmd_block(self, rest):
        owner, contact, flags = _split(rest, 3)
        self.server.service.block(owner, contact, int(flags))
        return ""

    def _cmd_group(self, rest):
        group_id, owner, name = _split(rest, 3)
        self.server.service.add_group(int(group_id), unescape(name).decode("utf-8"), owner)
        return ""

    def _cmd_grouppassword(self, rest):
        group_id, password = _split(rest, 2)
        self.server.service.group(int(group_id)).password = unescape(password).decode("utf-8")
        return ""

    def _cmd_grouplimit(self, rest):
        group_id, limit = _split(rest, 2)
        self.server.service.group(int(group_id)).limit = int(limit)
        return ""

    def _cmd_member(self, rest):
        group_id, user, capability = _split(rest, 3)
        self.server.service.set_member(int(group_id), user, int(capability))
        return ""

    def _cmd_attribute(self, rest):
        group_id, kind, data = _split(rest, 3)
        self.server.service.group(int(group_id)).attributes.append((int(kind), unescape(data)))
        return ""

    def _cmd_profile(self, rest):
        user, key, value = _split(rest, 3)
        self.server.service.set_profile_entry(user, unescape(key), unescape(value))
        return ""

    def _cmd_push(self, rest):
        user, key, value = _split(rest, 3)
        texts = self.server.service.push_profile(user, {unescape(key): unescape(value)})
        return str(len(texts))

    def _cmd_presence(self, rest):
        user, status = _split(rest, 2)
        self.server.service.set_presence(user, int(status))
        return ""

    def _cmd_refuse(self, rest):
        user, flag = _split(rest, 2)
        self.server.service.refuse_private(user, _flag(flag))
        return ""

    def _cmd_say(self, rest):
        source, target, content_type, body = _split(rest, 4)
        group = target.startswith("g:")
        msg = self.server.service.say(source, int(target[2:]) if group else target,
                                      unescape(body), unescape(content_type), group=group)
        return str(msg.mesg_id)

    def _cmd_hear(self, rest):
        timeout, _, target = rest.partition(" ")
        group = target.startswith("g:")
        service = self.server.service
        msg = service.expect_message(target=(int(target[2:]) if group else target) or None,
                                     group=group, timeout=_ms(timeout))
        source = service.find(msg.source)
        if msg.group:
            to = "g:%d" % msg.target
        else:
            found = service.find(msg.target)
            to = found.name if found is not None else str(msg.target)
        return "%s %s %s %s" % (source.name if source else msg.source, to,
                                escape(msg.content_type), escape(msg.body))

    def _cmd_stored(self, rest):
        return str(len(self.server.service.account(rest).stored))

    def _cmd_waitlogin(self, rest):
        words = rest.split(" ")
        if len(words) not in (2, 3):
            raise ValueError("WAITLOGIN <ms> <user> [<resumes>]")
        s = self.server.service.wait_for_login(words[1], _ms(words[0]),
                                               int(words[2]) if len(words) == 3 else 0)
        return str(s.connection.id)

    def _cmd_cut(self, rest):
        self.server.service.cut(rest)
        return ""

    def _cmd_end(self, rest):
        self.server.service.end_session(rest)
        return ""

    def _cmd_session(self, rest):
        s = self.server.service.session(rest)
        if s is None:
            raise KeyError("%s has no session" % rest)
        conn = s.connection
        return "%s %d %d %d %d" % (conn.id if conn is not None else "-", s.seq, s.acked,
                                   1 if s.key else 0, s.resumes)

    def _cmd_stall(self, rest):
        words = rest.split(" ")
        if len(words) != 3:
            raise ValueError("STALL <user> <nth block> <seconds>")
        s = self.server.service.session(words[0])
        if s is None:
            raise KeyError("%s has no session" % words[0])
        s.stall_inside(int(words[1]), float(words[2]))
        return ""

    def _cmd_keep(self, rest):
        self.server.service.session_keep = int(rest)
        return ""

    def _cmd_faillogon(self, rest):
        retry, host, reason = _split(rest, 3)
        self.server.service.fail_next_logon(
            unescape(reason).decode("utf-8"), None if retry == "-" else int(retry),
            None if host == "-" else unescape(host))
        return ""

    def _cmd_respond(self, rest):
        words = rest.split(" ")
        if len(words) not in (3, 4):
            raise ValueError("RESPOND <user> <mesg-id> <code> [4|8]")
        width = int(words[3]) if len(words) == 4 else None
        texts = self.server.service.respond(words[0], int(words[1]), int(words[2]),
                                            width=width)
        return str(len(texts))

    def _cmd_respondtext(self, rest):
        user, mesg_id, text = _split(rest, 3)
        texts = self.server.service.respond(user, int(mesg_id), text=unescape(text))
        return str(len(texts))

    def _cmd_width(self, rest):
        if rest not in ("4", "8"):
            raise ValueError("WIDTH 4 or 8")
        self.server.service.response_width = int(rest)
        return ""

    def _cmd_compress(self, rest):
        self.server.service.compress_profile = _flag(rest)
        return ""

    def _cmd_pings(self, rest):
        self.server.service.answer_pings = _flag(rest)
        return ""

    def _cmd_pingevery(self, rest):
        self.server.service.set_ping_every(float(rest))
        return ""

    def _cmd_clock(self, rest):
        service = self.server.service
        if rest == "real":
            service.clock = time.time
        elif rest:
            fixed = float(rest)
            service.clock = lambda: fixed
        return "%.6f" % service.clock()


_ACCOUNT_OPTIONS = {
    "id": ("id", int), "nick": ("nickname", str), "status": ("status_text", str),
    "presence": ("presence", int), "device": ("device_type", int),
    "enc": ("encryption", int), "rk": ("key_mode", str), "rep": ("rep", int),
    "privileges": ("privileges", int), "icon": ("icon_id", int),
}


def _flag(text):
    if text in ("1", "on"):
        return True
    if text in ("0", "off"):
        return False
    raise ValueError("expected 1/on or 0/off, not %r" % text)


def _ms(text):
    value = int(text)
    if value < 0:
        raise ValueError("negative timeout")
    return value / 1000.0


def _split(rest, n):
    parts = rest.split(" ", n - 1)
    if len(parts) != n:
        raise ValueError("expected %d arguments" % n)
    return parts
