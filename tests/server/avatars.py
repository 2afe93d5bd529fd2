"""Avatars and the JSON packets.

"AVATAR" requests ("Id", "Group" "T" for a group, "Size", "Mesg-Id") are
answered with an "AVATAR" packet of the same "Mesg-Id", "Id" (and "Group")
whose body is the picture's bytes as the test set them, chunked when long;
with `ack` on, a "RESPONSE" code 0 comes first.  A picture the server does not
hold is answered by a "RESPONSE" with NOT_FOUND.  The size asked for is only
recorded (every packet is).

"ICON" from a user sets that user's own picture: its body is kept as the
picture that "AVATAR" requests for the user get, the user's "Icon-Id" goes up
by one (so the next first profile carries it), and the user's own session and
the users online who list the user hear the new "Icon-Id" under
contacts/<the user's id>.  An "ICON" with "Group-Id" or without a body
is only recorded.

"CALLBACK" and "UPDATE" packets carry a JSON body; the server sends them to a
user's session on command and never looks inside."""

import threading

from packet import Packet, atou64
from service import response_packet

NOT_FOUND = 1  # "RESPONSE" code of a picture the server does not hold


class Avatars:
    def __init__(self, server):
        self.server = server
        self._lock = threading.Lock()
        self._images = {}  # (is group, id) -> bytes
        self.ack = False  # a "RESPONSE" code 0 before each picture
        server.handlers[b"AVATAR"] = self._on_avatar
        server.handlers[b"ICON"] = self._on_icon

    def set_image(self, subject_id, data, group=False):
        """The picture of a user or group; None removes it."""
        with self._lock:
            if data is None:
                self._images.pop((group, subject_id), None)
            else:
                self._images[(group, subject_id)] = bytes(data)

    def send_json(self, user, command, body):
        """A "CALLBACK" or "UPDATE" with that body to the user's session;
        returns the chunk texts."""
        if command not in (b"CALLBACK", b"UPDATE"):
            raise ValueError("not a JSON packet: %r" % command)
        service = self.server.service
        with service.lock:
            s = service._live(user)
            return s.send(Packet(command, {}, body))

    def image(self, subject_id, group=False):
        """The picture held for a user or group; None when there is none."""
        with self._lock:
            return self._images.get((group, subject_id))

    def _on_icon(self, server, conn, packet):
        s = conn.session
        if s is None or s.account is None or packet.has(b"group-id") or not packet.body:
            return
        service = server.service
        with service.lock:
            account = s.account
            self.set_image(account.id, packet.body)
            account.icon_id += 1
            service.push_contact_entries(account, {"Icon-Id": account.icon_id},
                                         include_self=True)

    def _on_avatar(self, server, conn, packet):
        s = conn.session
        if s is None or s.account is None:
            return
        mesg_id = atou64(packet.get(b"mesg-id"))
        group = packet.get(b"group") == b"T"
        subject_id = atou64(packet.get(b"id"))
        with self._lock:
            data = self._images.get((group, subject_id))
        width = server.service.response_width
        if data is None:
            s.send(response_packet(mesg_id, NOT_FOUND, width=width))
            return
        if self.ack:
            s.send(response_packet(mesg_id, 0, width=width))
        answer = Packet("AVATAR", {"Mesg-Id": mesg_id, "Id": subject_id}, data)
        if group:
            answer.set(b"group", b"T")
        s.send(answer, chunked=True)


def cmd_avatar(controller, rest):
    """AVATAR <id>|g:<id> <bytes>|-: the picture a request gets (- removes it)."""
    from control import _split, unescape

    subject, data = _split(rest, 2)
    group = subject.startswith("g:")
    subject_id = int(subject[2:] if group else subject)
    _avatars(controller).set_image(subject_id, None if data == "-" else unescape(data), group)
    return ""


def cmd_identity(controller, rest):
    """IDENTITY <user>: OK icon=<id> picture=<bytes> nick=<text> status=<text>"""
    from control import escape

    service = controller.server.service
    with service.lock:
        account = service.account(rest)
        picture = _avatars(controller).image(account.id)

        def text(value):
            return escape(value.encode("utf-8")).replace(" ", "\\x20")

        return "icon=%d picture=%d nick=%s status=%s" % (
            account.icon_id, len(picture or b""), text(account.nickname),
            text(account.status_text))


def cmd_avatarack(controller, rest):
    """AVATARACK on|off: a "RESPONSE" code 0 before each picture."""
    from control import _flag

    _avatars(controller).ack = _flag(rest)
    return ""


def cmd_callback(controller, rest):
    """CALLBACK <user> <json>: OK <chunks>"""
    return _send_json(controller, b"CALLBACK", rest)


def cmd_update(controller, rest):
    """UPDATE <user> <json>: OK <chunks>"""
    return _send_json(controller, b"UPDATE", rest)


def _send_json(controller, command, rest):
    from control import _split, unescape

    user, body = _split(rest, 2)
    return str(len(_avatars(controller).send_json(user, command, unescape(body))))


def _avatars(controller):
    return controller.server.avatars
