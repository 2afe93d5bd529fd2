"""The message history that "MESG HIST" serves.

The service keeps every complete message that it relays or says, in arrival
order (`ChatService.kept`); tests may add older ones that nobody receives
(`MessageHistory.add`).  A "MESG HIST" request names its conversation by
"From-Private" (a user, whose id is "Source-Id") or "From-Group" (a group id
in "Source-Id"); the header's value is the time "seconds.microseconds" from
which to count back, "Count" the number of messages (the client writes it
negated) and "Skip" how many of the newest messages before that time to leave
out.  The answer is a "RESPONSE" code 0, then the messages newest first, each
as "MESG" blocks with "Hist" 1, then a "RESPONSE" code 8.  A request for a
conversation the user has no part in is answered code 1 alone."""

import threading

from accounts import Message
from packet import Packet
from service import BLOCK, response_packet

STARTED = 0
END_OF_HISTORY = 8
UNKNOWN_TARGET = 1
MAX_COUNT = 1000  # messages sent for one request at most


def parse_time(text):
    """(seconds, microseconds) of "seconds.microseconds"; the client writes
    the microseconds without leading zeros ("12.5" is 12 s 5 us)."""
    seconds, dot, micro = text.partition(b".")
    return int(seconds), int(micro) if dot and micro else 0


def send_blocks(svc, s, msg, extra=None, fresh_ids=False):
    """A whole message to one session in blocks of BLOCK bytes, addressed as
    the service addresses relayed messages, with the extra headers on every
    block.  fresh_ids draws a new "Mesg-Id" for the first block too: the
    blocks are a copy (a history answer), not a delivery, so a session that
    ends before acknowledging them does not get the message back as a stored
    one at its next sign-in."""
    offset, first = 0, True
    first_id = svc.server.next_message_id() if fresh_ids else msg.mesg_id
    while True:
        piece = msg.body[offset:offset + BLOCK]
        out = Packet("MESG", {"Content-Type": msg.content_type})
        if first:
            out.set(b"mesg-id", first_id)
            if msg.caption:
                out.set(b"caption", msg.caption)
        else:
            out.set(b"mesg-id", svc.server.next_message_id())
            out.set(b"correlation-id", first_id)
        offset += len(piece)
        if offset >= len(msg.body):
            out.set(b"last", 1)
        elif first:
            out.set(b"total-length", len(msg.body))
        svc._address(out, msg)
        for name, value in (extra or {}).items():
            out.set(name, value)
        out.body = piece
        s.send(out, chunked=False, message=None if fresh_ids else msg)
        first = False
        if offset >= len(msg.body):
            return


class MessageHistory:
    def __init__(self, server):
        self.server = server
        self.svc = server.service
        self._lock = threading.Lock()
        self.requests = []  # (user id, peer or group id, group?, count, skip, from time)
        server.handlers[b"MESG HIST"] = self._on_mesg_hist

    def add(self, source, target, body, content_type="text/plain", stamp=(0, 0),
            group=False):
        """A message kept in the history as if exchanged at stamp (seconds,
        microseconds); nobody receives it now.  Returns the Message."""
        svc = self.svc
        with svc.lock:
            sender = svc.account(source)
            target_id = svc.group(target).id if group else svc.account(target).id
            msg = Message(sender.id, target_id, group, _b(content_type),
                          self.server.next_message_id(), (int(stamp[0]), int(stamp[1])))
            msg.body, msg.complete = _b(body), True
            svc.kept.append(msg)
            return msg

    def conversation(self, user_id, other_id, group):
        """The kept messages of one conversation, oldest first (by time, then
        by arrival)."""
        with self.svc.lock:
            if group:
                found = [m for m in self.svc.kept if m.group and m.target == other_id]
            else:
                pair = {(user_id, other_id), (other_id, user_id)}
                found = [m for m in self.svc.kept
                         if not m.group and (m.source, m.target) in pair]
        order = {id(m): i for i, m in enumerate(found)}
        return sorted(found, key=lambda m: (m.stamp, order[id(m)]))

    def _on_mesg_hist(self, server, conn, packet):
        svc = self.svc
        with svc.lock:
            s = conn.session
            if s is None or s.account is None:
                return
            mesg_id = packet.get_u64(b"mesg-id")
            group = packet.has(b"from-group")
            try:
                since = parse_time(packet.get(b"from-group" if group else b"from-private"))
                asked = int(packet.get(b"count") or b"0")
                skip = max(int(packet.get(b"skip") or b"0"), 0)
            except ValueError:
                s.send(response_packet(mesg_id, UNKNOWN_TARGET, None, svc.response_width))
                return
            other = packet.get_u64(b"source-id")
            with self._lock:
                self.requests.append((s.account.id, other, group, asked, skip, since))
            if not self._may_read(s.account.id, other, group):
                s.send(response_packet(mesg_id, UNKNOWN_TARGET, None, svc.response_width))
                return
            older = [m for m in self.conversation(s.account.id, other, group)
                     if m.stamp < since]
            count = min(abs(asked), MAX_COUNT)
            chosen = list(reversed(older))[skip:skip + count]
            s.send(response_packet(mesg_id, STARTED, None, svc.response_width))
            for msg in chosen:
                send_blocks(svc, s, msg, {b"hist": 1}, fresh_ids=True)
            s.send(response_packet(mesg_id, END_OF_HISTORY, None, svc.response_width))

    def _may_read(self, user_id, other, group):
        if group:
            grp = self.svc.groups.get(other)
            return grp is not None and user_id in grp.members
        return other in self.svc.accounts and other != user_id


def cmd_history(controller, rest):
    """HISTORY <from> <to> <content-type> <seconds[.micro]> <body>: a kept
    message of that time; `to` is a user or g:<group id>."""
    from control import _split, unescape

    source, target, content_type, at, body = _split(rest, 5)
    group = target.startswith("g:")
    seconds, _, micro = at.partition(".")
    stamp = (int(seconds), int(micro.ljust(6, "0")[:6]) if micro else 0)
    msg = controller.server.history.add(source, int(target[2:]) if group else target,
                                        unescape(body), unescape(content_type), stamp, group)
    return str(msg.mesg_id)


def cmd_histseen(controller, rest):
    """HISTSEEN: OK <count>:<skip>:<seconds>.<micro>:<p|g><id> ... of every
    "MESG HIST" request so far."""
    history = controller.server.history
    with history._lock:
        requests = list(history.requests)
    return " ".join("%d:%d:%d.%06d:%s%d" % (count, skip, since[0], since[1],
                                            "g" if group else "p", other)
                    for _, other, group, count, skip, since in requests)


def _b(v):
    if isinstance(v, bytes):
        return v
    return str(v).encode("utf-8")
