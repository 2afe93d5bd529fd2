"""What the chat service keeps: accounts, groups, messages and sessions."""

import threading

from datamap import DataMap
from framing import frame_packet


class Account:
    """A user the server hosts.  A user without a connection is a "bot":
    the test speaks for it through the service's API."""

    def __init__(self, user_id, name, password, nickname=None):
        self.id = user_id
        self.name = name
        self.password = password
        self.nickname = nickname if nickname is not None else name
        self.status_text = ""
        self.presence = 0  # online status as the user's contacts see it
        self.device_type = 2
        self.encryption = 1  # "Encryption-Type" of the login challenge: 0 plain, 1 Salsa20
        self.key_mode = "auto"  # reconnect key: auto, enciphered, plain, none
        self.rep = 0
        self.privileges = 0
        self.icon_id = 0
        self.notify = 1
        self.contacts = {}  # contact id -> extra record entries (key -> bytes)
        self.blocked = {}  # contact id -> block flags
        self.profile_extra = {}  # extra top-level entries of the first profile
        self.user_data = DataMap()  # the user's own profile data (profiles.py)
        self.user_acl = DataMap()  # who may see each category of it
        self.refuse_private = False  # private messages to this user get code 13
        self.stored = []  # Messages kept while the user had no session
        self.gmissed = {}  # group id -> group messages missed while offline
        self.last_online = None  # text of "Last-Online": seconds when the last session ended
        self.session = None  # the current or kept Session

    def __repr__(self):
        return "Account(%d %r)" % (self.id, self.name)


class Group:
    def __init__(self, group_id, name, owner, desc=""):
        self.id = group_id
        self.name = name
        self.owner = owner
        self.desc = desc
        self.icon_id = 0
        self.language = 0  # the provider queries' language id; 0: none
        self.categories = []  # the category ids the provider queries find it by
        self.members = {}  # user id -> capability
        self.attributes = []  # (attribute type, data bytes)
        self.password = None  # joining needs it when set (str)
        self.limit = None  # the most members it takes; None: no limit

    def remove_member(self, user_id):
        """A member leaves (or is put out) with every role he had: an owner who goes
        leaves the group without one, so joining again makes him a plain member."""
        self.members.pop(user_id, None)
        if self.owner == user_id:
            self.owner = 0


class Message:
    """A chat message as the server saw it, joined from its blocks."""

    def __init__(self, source, target, group, content_type, mesg_id, stamp):
        self.source = source  # user id
        self.target = target  # user id, or group id when group is true
        self.group = group
        self.content_type = content_type
        self.caption = b""
        self.body = b""
        self.complete = False
        self.mesg_id = mesg_id  # of its first block
        self.stamp = stamp  # (seconds, microseconds) of the server's receipt
        self.taken = False  # returned by expect_message

    def __repr__(self):
        return "Message(%d -> %s%d, %r, %d bytes%s)" % (
            self.source, "group " if self.group else "", self.target, self.content_type,
            len(self.body), "" if self.complete else ", incomplete")


class Session:
    """The server side of a login.  Every packet (each chunk) it sends is
    numbered from 1, as the client counts what it receives ("PS"), and kept
    until the client acknowledges it, so that a resumed session can be sent
    what the client missed.  A session outlives its connection for a while
    (see ChatService.on_closed)."""

    def __init__(self, service, connection):
        self.service = service
        self.account = None  # set when the login succeeds
        self.connection = connection
        self.cipher = None  # keyed by the Salsa20 login; None after a plain one
        self.seq = 0  # number of the last packet sent
        self.acked = 0  # highest "PS" the client acknowledged
        self.log = []  # (seq, text, message) of packets sent and not yet acknowledged
        self.key = ""  # reconnect key; empty: the session cannot be resumed
        self.keep = None  # seconds kept after the link goes ("BYE"); None: the default
        self.expiry = None  # clock time after which a detached session ends
        self.ended = False
        self.seen = {}  # MESG block id -> (code, timestamp) already answered
        self.partial = {}  # first block id -> Message still arriving from this user
        self.resumes = 0
        self.stall = None  # [MESG blocks to go until the stalled one, seconds]
        self._lock = threading.RLock()

    def send(self, packet, chunked=True, compressed=False, enciphered=False, message=None):
        """Numbers, keeps and writes a packet (when a connection is attached).
        Returns the chunk texts."""
        with self._lock:
            conn = self.connection
            server = self.service.server
            if enciphered and self.cipher is None:
                raise ValueError("session of %r has no cipher" % self.account)
            texts = frame_packet(packet, server.next_message_id, server.draw_iv,
                                 chunked=chunked, compressed=compressed,
                                 cipher=self.cipher if enciphered else None)
            for text in texts:
                self.seq += 1
                self.log.append((self.seq, text, message))
            seconds = None
            if self.stall is not None and packet.command == b"MESG":
                self.stall[0] -= 1
                if self.stall[0] <= 0:
                    seconds, self.stall = self.stall[1], None
            if conn is not None:
                try:
                    if seconds is None:
                        conn.send_raw(b"".join(texts))
                    else:
                        conn.send_stalled(b"".join(texts), seconds)
                except ConnectionError:
                    pass  # kept in the log for a resume
            return texts

    def stall_inside(self, nth, seconds):
        """The nth "MESG" block sent from now on stops halfway for `seconds`,
        as a server that stops sending inside a packet: nothing more goes on
        that link meanwhile (later packets wait behind the stalled one), and
        the log keeps them all for a resume on another link."""
        if nth < 1 or not seconds > 0:
            raise ValueError("stall inside block %r for %r s" % (nth, seconds))
        with self._lock:
            self.stall = [nth, seconds]

    def acknowledge(self, ps):
        """The client has every packet up to ps.  A "PS" above the packets sent is the
        client's protocol error: it acknowledges nothing and is reported (server.errors and
        the refusal log, on which a test fails), never taken as the count sent."""
        with self._lock:
            if ps > self.seq:
                server = self.service.server
                conn = self.connection
                text = '"PS" %d above the %d packets sent' % (ps, self.seq)
                who = self.account.name if self.account is not None else "?"
                # Refusal first: a test that waits for the error then reads the refusal.
                server.refusals.add("the acknowledgement of %s" % who, text)
                server.errors.append((conn.id if conn is not None else 0, text))
                return
            if ps > self.acked:
                self.acked = ps
                self.log = [entry for entry in self.log if entry[0] > ps]

    def unacknowledged(self):
        with self._lock:
            return list(self.log)
