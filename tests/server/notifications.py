"""The notices the service keeps for its users, and their endpoints.

A client fetches them with a "URL QUERY" to "notify" (parameters "format=json",
"timestamp", "device_id", "language") and gets, as the body of an HTTP 200, a
JSON array of the user's notices made after the timestamp, oldest first:
  {"name": "global"|"private",
   "value": {"notification_global_id"|"notification_private_id": id,
             "notification_type_id": type, "created_at_time": seconds,
             "title": ..., "message": ..., "link": ...}}
A "URL QUERY" to "notify_clear" (parameters "timestamp", ...) forgets the
user's notices made up to the timestamp and answers [{"name":"success",...}].

Adding a notice sets the user's "nt" (the newest notice time that the first
"SUB PROFILE" carries) and, for a user online, announces it with an "NP"
packet.  Type 7 is an achievement, type 9 orders the client to empty its
caches."""

import json
import threading
import time

from packet import Packet

SCOPES = ("global", "private")


class Notice:
    def __init__(self, notice_id, scope, kind, created, title, message, link):
        self.id = notice_id
        self.scope = scope
        self.type = kind
        self.created = created
        self.title = title
        self.message = message
        self.link = link

    def item(self):
        return {"name": self.scope,
                "value": {"notification_%s_id" % self.scope: self.id,
                          "notification_type_id": self.type,
                          "created_at_time": self.created, "title": self.title,
                          "message": self.message, "link": self.link}}


class Notifications:
    def __init__(self, server):
        self.server = server
        self._lock = threading.Lock()
        self._notices = {}  # user id -> [Notice]
        self._next_id = 1
        self.polls = []  # (user id, timestamp text, language) of every poll
        self.clears = []  # (user id, timestamp text) of every clear
        web = server.web_requests
        web.answerers[("query", "notify")] = self._poll
        web.answerers[("query", "notify_clear")] = self._clear

    def add(self, user, scope="global", kind=0, title="", message="", link="", created=None,
            announce=True):
        """A notice for user; created defaults to one second after the user's
        newest (or now).  Returns the Notice."""
        if scope not in SCOPES:
            raise ValueError("scope %r is not global or private" % scope)
        service = self.server.service
        account = service.account(user)
        with self._lock:
            notices = self._notices.setdefault(account.id, [])
            if created is None:
                newest = max((n.created for n in notices), default=0)
                created = max(newest + 1, int(time.time()))
            notice = Notice(self._next_id, scope, int(kind), int(created), title, message, link)
            self._next_id += 1
            notices.append(notice)
            newest = max(n.created for n in notices)
        service.set_profile_entry(account.id, "nt", str(newest))
        if announce:
            try:
                service._live(account.id).send(Packet("NP", {}, b""))
            except KeyError:
                pass  # offline: the next login's "nt" tells
        return notice

    def notices(self, user):
        account = self.server.service.account(user)
        with self._lock:
            return list(self._notices.get(account.id, []))

    @staticmethod
    def _user(conn):
        login = getattr(conn, "login", None) or {}
        account = login.get("account")
        if account is None:
            raise KeyError("not logged in")
        return account

    def _poll(self, conn, seen):
        account = self._user(conn)
        since = _int(seen.query.get("timestamp", "0"))
        with self._lock:
            self.polls.append((account.id, seen.query.get("timestamp", ""),
                               seen.query.get("language", "")))
            found = sorted((n for n in self._notices.get(account.id, []) if n.created > since),
                           key=lambda n: (n.created, n.id))
        return 200, json.dumps([n.item() for n in found]).encode(), {}

    def _clear(self, conn, seen):
        account = self._user(conn)
        until = _int(seen.query.get("timestamp", "0"))
        with self._lock:
            self.clears.append((account.id, seen.query.get("timestamp", "")))
            kept = [n for n in self._notices.get(account.id, []) if n.created > until]
            self._notices[account.id] = kept
        return 200, b'[{"name":"success","value":{}}]', {}


def _int(text):
    try:
        return int(text)
    except ValueError:
        return 0


def cmd_notify(controller, rest):
    """NOTIFY <user> <json>: a notice for the user from a JSON object with
    "scope" (global|private), "type", "title", "message", "link", and
    optionally "created" and "announce" (default true); OK <notice id>."""
    user, _, text = rest.partition(" ")
    fields = json.loads(text or "{}")
    if not isinstance(fields, dict):
        raise ValueError("NOTIFY <user> <json object>")
    user = int(user) if user.isdigit() else user
    notice = controller.server.notifications.add(
        user, fields.get("scope", "global"), fields.get("type", 0), fields.get("title", ""),
        fields.get("message", ""), fields.get("link", ""), fields.get("created"),
        fields.get("announce", True))
    return str(notice.id)


def cmd_notifyseen(controller, rest):
    """NOTIFYSEEN: OK poll:<user id>:<timestamp> and clear:<user id>:<timestamp>
    of every notification request, polls first."""
    n = controller.server.notifications
    return " ".join(["poll:%d:%s" % (u, t) for u, t, _ in n.polls] +
                    ["clear:%d:%s" % (u, t) for u, t in n.clears])
