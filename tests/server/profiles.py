"""The users' own profile data: a client's "SUB PROFILE UPDATE" sets values
of its user's profile data ("user_data.<path>") and access data
("user_acl.<path>"); the first profile of every later sign-in carries both
maps back as "user_data" and "user_acl", and "SUB PROFILE QUERY RESULT"
carries "user_data" (client_commands.py)."""

from datamap import DataMap, DataMapError

PREFIXES = {b"user_data": "user_data", b"user_acl": "user_acl"}


def set_path(mapping, path, value):
    """Sets the value at a dotted path of nested maps; an empty value removes
    the key, and a nested map left empty goes from its parent."""
    head, dot, rest = path.partition(b".")
    if not head:
        raise ValueError("empty component in profile path %r" % path)
    if not dot:
        if value:
            mapping.set(head, value)
        else:
            mapping.remove(head)
        return
    nested = mapping.map(head)
    set_path(nested, rest, value)
    if len(nested):
        mapping.set(head, nested.serialise())
    else:
        mapping.remove(head)


def get_path(mapping, path):
    """The value at a dotted path; None when absent."""
    head, dot, rest = path.partition(b".")
    if not dot:
        return mapping.get(head)
    value = mapping.get(head)
    return get_path(DataMap.parse(value), rest) if value else None


class ProfileData:
    def __init__(self, server):
        self.svc = server.service
        self.updates = []  # (user id, DataMap) of every update received, in order
        server.handlers[b"SUB PROFILE UPDATE"] = self._on_update

    def apply(self, user, update):
        """Applies an update's entries to the user's maps: the bare key
        replaces the whole map, "<key>.<path>" one value."""
        with self.svc.lock:
            account = self.svc.account(user)
            for key, value in update.items():
                prefix, dot, path = key.partition(b".")
                field = PREFIXES.get(prefix)
                if field is None:
                    continue
                if not dot:
                    setattr(account, field, DataMap.parse(value))
                elif path:
                    set_path(getattr(account, field), path, value)

    def value(self, user, path=b""):
        """The user's profile data at a dotted path (the whole map's binary
        form for no path); None when absent."""
        with self.svc.lock:
            data = self.svc.account(user).user_data
            return data.serialise() if not path else get_path(data, path)

    def _on_update(self, server, conn, packet):
        with self.svc.lock:
            s = conn.session
            if s is None or s.account is None:
                return
            try:
                update = DataMap.parse(packet.body)
                self.apply(s.account, update)
            except (DataMapError, ValueError) as e:
                server.errors.append((conn.id, "SUB PROFILE UPDATE: %s" % e))
                return
            self.updates.append((s.account.id, update))


def cmd_userdata(controller, rest):
    """USERDATA <user> [path]: OK <value> (escaped), the user's profile data at
    the dotted path, or the whole map's binary form; ERR when absent"""
    from control import escape, unescape
    user, _, path = rest.partition(" ")
    value = controller.server.profiles.value(user, unescape(path))
    if value is None:
        raise KeyError("no profile value %r of %r" % (path, user))
    return escape(value)
