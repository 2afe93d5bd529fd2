"""The chat service behind the test server: login, profiles, messages, pings
and session resume.  It plugs its handlers into ChatServer.handlers; tests
script it through the methods below (and control.py through the same)."""

import struct
import threading
import time

import auth
from accounts import Account, Group, Message, Session
from datamap import DataMap, encode
from packet import Packet

BLOCK = 512  # message blocks, both ways
DEFAULT_KEEP = 300  # seconds a dropped session is kept for a resume
# The client's ping interval: it pings only after the server's "P" and gives the link up
# when the server stays silent for that long and 30 s more.
CLIENT_PING_INTERVAL = 30

# Reason texts of "LOGON FAILED"; the client maps the first three to codes.
LOGIN_INCORRECT = "Login incorrect"
SUSPENDED = "Logon temporarily suspended"
NO_RESUME = "Unable to resume session"

# "RESPONSE" codes.
ACCEPTED = 4
END_OF_STORED = 8
REFUSED = 13
UNKNOWN_TARGET = 1  # the target is neither a user nor a group of this server



def public_record(account):
    """What anyone may see of an account: names, presence, device, status."""
    record = {"Username": account.name, "Nickname": account.nickname,
              "Online-Status": account.presence, "Device-Type": account.device_type}
    if account.status_text:
        record["Status"] = account.status_text
    if account.icon_id:
        record["Icon-Id"] = account.icon_id
    return record

class ChatService:
    def __init__(self, server):
        self.server = server
        self.lock = threading.RLock()
        self._cond = threading.Condition(self.lock)
        self.accounts = {}  # id -> Account
        self.groups = {}  # id -> Group
        self.messages = []  # complete messages received from clients, in order
        self.kept = []  # every complete message relayed or said: the history (history.py)
        self.clock = time.time  # seconds since the epoch; tests may fix it
        self.session_keep = DEFAULT_KEEP
        self.response_width = 8  # bytes of a RESPONSE code: 8 or 4
        self.answer_pings = True  # off: the server is silent on pings, answers and its own
        # Seconds of silence towards a signed-in client after which the server pings it
        # (0: never); see set_ping_every.
        self.ping_every = 0
        self._pinger = None
        self._stopped = threading.Event()
        self.compress_profile = False
        self.logon_failures = []  # scripted answers to the next LOGONs
        # Called with each new session right after its first profile went out.
        self.login_hooks = []
        self._next_user = 1001
        for command, handler in ((b"LOGON", self._on_logon), (b"AUTH", self._on_auth),
                                 (b"P", self._on_ping), (b"BYE", self._on_bye),
                                 (b"MESG", self._on_mesg),
                                 (b"MESG STORED", self._on_mesg_stored),
                                 (b"CONTACT DETAIL", self._on_contact_detail)):
            server.handlers[command] = handler

    # Accounts, contacts and groups

    def add_account(self, name, password, user_id=None, nickname=None, **fields):
        """A new user; fields set Account attributes (presence, encryption,
        key_mode, status_text, device_type, rep, privileges, icon_id, ...)."""
        with self.lock:
            if user_id is None:
                while self._next_user in self.accounts:
                    self._next_user += 1
                user_id = self._next_user
            if user_id <= 0 or user_id in self.accounts or self.find(name) is not None:
                raise ValueError("account %r (id %d) exists or has a bad id" % (name, user_id))
            if not name or any(c in name for c in " \r\n\t"):
                raise ValueError("bad account name %r" % name)
            account = Account(user_id, name, password, nickname)
            for key, value in fields.items():
                if not hasattr(account, key):
                    raise ValueError("no account field %r" % key)
                setattr(account, key, value)
            self._check_account(account)
            self.accounts[user_id] = account
            return account

    def find(self, user):
        """Account by name, id or itself; None when unknown."""
        with self.lock:
            if isinstance(user, Account):
                return user
            if isinstance(user, int):
                return self.accounts.get(user)
            if isinstance(user, bytes):
                user = user.decode("utf-8", "replace")
            for account in self.accounts.values():
                if account.name == user:
                    return account
            return None

    def account(self, user):
        account = self.find(user)
        if account is None:
            raise KeyError("no account %r" % (user,))
        return account

    def add_contact(self, owner, contact, **entries):
        """Puts contact on owner's list; entries are extra record entries
        (for example state="1", **{"Custom-Nickname": "Bob"})."""
        with self.lock:
            owner, contact = self.account(owner), self.account(contact)
            owner.contacts[contact.id] = {k: _b(v) for k, v in entries.items()}

    def block(self, owner, contact, flags):
        with self.lock:
            owner = self.account(owner)
            owner.blocked[self.account(contact).id] = int(flags)

    def add_group(self, group_id, name, owner, desc="", members=(), language=0):
        """A group; the owner is a member with capability 33, members (ids
        or names) with 0; language is the id the group searches find it by."""
        with self.lock:
            if group_id <= 0 or group_id in self.groups:
                raise ValueError("group %d exists or has a bad id" % group_id)
            owner = self.account(owner)
            group = Group(group_id, name, owner.id, desc)
            group.language = language
            group.members[owner.id] = 33
            for member in members:
                group.members[self.account(member).id] = 0
            self.groups[group_id] = group
            return group

    def group(self, group_id):
        with self.lock:
            group = self.groups.get(int(group_id))
            if group is None:
                raise KeyError("no group %r" % (group_id,))
            return group

    def set_member(self, group_id, user, capability):
        with self.lock:
            self.group(group_id).members[self.account(user).id] = int(capability)

    def set_profile_entry(self, user, key, value):
        """An extra top-level entry of user's first profile ("user_data",
        "addons", "CONTACT_ADD", ...); it replaces a built one of that key."""
        with self.lock:
            self.account(user).profile_extra[_b(key)] = _b(value)

    def refuse_private(self, user, refuse=True):
        with self.lock:
            self.account(user).refuse_private = bool(refuse)

    # Sessions

    def session(self, user):
        """The user's current or kept session, or None."""
        with self.lock:
            self.expire()
            return self.account(user).session

    def wait_for_login(self, user, timeout=5.0, resumes=0):
        """Waits until the user has a session on a link (resumed at least
        `resumes` times) and returns it: a login's packets are recorded before
        the service handles them, so a test waits here before it speaks to
        the new session."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                self.expire()
                s = self.account(user).session
                if s is not None and s.connection is not None and s.resumes >= resumes:
                    return s
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError("%r did not log in within %.1fs" % (user, timeout))
                self._cond.wait(left)

    def cut(self, user):
        """Closes the user's link; the session is kept for a resume."""
        with self.lock:
            session = self.account(user).session
            conn = session.connection if session is not None else None
        if conn is None:
            raise KeyError("%r has no connection" % (user,))
        conn.drop()
        self.on_closed(conn)  # at once, not when the reader thread notices

    def end_session(self, user):
        """Ends the user's session now (a later resume is refused)."""
        with self.lock:
            session = self.account(user).session
            if session is None:
                raise KeyError("%r has no session" % (user,))
            conn = session.connection
            self._end(session)
        if conn is not None:
            conn.drop()

    def expire(self):
        """Ends detached sessions whose time is up.  Runs before every
        packet handled and every query, so a fixed clock moved forward takes
        effect at the next of those."""
        with self.lock:
            now = self.clock()
            for account in list(self.accounts.values()):
                s = account.session
                if s is not None and s.connection is None and s.expiry is not None \
                        and now > s.expiry:
                    self._end(s)

    def fail_next_logon(self, reason, retry=None, host=None):
        """The next LOGON is answered "LOGON FAILED" with this reason (and
        "retry", and a host in the body for the redirects 31 and 32); the
        server then closes the link."""
        with self.lock:
            self.logon_failures.append((str(reason), retry, host))

    def on_closed(self, conn):
        """A link closed: its session is kept for "BYE"'s seconds, or the
        default, then ends."""
        with self.lock:
            s = conn.session
            conn.session = None
            if s is None or s.connection is not conn:
                return
            s.connection = None
            if s.account is None or s.ended:
                return
            keep = self.session_keep if s.keep is None else s.keep
            if keep <= 0 or not s.key:
                self._end(s)
            else:
                s.expiry = self.clock() + keep

    # Presence, profile updates and responses

    def set_presence(self, user, status):
        """Changes a user's presence and tells the users who list it or share a group."""
        with self.lock:
            account = self.account(user)
            account.presence = int(status)
            self._push_presence(account)

    def push_profile(self, user, mapping):
        """Sends user an incremental "SUB PROFILE" with the given top-level
        entries (values: bytes, text, numbers or nested dicts)."""
        with self.lock:
            s = self._live(user)
            return s.send(self._profile_packet({}, encode(mapping)))

    def respond(self, user, mesg_id, code=None, text=None, width=None, timestamp=None):
        """A "RESPONSE" to user's request mesg_id: text gives "Type" 1 and
        the text as body; otherwise the code as a big-endian integer of width
        (8 or 4, default response_width) bytes."""
        with self.lock:
            s = self._live(user)
            return s.send(response_packet(mesg_id, code, text,
                                          width or self.response_width, timestamp))

    # Messages

    def say(self, source, target, body, content_type="text/plain", group=False, caption=b"",
            received=False):
        """A complete message from source (any user, usually one without a
        connection) to a user, or to a group's members when group is true.
        With received, it counts as sent by source's client as well: among the
        messages that expect_message, HEAR and the demo's Echo read.
        Returns the Message."""
        with self.lock:
            self.expire()
            sender = self.account(source)
            stamp = self._stamp()
            if group:
                grp = self.group(target)
                msg = Message(sender.id, grp.id, True, _b(content_type),
                              self.server.next_message_id(), stamp)
            else:
                msg = Message(sender.id, self.account(target).id, False, _b(content_type),
                              self.server.next_message_id(), stamp)
            msg.body, msg.caption, msg.complete = _b(body), _b(caption), True
            self.kept.append(msg)
            for account in self._recipients(msg):
                s = account.session
                if s is not None and not s.ended:
                    self._send_message(s, msg)
                elif msg.group:
                    account.gmissed[msg.target] = account.gmissed.get(msg.target, 0) + 1
                else:
                    account.stored.append(msg)
            if received:
                self.messages.append(msg)
                self._cond.notify_all()
            return msg

    def expect_message(self, target=None, source=None, group=False, timeout=5.0, match=None):
        """Waits for the first complete message received from a client and
        not returned before, to target (user, or group id when group is true)
        and from source, when given."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                want_target = None
                if target is not None:
                    want_target = int(target) if group else self.account(target).id
                want_source = None if source is None else self.account(source).id
                for msg in self.messages:
                    if msg.taken or (want_target is not None and
                                     (msg.target != want_target or msg.group != group)):
                        continue
                    if want_source is not None and msg.source != want_source:
                        continue
                    if match is not None and not match(msg):
                        continue
                    msg.taken = True
                    return msg
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError("no message to %r within %.1fs; received: %r"
                                       % (target, timeout, self.messages[-5:]))
                self._cond.wait(left)

    # Handlers (reader threads)

    def _on_logon(self, server, conn, packet):
        with self.lock:
            self.expire()
            if conn.login.get("stage") is not None:
                return  # one login per link
            if self.logon_failures:
                reason, retry, host = self.logon_failures.pop(0)
                self._fail(conn, reason, retry, host)
                return
            account = self.find(packet.get(b"name"))
            if account is None:
                self._fail(conn, LOGIN_INCORRECT)
                return
            kept = account.session
            sub_id = packet.get_u64(b"sub-id")
            if sub_id and sub_id == account.id and kept is not None and kept.key \
                    and not kept.ended:
                # The resume offer is not part of either session's numbering.
                salt = self.server.draw_iv().hex()
                conn.login = {"stage": "resume", "account": account, "salt": salt,
                              "session": kept}
                conn.send_direct(Packet("AUTH", {}, salt.encode()))
                return
            conn.session = Session(self, conn)
            headers = {"Encryption-Type": account.encryption, "Word-Size": 64,
                       "Timestamp": "%d.%06d" % self._stamp()}
            body = b""
            login = {"stage": "challenge", "account": account, "type": account.encryption}
            if account.encryption == 1:
                login["salsa"] = auth.SalsaLogin(self.server.draw_iv() + self.server.draw_iv(),
                                                 self.server.draw_iv())
                body = login["salsa"].body()
            conn.login = login
            conn.send(Packet("AUTH", headers, body))

    def _on_auth(self, server, conn, packet):
        with self.lock:
            login = conn.login
            stage = login.get("stage")
            account = login.get("account")
            if stage == "resume":
                kept = login["session"]
                if kept.ended or account.session is not kept or \
                        not auth.check_resume(kept.key, login["salt"], packet.body):
                    self._fail(conn, NO_RESUME)
                    return
                self._resume(kept, conn, packet.get_int(b"ps"))
            elif stage == "challenge":
                cipher = None
                kind = packet.get_int(b"encryption-type")
                if login["type"] == 1:
                    if kind == 1:
                        cipher = login["salsa"].check(account.password, packet.body)
                    ok = cipher is not None
                else:
                    ok = kind == 0 and packet.has(b"encryption-type") and auth.check_plain(
                        account.password, packet.get(b"name").decode("utf-8", "replace"),
                        account.name, packet.body)
                if not ok:
                    self._fail(conn, LOGIN_INCORRECT)
                    return
                self._establish(conn, account, cipher, packet.get_int(b"online-status"))

    # Keep-alive

    def set_ping_every(self, seconds):
        """Pings ("P") every signed-in client that has heard nothing from the server for
        `seconds` (0: never), as the client's keep-alive needs: it waits for the server's
        ping before it pings, and drops a link that stays silent.  Once the client pings, the
        answers keep the link busy and the server's own pings pause."""
        seconds = float(seconds)
        if not seconds >= 0:
            raise ValueError("ping interval %r" % seconds)
        with self.lock:
            self.ping_every = seconds
            if self.ping_every > 0 and self._pinger is None:
                self._pinger = threading.Thread(target=self._ping_idle, name="pinger",
                                                daemon=True)
                self._pinger.start()

    def stop(self):
        """The server stops: so do the pings."""
        self._stopped.set()

    def _ping_idle(self):
        while not self._stopped.is_set():
            with self.lock:
                every = self.ping_every
            self._stopped.wait(min(every / 4, 1.0) if every > 0 else 1.0)
            if every <= 0:
                continue
            now = time.monotonic()
            with self.lock:
                if not self.answer_pings:
                    continue
                idle = [s.connection for s in (a.session for a in self.accounts.values())
                        if s is not None and not s.ended and s.connection is not None
                        and now - s.connection.last_sent >= every]
            for conn in idle:
                try:
                    conn.send(Packet("P"))
                except ConnectionError:
                    pass

    def _on_ping(self, server, conn, packet):
        with self.lock:
            s = conn.session
            if s is not None and s.account is not None:
                s.acknowledge(packet.get_int(b"ps"))
            if self.answer_pings:
                conn.send(Packet("P"))

    def _on_bye(self, server, conn, packet):
        with self.lock:
            s = conn.session
            if s is None or s.account is None:
                return
            s.acknowledge(packet.get_int(b"ps"))
            stay = packet.get_int(b"stay-connected")
            if stay > 0 and s.key:
                s.keep = stay
            else:
                conn.session = None
                s.connection = None
                self._end(s)

    def _on_mesg(self, server, conn, packet):
        with self.lock:
            self.expire()
            s = conn.session
            if s is None or s.account is None:
                return
            block_id = packet.get_u64(b"mesg-id")
            if block_id in s.seen:
                # A block sent again after a resume: answered, not relayed twice.
                code, stamp = s.seen[block_id]
                s.send(response_packet(block_id, code, None, self.response_width, stamp))
                return
            corr = packet.get_u64(b"correlation-id")
            stamp = self._stamp()
            msg = s.partial.get(corr) if corr else None
            if msg is None:
                group = packet.get_int(b"mesg-target") == 1
                if packet.has(b"target-id"):
                    target = packet.get_u64(b"target-id")
                else:
                    found = self.find(packet.get(b"name"))
                    target = found.id if found is not None else 0
                msg = Message(s.account.id, target, group, packet.get(b"content-type"),
                              corr or block_id, stamp)
                msg.caption = packet.get(b"caption")
                if not packet.has(b"last"):
                    s.partial[msg.mesg_id] = msg
            msg.body += packet.body
            if packet.has(b"last"):
                msg.complete = True
                s.partial.pop(msg.mesg_id, None)
            code = self._relay(msg, packet, first=not corr)
            stamp_us = stamp[0] * 1000000 + stamp[1]
            s.seen[block_id] = (code, stamp_us if code == ACCEPTED else None)
            s.send(response_packet(block_id, code, None, self.response_width,
                                   stamp_us if code == ACCEPTED else None))
            if msg.complete and code == ACCEPTED:
                self.messages.append(msg)
                self.kept.append(msg)
                self._cond.notify_all()

    def _on_mesg_stored(self, server, conn, packet):
        with self.lock:
            s = conn.session
            if s is None or s.account is None:
                return
            account = s.account
            ready = [m for m in account.stored if m.complete]
            account.stored = [m for m in account.stored if not m.complete]
            for msg in ready:
                self._send_message(s, msg)
            s.send(response_packet(packet.get_u64(b"mesg-id"), END_OF_STORED, None,
                                   self.response_width))

    def _on_contact_detail(self, server, conn, packet):
        with self.lock:
            s = conn.session
            if s is None or s.account is None:
                return
            account = s.account
            # "Unset" bits: 1 clears the nickname, 2 the status message.
            unset = packet.get_int(b"unset") if packet.has(b"unset") else 0
            told = {}
            nickname, status = account.nickname, account.status_text
            if packet.has(b"nickname"):
                nickname = packet.get(b"nickname").decode("utf-8", "replace")
            elif unset & 1:
                nickname = ""
            if packet.has(b"status"):
                status = packet.get(b"status").decode("utf-8", "replace")
            elif unset & 2:
                status = ""
            if nickname != account.nickname:
                account.nickname = told["Nickname"] = nickname
            if status != account.status_text:
                account.status_text = told["Status"] = status
            if told:
                self.push_contact_entries(account, told)
            if packet.has(b"online-status"):
                account.presence = packet.get_int(b"online-status")
                self._push_presence(account)

    def push_contact_entries(self, account, entries, include_self=False):
        """Tells the users online who list the account, or share a group with it, its new record
        entries, in an incremental "SUB PROFILE" under contacts/<id>; with
        include_self the account's own session hears them too."""
        with self.lock:
            for other in self.accounts.values():
                s = other.session
                if s is None or s.ended:
                    continue
                if other is account:
                    if not include_self:
                        continue
                elif account.id not in other.contacts and not self._share_group(account, other):
                    continue
                update = {"contacts": {str(account.id): dict(entries)}}
                s.send(self._profile_packet({}, encode(update)))

    # Internals (called with the lock held)

    def _check_account(self, account):
        if account.encryption not in (0, 1):
            raise ValueError("encryption is 0 or 1")
        if account.key_mode not in ("auto", "enciphered", "plain", "none"):
            raise ValueError("key_mode is auto, enciphered, plain or none")
        if account.key_mode == "enciphered" and account.encryption != 1:
            raise ValueError("an enciphered reconnect key needs the Salsa20 login")

    def _stamp(self):
        now = self.clock()
        seconds = int(now)
        return seconds, int(round((now - seconds) * 1000000)) % 1000000

    def _live(self, user):
        s = self.account(user).session
        if s is None or s.ended:
            raise KeyError("%r has no session" % (user,))
        return s

    def _fail(self, conn, reason, retry=None, host=None):
        headers = {"reason": reason}
        if retry is not None:
            headers["retry"] = retry
        conn.login = {"stage": "failed"}
        conn.session = None
        try:
            conn.send_direct(Packet("LOGON FAILED", headers, _b(host or b"")))
        except ConnectionError:
            pass
        conn.drop()

    def _establish(self, conn, account, cipher, status):
        old = account.session
        if old is not None and not old.ended:
            ghost = old.connection
            if ghost is not None and ghost is not conn:
                try:
                    old.send(Packet("GHOSTED"))
                except ConnectionError:
                    pass
                ghost.session = None
                ghost.drop()
            old.connection = None
            self._end(old, tell=False)
        s = conn.session
        if cipher is not None:
            conn.cipher = cipher
        s.account, s.cipher = account, conn.cipher  # a plain login keeps a test's KEY
        account.session = s
        conn.login = {"stage": "online", "account": account}
        mode = account.key_mode
        if mode == "auto":
            mode = "enciphered" if cipher is not None else "plain"
        if mode != "none":
            s.key = self.server.draw_iv().hex() + self.server.draw_iv().hex()
        account.presence = status if status else 1
        profile = self._first_profile(s, mode)
        account.gmissed = {}
        s.send(profile, compressed=self.compress_profile)
        for hook in self.login_hooks:
            hook(s)
        self._push_presence(account)
        self._cond.notify_all()

    def _first_profile(self, s, mode):
        account = s.account
        headers = {}
        if account.last_online is not None or account.stored:
            headers["Last-Online"] = account.last_online or "0"
        body = encode(self.profile_map(account))
        if mode == "plain":
            headers["RK"] = s.key
        elif mode == "enciphered":
            iv = self.server.draw_iv()
            s.cipher.iv_setup(iv)
            key = s.cipher.encrypt(s.key.encode())
            headers["IV"], headers["RK"] = len(iv), len(key)
            body = iv + body + key
        return self._profile_packet(headers, body)

    def _profile_packet(self, headers, body):
        # A long body goes out in chunks, which the client joins by "Mesg-Id".
        packet = Packet("SUB PROFILE", headers, body)
        packet.set(b"mesg-id", self.server.next_message_id())
        return packet

    def profile_map(self, account):
        """Top-level entries of the user's first "SUB PROFILE"."""
        top = {"Sub-Id": account.id, "Nickname": account.nickname,
               "Status": account.status_text, "notify": account.notify,
               "contacts": {str(cid): self.contact_record(account, cid)
                            for cid in account.contacts}}
        # Fellow members of the user's groups who are not his contacts: their public record
        # (no "contact" entry), so that he sees their names and presence.
        groups_of_user = [g for g in self.groups.values() if account.id in g.members]
        top["contacts"].update(self.member_records(account, groups_of_user))
        # The user's own record (no "contact" entry): his client names him from it wherever he
        # is the one who acted or was acted on. His picture is the top level's "Icon-Id".
        own = public_record(account)
        own.pop("Icon-Id", None)
        top["contacts"][str(account.id)] = own
        for key, value in (("rep", account.rep), ("Privileges", account.privileges),
                           ("Icon-Id", account.icon_id)):
            if value:
                top[key] = value
        groups = {str(g.id): self.group_record(g) for g in self.groups.values()
                  if account.id in g.members}
        if groups:
            top["group_sub"] = groups
        if account.blocked:
            top["blocked"] = {str(cid): flags for cid, flags in account.blocked.items()}
        if account.gmissed:
            top["gmissed"] = {str(gid): n for gid, n in account.gmissed.items()}
        for key, data in (("user_data", account.user_data), ("user_acl", account.user_acl)):
            if len(data):
                top[key] = data.serialise()
        built = DataMap(top)
        for key, value in account.profile_extra.items():
            built.set(key, value)
        return built

    def member_records(self, account, groups):
        """Public records of the members of those groups who are neither the account nor on
        its contact list, by id text."""
        records = {}
        for group in groups:
            for member_id in sorted(group.members):
                if member_id == account.id or member_id in account.contacts:
                    continue
                member = self.accounts.get(member_id)
                if member is not None:
                    records[str(member_id)] = public_record(member)
        return records

    def _share_group(self, one, other):
        return any(one.id in g.members and other.id in g.members for g in self.groups.values())

    def contact_record(self, owner, contact_id):
        """A contact record as the owner's profile lists it."""
        contact = self.accounts[contact_id]
        record = DataMap({"Username": contact.name, "Nickname": contact.nickname,
                          "Online-Status": contact.presence,
                          "Device-Type": contact.device_type, "contact": 1})
        if contact.status_text:
            record.set("Status", contact.status_text)
        if contact.icon_id:
            record.set("Icon-Id", contact.icon_id)
        for key, value in owner.contacts[contact_id].items():
            record.set(key, value)
        return record

    def group_record(self, group):
        record = {"name": group.name, "desc": group.desc}
        if group.owner:  # none once the owner has left
            record["owner"] = group.owner
        record["icon-id"] = group.icon_id
        if group.attributes:
            record["attributes"] = {str(i + 1): {"attribute_type": kind, "data": data}
                                    for i, (kind, data) in enumerate(group.attributes)}
        for member, capability in group.members.items():
            record[str(member)] = {"capabilities": capability}
        return record

    def _end(self, s, tell=True):
        """Ends a session: what the client never acknowledged of its messages
        goes back to the stored messages, its presence drops to offline."""
        if s.ended:
            return
        s.ended = True
        account = s.account
        if account is None:
            return
        pending = []
        for _, _, msg in s.unacknowledged():
            if msg is not None and msg not in pending and msg not in account.stored:
                pending.append(msg)
        if account.session is s:
            account.session = None
            account.stored = pending + account.stored
            account.last_online = str(int(self.clock()))
            if tell:
                account.presence = 0
                self._push_presence(account)

    def _resume(self, s, conn, ps):
        old = s.connection
        if old is not None and old is not conn:
            old.session = None
            old.drop()
        s.acknowledge(ps)
        s.connection, s.expiry, s.keep = conn, None, None
        s.resumes += 1
        conn.session, conn.cipher = s, s.cipher
        conn.login = {"stage": "online", "account": s.account}
        with s._lock:  # nothing may slip in between the missed packets
            for _, text, _ in s.unacknowledged():
                try:
                    conn.send_raw(text)
                except ConnectionError:
                    return
            s.send(self._profile_packet({}, b""))  # empty: the resume is complete
        self._cond.notify_all()

    def _push_presence(self, account):
        self.push_contact_entries(account, {"Online-Status": account.presence})

    def _recipients(self, msg):
        if msg.group:
            group = self.groups.get(msg.target)
            if group is None:
                return []
            return [self.accounts[m] for m in sorted(group.members)
                    if m != msg.source and m in self.accounts]
        target = self.accounts.get(msg.target)
        return [] if target is None else [target]

    def _relay(self, msg, block, first):
        """Passes one block on to the message's recipients; the code that
        answers it."""
        if msg.group and msg.target not in self.groups:
            return UNKNOWN_TARGET
        if not msg.group:
            target = self.accounts.get(msg.target)
            if target is None:
                return UNKNOWN_TARGET
            if target.refuse_private:
                return REFUSED
        for account in self._recipients(msg):
            s = account.session
            if s is not None and not s.ended:
                s.send(self._relayed_block(msg, block), chunked=False, message=msg)
            elif msg.group:
                if first:
                    account.gmissed[msg.target] = account.gmissed.get(msg.target, 0) + 1
            elif msg not in account.stored:
                account.stored.append(msg)
        return ACCEPTED

    def _relayed_block(self, msg, block):
        out = Packet("MESG")
        for name in (b"mesg-id", b"correlation-id", b"content-type", b"caption",
                     b"total-length", b"last"):
            if block.has(name):
                out.set(name, block.get(name))
        self._address(out, msg)
        out.body = block.body
        return out

    def _address(self, out, msg):
        source = self.accounts.get(msg.source)
        out.set(b"source-id", msg.source)
        if source is not None:
            out.set(b"name", source.nickname)
        out.set(b"timestamp", "%d.%06d" % msg.stamp)
        if msg.group:
            out.set(b"target-id", msg.target)

    def _send_message(self, s, msg):
        """A whole message in blocks of 512 bytes, tied as the client's own
        outgoing blocks are."""
        offset, first = 0, True
        while True:
            piece = msg.body[offset:offset + BLOCK]
            out = Packet("MESG", {"Content-Type": msg.content_type})
            if first:
                out.set(b"mesg-id", msg.mesg_id)
                if msg.caption:
                    out.set(b"caption", msg.caption)
            else:
                out.set(b"mesg-id", self.server.next_message_id())
                out.set(b"correlation-id", msg.mesg_id)
            offset += len(piece)
            if msg.complete and offset >= len(msg.body):
                out.set(b"last", 1)
            elif first and msg.complete:
                out.set(b"total-length", len(msg.body))
            self._address(out, msg)
            out.body = piece
            s.send(out, chunked=False, message=msg)
            first = False
            if offset >= len(msg.body):
                return


def response_packet(mesg_id, code=None, text=None, width=8, timestamp=None):
    """A "RESPONSE": "Type" 1 with a text body, or the code as a big-endian
    integer of 8 or 4 bytes; "timestamp" when given (microseconds)."""
    packet = Packet("RESPONSE", {"Mesg-Id": mesg_id})
    if text is not None:
        packet.set(b"type", 1)
        packet.body = _b(text)
    else:
        if width == 8:
            packet.body = struct.pack(">q", int(code))
        elif width == 4:
            packet.body = struct.pack(">I", int(code) & 0xFFFFFFFF)
        else:
            raise ValueError("a RESPONSE code is 8 or 4 bytes")
    if timestamp is not None:
        packet.set(b"timestamp", timestamp)
    return packet


def _b(v):
    if isinstance(v, bytes):
        return v
    if isinstance(v, int):
        return str(v).encode()
    return str(v).encode("utf-8")
