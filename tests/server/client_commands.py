"""The server's side of the client commands that are answered: contact
requests and their answers, blocking, removing contacts, joining, leaving and
creating groups, and profile queries (message history: history.py).

Every tracked command gets one "RESPONSE" with its "Mesg-Id": code 0 when
done, otherwise a code named below.  Contact requests wait on the server until
the asked user answers them: they travel in the asked user's first profile
("CONTACT_ADD", requester id to a contact record with "MESG") and, while that
user is online, in an incremental "SUB PROFILE" at once.  An accepted request
puts each user on the other's list, and each who is online gets the new
contact's record in an incremental "SUB PROFILE" at once; a group joined
reaches the user's list the same way, after its "RESPONSE"."""

import events
from datamap import DataMap, encode
from packet import Packet
from service import UNKNOWN_TARGET, response_packet

OK = 0
NO_SUCH_GROUP = 2
# "CONTACT ADD" for a name or id that no account has: the client reads 2 as "no such user".
NO_SUCH_USER = 2
ALREADY_MEMBER = 11
PASSWORD_NEEDED = 13
GROUP_FULL = 17
BLOCK_PRIVATE, BLOCK_GROUP = 1, 2


class ClientCommands:
    def __init__(self, server):
        self.server = server
        self.svc = server.service
        self.requests = {}  # asked user id -> {requester id: message bytes}, in order
        for command, handler in ((b"CONTACT ADD", self._on_contact_add),
                                 (b"CONTACT ADD RESP", self._on_contact_add_resp),
                                 (b"IGNORE", self._on_ignore),
                                 (b"CONTACT UPDATE", self._on_contact_update),
                                 (b"GROUP SUBSCRIBE", self._on_group_subscribe),
                                 (b"GROUP UNSUB", self._on_group_unsub),
                                 (b"GROUP CREATE", self._on_group_create),
                                 (b"GROUP ADMIN", self._on_group_admin),
                                 (b"SUB PROFILE QUERY", self._on_profile_query)):
            server.handlers[command] = handler

    # Scripting

    def ask(self, requester, target, message):
        """A contact request from requester to target, as if requester had
        sent "CONTACT ADD"."""
        with self.svc.lock:
            self._ask(self.svc.account(requester), self.svc.account(target), _b(message))

    def waiting(self, target):
        """(requester name, message) of the requests waiting for target."""
        with self.svc.lock:
            asked = self.requests.get(self.svc.account(target).id, {})
            return [(self.svc.accounts[r].name, m) for r, m in asked.items()]

    # Handlers (reader threads)

    def _on_contact_add(self, server, conn, packet):
        with self.svc.lock:
            s = self._session(conn)
            if s is None:
                return
            if packet.has(b"target-id"):
                target = self.svc.accounts.get(packet.get_u64(b"target-id"))
            else:
                target = self.svc.find(packet.get(b"name"))
            if target is None:
                return self._respond(s, packet, NO_SUCH_USER)
            if target is s.account:
                return self._respond(s, packet, UNKNOWN_TARGET)
            self._ask(s.account, target, packet.body)
            self._respond(s, packet, OK)

    def _on_contact_add_resp(self, server, conn, packet):
        with self.svc.lock:
            s = self._session(conn)
            if s is None:
                return
            me = s.account
            requester = packet.get_u64(b"source-id")
            asked = self.requests.get(me.id, {})
            if requester not in asked:
                return self._respond(s, packet, UNKNOWN_TARGET)
            del asked[requester]
            self._publish(me)
            accepted = packet.get_int(b"accepted") == 1
            if accepted:
                me.contacts.setdefault(requester, {})
                self.svc.accounts[requester].contacts.setdefault(me.id, {})
            self._respond(s, packet, OK)
            if accepted:
                # Both lists changed: each side that is online hears of its new contact at
                # once, not only in its next first profile.
                self._push_contact(me, requester)
                self._push_contact(self.svc.accounts[requester], me.id)

    def _on_ignore(self, server, conn, packet):
        with self.svc.lock:
            s = self._session(conn)
            if s is None:
                return
            target = packet.get_u64(b"target-id")
            if target not in self.svc.accounts:
                return self._respond(s, packet, UNKNOWN_TARGET)
            bits = (BLOCK_PRIVATE if packet.has(b"private") else 0) | \
                (BLOCK_GROUP if packet.has(b"group") else 0)
            flags = s.account.blocked.get(target, 0)
            flags = flags & ~bits if packet.has(b"remove") else flags | bits
            if flags:
                s.account.blocked[target] = flags
            else:
                s.account.blocked.pop(target, None)
            self._respond(s, packet, OK)

    def _on_contact_update(self, server, conn, packet):
        with self.svc.lock:
            s = self._session(conn)
            if s is None:
                return
            contact = packet.get_u64(b"contact-id")
            if packet.get_int(b"remove") != 1 or contact not in s.account.contacts:
                return self._respond(s, packet, UNKNOWN_TARGET)
            del s.account.contacts[contact]
            self._respond(s, packet, OK)

    def _on_group_subscribe(self, server, conn, packet):
        with self.svc.lock:
            s = self._session(conn)
            if s is None:
                return
            # Group names are found whatever their letter case.
            name = packet.get(b"name").decode("utf-8", "replace").casefold()
            group = next((g for g in self.svc.groups.values() if g.name.casefold() == name),
                         None)
            if group is None:
                return self._respond(s, packet, NO_SUCH_GROUP)
            if s.account.id in group.members:
                return self._respond(s, packet, ALREADY_MEMBER)
            if group.password is not None and \
                    packet.body.decode("utf-8", "replace") != group.password:
                return self._respond(s, packet, PASSWORD_NEEDED)
            if group.limit is not None and len(group.members) >= group.limit:
                return self._respond(s, packet, GROUP_FULL)
            group.members[s.account.id] = 0
            self._respond(s, packet, OK)
            # The joined group reaches the user's group list as the first profile lists it.
            # The members he does not list come with their public records, as in a first
            # profile.
            update = {"group_sub": {str(group.id): self.svc.group_record(group)}}
            members = self.svc.member_records(s.account, [group])
            if members:
                update["contacts"] = members
            s.send(self.svc._profile_packet({}, encode(update)))

    def _on_group_unsub(self, server, conn, packet):
        with self.svc.lock:
            s = self._session(conn)
            if s is None:
                return
            group = self.svc.groups.get(packet.get_u64(b"group-id"))
            if group is None or s.account.id not in group.members:
                return self._respond(s, packet, UNKNOWN_TARGET)
            group.remove_member(s.account.id)
            self._respond(s, packet, OK)

    def _on_group_admin(self, server, conn, packet):
        """A member's rights set by an administrator or a moderator; untracked, so a refused
        one is dropped.  Every member online hears the "GROUP ADMIN"; a kicked member then
        leaves the group, which the others hear as a "GROUP UPDATE"."""
        with self.svc.lock:
            s = self._session(conn)
            if s is None:
                return
            group = self.svc.groups.get(packet.get_u64(b"group-id"))
            target = packet.get_u64(b"target-id")
            action = packet.get_int(b"action")
            if group is None or target not in group.members or \
                    not _may_administer(group.members.get(s.account.id), group.members[target],
                                        action):
                return
            events.admin(self.svc, group.id, s.account, target, action)
            if action == events.KICK:
                events.traffic(self.svc, group.id, target, joined=False)

    def _on_group_create(self, server, conn, packet):
        with self.svc.lock:
            s = self._session(conn)
            if s is None:
                return
            group_id = max([100] + list(self.svc.groups)) + 1
            self.svc.add_group(group_id, packet.get(b"name").decode("utf-8", "replace"),
                               s.account, packet.get(b"desc").decode("utf-8", "replace"))
            self._respond(s, packet, OK)

    def _on_profile_query(self, server, conn, packet):
        with self.svc.lock:
            s = self._session(conn)
            if s is None:
                return
            try:
                user_id = int(DataMap.parse(packet.body).get("Sub-Id") or b"0")
            except ValueError:
                return
            account = self.svc.accounts.get(user_id)
            if account is None:
                return
            record = _record(account)
            record["Sub-Id"] = account.id
            if len(account.user_data):
                record["user_data"] = account.user_data.serialise()
            s.send(Packet("SUB PROFILE QUERY RESULT", {}, encode(record)))

    # Internals (called with the service's lock held)

    def _session(self, conn):
        s = conn.session
        if s is None or s.account is None:
            return None
        return s

    def _respond(self, s, packet, code):
        s.send(response_packet(packet.get_u64(b"mesg-id"), code, None,
                               self.svc.response_width))

    def _ask(self, requester, target, message):
        self.requests.setdefault(target.id, {})[requester.id] = message
        self._publish(target)
        s = target.session
        if s is not None and not s.ended and s.connection is not None:
            one = _record(requester)
            one["MESG"] = message
            s.send(self.svc._profile_packet({}, encode({"CONTACT_ADD": {
                str(requester.id): one}})))

    def _push_contact(self, owner, contact_id):
        """The contact's record as owner's list holds it, in an incremental
        "SUB PROFILE" to owner's live session, if any."""
        s = owner.session
        if s is None or s.ended or s.connection is None:
            return
        record = self.svc.contact_record(owner, contact_id)
        s.send(self.svc._profile_packet({}, encode({"contacts": {str(contact_id): record}})))

    def _publish(self, target):
        """The waiting requests as an entry of target's first profile."""
        asked = self.requests.get(target.id, {})
        if not asked:
            target.profile_extra.pop(b"CONTACT_ADD", None)
            return
        entries = {}
        for requester, message in asked.items():
            record = _record(self.svc.accounts[requester])
            record["MESG"] = message
            entries[str(requester)] = record
        target.profile_extra[b"CONTACT_ADD"] = encode(entries)


def _record(account):
    """The contact record of a user who is on nobody's list yet."""
    return {"Username": account.name, "Nickname": account.nickname,
            "Online-Status": account.presence, "Device-Type": account.device_type}


def _b(v):
    return v if isinstance(v, bytes) else str(v).encode("utf-8")


def _commands(controller):
    return controller.server.client_commands


def cmd_askcontact(controller, rest):
    """ASKCONTACT <from> <to> <message>: a contact request as if sent"""
    from control import unescape
    parts = rest.split(" ", 2)
    if len(parts) != 3:
        raise ValueError("ASKCONTACT <from> <to> <message>")
    _commands(controller).ask(parts[0], parts[1], unescape(parts[2]))
    return ""


def cmd_asked(controller, rest):
    """ASKED <user>: OK <from>:<message> ... (escaped), the requests waiting"""
    from control import escape
    return " ".join("%s:%s" % (name, escape(message).replace(" ", "\\x20"))
                    for name, message in _commands(controller).waiting(rest))


def cmd_contacts(controller, rest):
    """CONTACTS <user>: OK <name> ..., the user's contact list"""
    svc = controller.server.service
    with svc.lock:
        account = svc.account(rest)
        return " ".join(svc.accounts[c].name for c in sorted(account.contacts))


def cmd_members(controller, rest):
    """MEMBERS <group id>: OK <name>:<capability> ..., the group's members by id"""
    svc = controller.server.service
    with svc.lock:
        group = svc.group(int(rest))
        return " ".join("%s:%d" % (svc.accounts[m].name, c)
                        for m, c in sorted(group.members.items()) if m in svc.accounts)


def cmd_presenceof(controller, rest):
    """PRESENCEOF <user>: OK <status>, the presence the server holds for the user"""
    svc = controller.server.service
    with svc.lock:
        return str(svc.account(rest).presence)


ADMIN, MODERATOR, OWNER = 1, 2, 33
ADMIN_ACTIONS = (0, 1, 2, 4, 8, 16)  # reset, admin, mod, ban, silence, kick


def _may_administer(actor, target, action):
    """Whether a member of state actor may set action on a member of state target: an
    administrator (the owner too) acts on anyone but the owner; a moderator only on plain,
    banned or silenced members, and grants no administrator or moderator rights."""
    if actor is None or action not in ADMIN_ACTIONS or target == OWNER:
        return False
    if actor & ADMIN:
        return True
    if not actor & MODERATOR:
        return False
    return target not in (ADMIN, MODERATOR) and action not in (ADMIN, MODERATOR)
