"""The web API behind the chat server: groups, subscriptions, the store,
message packs and statistics, as the client's web-service requests reach it.

"URL QUERY" to url "api" (parameters "format=json&action=..."), answered as
the body of an HTTP 200 "URL" reply in the web API's form, a JSON array whose
first item is {"name": ..., "value": {...}}:
  quorvane.group.create       (name, user_id, hidden, adult, agree_terms,
                               short_description, long_description,
                               language_id, category_id)
                              "success" {"group_id": "<id>"}: a group the
                              signed-in user owns, announced to that user
                              with an incremental "SUB PROFILE"
  quorvane.group.update       (user_id, group_id, optional fields) "success"
  quorvane.client.user.group.loadsubscription  (group_id)
                              "subscription" {"product_id", "days" (text),
                              "credits", "expire_time" (text)}
  quorvane.client.user.group.subscribe         (group_id) "success"
  quorvane.message.pack.entry.send  (message_entry_id, message_content,
                              target_id[, is_group]) "success"
                              {"message_html"}, or "throttled"
                              {"time_to_wait"} past SEND_LIMIT sends a minute;
                              the recipient (the contact, or every other
                              member of the group) gets the entry as a rich
                              message from the sender ("image/jpeghtml": the
                              entry's picture, then that HTML), stored for an
                              offline contact as any message; error 13 for a
                              contact who refuses private messages
  quorvane.message.pack.cancel      (message_pack_id) "success"
Errors are "error" {"code", "message"}; an unknown action gets code 7000.

"URL QUERY" to url "product" (product_id, d, v[, prem=1]) and "purchase"
(basket "<product id>|<target id>") ask for DataMap replies: key "0" holds a
DataMap with "name" ("product", "success", "throttled" or "error") and, but
for errors, "value" (a DataMap: the product's "product_id", "credits" and
"days", the purchase's "credits_left", or "time_to_wait" for a purchase past
PURCHASE_LIMIT a minute).  A purchase is an error for too few credits, an
unknown product or target, and when PURCHASEFAIL scripted one.  A premium user
pays PREMIUM_SHARE of a price.  Products are the subscriptions below and the
store's bots and message packs (webapi.STORE_PRODUCTS).  Bots and premium
groups are bought for a group the buyer belongs to, packs for the buyer or a
contact.  The buyer's sessions hear each new balance as "BALANCE CHANGED";
"BALANCE QUERY" is answered "BALANCE QUERY RESULT", and a user whose credits
were set hears the balance right after signing in.

"COMMAND" with "Action" "get_group_stats" or "get_sub_achievements" and the
JSON body {"id": "<decimal id>"}: "COMMAND RESP" with header "code" 0 and the
JSON answer as body (compressed when STATS_COMPRESS_AT bytes or longer, and
then chunked by the framing), code 2 for an unknown group or user, code 3 for
a body without an id.  Statistics are {"details": {...}, "top25": [...],
"next30": [...], "trends": [{"day": <days since 1970>, "lineCount": n}, ...]}.

The pack list and entries of the web API's HTTP server ("quorvane.message.pack.list"
and ".entry.list", webapi.py) come from here too (pack_list_reply, entry_list_reply):
every pack, "purchased" when the user owns it.  A user owns DEFAULT_PACKS until a
purchase of a pack's product (PACK_PRODUCTS) adds that pack for its recipient, or a
cancel or PACKS takes packs away; the packs' icons are PNG pictures made here
(pack_icon_png).  A user who owns no pack gets the error {"code": 4, "message":
"You have no message packs yet."}.

Scripted replies (webrequests.py) still come first."""

import html
import json
import struct
import threading
import time
import zlib

from datamap import encode
from packet import Packet
from richmessages import CONTENT_TYPE as RICH_TYPE
from richmessages import rich_payload
from service import REFUSED
from webapi import store_prices

# product id -> (name, credits, days, kind)
PRODUCTS = {
    1: ("Group subscription, 30 days", 500, 30, "subscription"),
    2: ("Group subscription, 90 days", 1200, 90, "subscription"),
    3: ("Premium group, one year", 2500, 365, "premium"),
    12: ("Greetings message pack", 250, 0, "pack"),
    **store_prices(),
}
PURCHASE_LIMIT = 10  # purchases a user may make in PURCHASE_WINDOW seconds
PURCHASE_WINDOW = 60
PREMIUM_SHARE = (4, 5)  # a premium user pays four fifths
DEFAULT_CREDITS = 1000
# pack id -> (name, {entry id: text})
PACKS = {
    1: ("Greetings", {101: "Hello there!", 102: "Good morning!", 103: "See you soon!"}),
    2: ("Celebrations", {201: "Happy birthday!", 202: "Congratulations!"}),
    3: ("Party Pack", {301: "Party time!", 302: "Cheers!"}),
    4: ("Thank You Notes", {401: "Thank you!", 402: "Thanks a million!"}),
    5: ("Seasons", {501: "Happy spring!", 502: "Happy holidays!"}),
    6: ("Golden Collection", {601: "Golden wishes!"}),
}
# pack id -> (description, icon colour)
PACK_DETAILS = {
    1: ("Hello, goodbye and everything between", (0x3d, 0x7e, 0xd8)),
    2: ("Cakes, candles and wishes", (0xe0, 0x6c, 0x3a)),
    3: ("Balloons, confetti and dancing cats", (220, 70, 120)),
    4: ("Cards that say thanks", (150, 100, 200)),
    5: ("Greetings for every season", (40, 170, 180)),
    6: ("Every card we ever drew, in gold", (210, 170, 40)),
}
# The packs a user owns until a test or a purchase changes them.
DEFAULT_PACKS = frozenset({1, 2})
# store product id -> the pack it sells: buying it adds the pack to what the recipient owns.
PACK_PRODUCTS = {12: 1, 61: 3, 62: 4, 63: 5, 64: 6}
# entry id -> (field name, longest value): an entry whose page asks for a value; the sent
# message says the entry's text with ", <value>" before its last character.
ENTRY_FIELDS = {202: ("to", 20)}
NO_PACKS = (4, "You have no message packs yet.")
SEND_LIMIT = 5  # message-pack sends a user may make in SEND_WINDOW seconds
SEND_WINDOW = 60
STATS_COMPRESS_AT = 512
TREND_DAYS = 30

NO_SUCH_GROUP = 2
GROUP_EXISTS = 9000  # the service's code for a name that is taken
NO_ID = 3


def _int(text, default=0):
    try:
        return int(text)
    except (TypeError, ValueError):
        return default


def _api_reply(name, value):
    return json.dumps([{"name": name, "value": value}]).encode()


def _error(code, message):
    return _api_reply("error", {"code": code, "message": message})


def entry_content(entry_id, text):
    """The HTML of an entry's page: its text, and the field it asks for."""
    body = "<p class='pack-entry'>%s</p>" % html.escape(text)
    if entry_id in ENTRY_FIELDS:
        name, longest = ENTRY_FIELDS[entry_id]
        body += ("<p><input name='%s' required maxlength='%d' placeholder='Who?'></p>"
                 % (name, longest))
    return body


def entry_html(entry_id, text, content):
    """The message an entry becomes: its text with the values the client sent (the JSON
    text, read from the request's once-decoded parameter); content that is no such object is
    shown as it came."""
    try:
        values = json.loads(content)
    except ValueError:
        values = None
    if not isinstance(values, dict) or text is None:
        shown = content
    else:
        shown = text
        field = ENTRY_FIELDS.get(entry_id)
        if field and str(values.get(field[0], "")).strip():
            shown = "%s, %s%s" % (text[:-1], str(values[field[0]]).strip(), text[-1:])
    return '<div class="message-pack-entry" data-entry="%d">%s</div>' % (
        entry_id, html.escape(shown))


def pack_icon_png(pack_id, side=48):
    """A round badge in the pack's colour as a PNG picture; None for an unknown pack."""
    if pack_id not in PACK_DETAILS:
        return None
    colour = bytes(PACK_DETAILS[pack_id][1])
    rows = []
    centre, radius = (side - 1) / 2.0, side / 2.0 - 1
    for y in range(side):
        row = bytearray(b"\0")
        for x in range(side):
            d = ((x - centre) ** 2 + (y - centre) ** 2) ** 0.5
            if d <= radius * 0.45:
                row += b"\xff\xff\xff\xff"
            elif d <= radius:
                row += colour + b"\xff"
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"".join(rows)))
            + chunk(b"IEND", b""))


def _datamap_reply(name, value=None):
    item = {"name": name}
    if value is not None:
        item["value"] = value
    return encode({"0": item})


class WebServices:
    def __init__(self, server):
        self.server = server
        self.svc = server.service
        self._lock = threading.Lock()
        self.products = dict(PRODUCTS)
        self.credits = {}  # user id -> credits left (DEFAULT_CREDITS until spent)
        # (user id, group id) -> {"product_id", "days", "credits", "expire_time"}
        self.subscriptions = {}
        self.owned_packs = {}  # user id -> set of pack ids (DEFAULT_PACKS until changed)
        self.sends = {}  # user id -> times of the recent message-pack sends
        self.sent = []  # (user id, entry id, target id, is group, content) accepted
        self.purchases = []  # (user id, product id, target id)
        self.purchase_times = {}  # user id -> times of the recent purchases
        self.fail_purchases = 0  # purchases still to answer with a scripted error
        self.credits_set = set()  # users whose credits a test or the demo set
        self.created = []  # ids of the groups made through the API
        self.stats = {}  # group id -> statistics object replacing the built one
        self.achievements = {}  # user id -> achievements list replacing the built one
        web = server.web_requests
        web.answerers[("query", "api")] = self._api
        web.answerers[("query", "product")] = self._product
        web.answerers[("query", "purchase")] = self._purchase
        web.answerers[("command", "get_group_stats")] = self._group_stats
        web.answerers[("command", "get_sub_achievements")] = self._sub_achievements
        server.handlers[b"BALANCE QUERY"] = self._balance_query
        server.service.login_hooks.append(self._signed_in)

    # Scripting

    def set_credits(self, user, credits):
        account = self.svc.account(user)
        with self._lock:
            self.credits[account.id] = int(credits)
            self.credits_set.add(account.id)
        self._tell_balance(account)

    def balance(self, user):
        """The credits of a user (by name), or None for an unknown user."""
        account = self.svc.find(user)
        if account is None:
            return None
        with self._lock:
            return self.credits.get(account.id, DEFAULT_CREDITS)

    def add_credits(self, user, amount):
        """Credits bought on the web site."""
        account = self.svc.account(user)
        with self._lock:
            self.credits[account.id] = self.credits.get(account.id, DEFAULT_CREDITS) + amount
            self.credits_set.add(account.id)
        self._tell_balance(account)

    def _tell_balance(self, account):
        """"BALANCE CHANGED" to the user's live session."""
        s = account.session
        if s is None or s.ended or s.connection is None:
            return
        with self._lock:
            left = self.credits.get(account.id, DEFAULT_CREDITS)
        try:
            s.send(Packet("BALANCE CHANGED", {"BALANCE": left}))
        except ConnectionError:
            pass

    def _signed_in(self, s):
        if s.account.id in self.credits_set:
            self._tell_balance(s.account)

    def _balance_query(self, server, conn, packet):
        account = self._account(conn)
        if account is None:
            return
        with self._lock:
            left = self.credits.get(account.id, DEFAULT_CREDITS)
        conn.send(Packet("BALANCE QUERY RESULT", {"BALANCE": left}))

    def subscribe(self, user, group_id, product_id=1, days=None, credits=None, expire=None):
        """A subscription of user to the group, as if bought."""
        _, price, length, _ = self.products[product_id]
        days = length if days is None else days
        expire = int(self.svc.clock()) + days * 86400 if expire is None else expire
        with self._lock:
            self.subscriptions[(self.svc.account(user).id, int(group_id))] = {
                "product_id": product_id, "days": days,
                "credits": price if credits is None else credits, "expire_time": expire}

    def set_owned_packs(self, user, pack_ids):
        with self._lock:
            self.owned_packs[self.svc.account(user).id] = set(pack_ids)

    # The web API's pack lists (its HTTP server's threads)

    def pack_list_reply(self, user_id, icon_base):
        """The "quorvane.message.pack.list" answer for the user: every pack, the owned
        ones purchased; the icons under icon_base + "/packs/<id>.png"."""
        with self._lock:
            owned = set(self.owned_packs.get(user_id, DEFAULT_PACKS))
        if not owned:
            return json.loads(_error(*NO_PACKS))
        packs = []
        for pack_id in sorted(PACKS):
            description, _ = PACK_DETAILS[pack_id]
            value = {"message_pack_id": pack_id, "message_pack_type_id": 1,
                     "name": PACKS[pack_id][0], "description": description,
                     "icon_data": {"name": "icon_data", "value": {
                         "url": "%s/packs/%d.png" % (icon_base, pack_id)}},
                     "purchased": 1 if pack_id in owned else 0}
            if pack_id in owned:
                value["expiry_data"] = {"name": "expiry_data", "value": {
                    "expired": 0, "auto_renew": 1,
                    "expire_time": int(self.svc.clock()) + 30 * 86400}}
            packs.append({"name": "message_pack", "value": value})
        return [{"name": "message_packs", "value": packs}]

    def pack_icon_png(self, pack_id):
        return pack_icon_png(pack_id)

    def entry_list_reply(self, pack_id):
        """The "quorvane.message.pack.entry.list" answer for the pack."""
        if pack_id not in PACKS:
            return json.loads(_error(2, "No such message pack"))
        return [{"name": "message_entries", "value": [
            {"name": "message_entry", "value": {
                "message_pack_entry_id": entry_id, "message_pack_id": pack_id,
                "name": text, "content": entry_content(entry_id, text)}}
            for entry_id, text in sorted(PACKS[pack_id][1].items())]}]

    # Endpoints (reader threads)

    def _account(self, conn):
        s = conn.session
        return None if s is None else s.account

    def _api(self, conn, seen):
        account = self._account(conn)
        if account is None:
            return 200, _error(8000, "API Error"), {}
        action = seen.query.get("action", "")
        handler = {
            "quorvane.group.create": self._create_group,
            "quorvane.group.update": self._update_group,
            "quorvane.client.user.group.loadsubscription": self._load_subscription,
            "quorvane.client.user.group.subscribe": self._subscribe,
            "quorvane.message.pack.entry.send": self._send_entry,
            "quorvane.message.pack.cancel": self._cancel_pack,
        }.get(action)
        if handler is None:
            return 200, _error(7000, "Unknown API"), {}
        return 200, handler(account, seen.query), {}

    def _create_group(self, account, q):
        name = q.get("name", "").strip()
        if not name:
            return _error(3, "A group needs a name")
        if q.get("agree_terms") != "1":
            return _error(4, "Please agree to the terms of service")
        with self.svc.lock:
            if any(g.name.lower() == name.lower() for g in self.svc.groups.values()):
                return _error(GROUP_EXISTS, "A group of that name already exists")
            group_id = max([7100] + list(self.svc.groups)) + 1
            group = self.svc.add_group(group_id, name, account, q.get("short_description", ""))
            record = self.svc.group_record(group)
        rating = _int(q.get("adult"))
        self.server.provider_queries.group_fields[group_id] = {
            "long_description": q.get("long_description", ""),
            "language": _int(q.get("language_id")),
            "categories": [_int(q["category_id"])] if "category_id" in q else [],
            "adult": rating, "discoverability": q.get("hidden") != "1"}
        with self._lock:
            self.created.append(group_id)
        # The owner's client learns of the group as of any other it belongs to.
        try:
            self.svc.push_profile(account.id, {"group_sub": {str(group_id): record}})
        except KeyError:
            pass
        return _api_reply("success", {"group_id": str(group_id)})

    def _update_group(self, account, q):
        with self.svc.lock:
            group = self.svc.groups.get(_int(q.get("group_id")))
            if group is None:
                return _error(NO_SUCH_GROUP, "No such group")
            if group.members.get(account.id) != 33:
                return _error(6, "Only the group's owner may change it")
            if "short_description" in q:
                group.desc = q["short_description"]
        fields = self.server.provider_queries.group_fields.setdefault(group.id, {})
        for key, field in (("long_description", "long_description"),
                           ("language_id", "language"), ("adult", "adult")):
            if key in q:
                fields[field] = q[key] if field == "long_description" else _int(q[key])
        if "hidden" in q:
            fields["discoverability"] = q["hidden"] != "1"
        if "category_id" in q:
            fields["categories"] = [_int(q["category_id"])]
        if "password" in q:
            fields["pswd"] = q["password"] != ""
        return _api_reply("success", {"group_id": str(group.id)})

    def _load_subscription(self, account, q):
        group_id = _int(q.get("group_id"))
        if group_id not in self.svc.groups:
            return _error(NO_SUCH_GROUP, "No such group")
        with self._lock:
            sub = self.subscriptions.get((account.id, group_id))
        if sub is None:
            return _error(1, "You have no subscription to this group")
        # Days and the expiry come as text, the credits as a number, as the service sends them.
        return _api_reply("subscription", {
            "product_id": sub["product_id"], "days": str(sub["days"]),
            "credits": sub["credits"], "expire_time": str(sub["expire_time"])})

    def _subscribe(self, account, q):
        group_id = _int(q.get("group_id"))
        if group_id not in self.svc.groups:
            return _error(NO_SUCH_GROUP, "No such group")
        _, price, days, _ = self.products[1]
        with self._lock:
            left = self.credits.get(account.id, DEFAULT_CREDITS)
            if left < price:
                return _error(9, "Not enough credits")
            self.credits[account.id] = left - price
            self.subscriptions[(account.id, group_id)] = {
                "product_id": 1, "days": days, "credits": price,
                "expire_time": int(self.svc.clock()) + days * 86400}
        return _api_reply("success", {})

    def _send_entry(self, account, q):
        entry_id = _int(q.get("message_entry_id"))
        target_id = _int(q.get("target_id"))
        is_group = q.get("is_group") == "1"
        known = (target_id in self.svc.groups) if is_group else (target_id in self.svc.accounts)
        if not known:
            return _error(2, "No such recipient")
        if not is_group and self.svc.accounts[target_id].refuse_private:
            return _error(REFUSED, "The recipient takes no private messages")
        with self._lock:
            owned = self.owned_packs.get(account.id, DEFAULT_PACKS)
            if not any(entry_id in PACKS[p][1] for p in owned):
                return _error(3, "No such message")
            now = time.monotonic()
            recent = [t for t in self.sends.get(account.id, []) if now - t < SEND_WINDOW]
            if len(recent) >= SEND_LIMIT:
                self.sends[account.id] = recent
                wait = max(1, int(SEND_WINDOW - (now - recent[0]) + 0.999))
                return _api_reply("throttled", {"time_to_wait": wait})
            self.sends[account.id] = recent + [now]
            content = q.get("message_content", "")
            self.sent.append((account.id, entry_id, target_id, is_group, content))
        text = next((PACKS[p][1][entry_id] for p in owned if entry_id in PACKS[p][1]), None)
        finished = entry_html(entry_id, text, content)
        # The recipient hears it before the sender's reply, as any relayed message.
        self.svc.say(account.id, target_id, rich_payload(finished), RICH_TYPE, group=is_group,
                     received=True)
        return _api_reply("success", {"message_html": finished})

    def _cancel_pack(self, account, q):
        pack_id = _int(q.get("message_pack_id"))
        with self._lock:
            owned = self.owned_packs.setdefault(account.id, set(DEFAULT_PACKS))
            if pack_id not in owned:
                return _error(2, "No such message pack")
            owned.discard(pack_id)
        return _api_reply("success", {})

    def _product(self, conn, seen):
        q = seen.query
        found = self.products.get(_int(q.get("product_id")))
        if found is None:
            return 200, _datamap_reply("error"), {}
        _, credits, days, _ = found
        if q.get("prem") == "1":
            credits = credits * PREMIUM_SHARE[0] // PREMIUM_SHARE[1]
        return 200, _datamap_reply("product", {
            "product_id": _int(q.get("product_id")), "credits": credits, "days": days}), {}

    def _purchase(self, conn, seen):
        account = self._account(conn)
        product_text, _, target_text = seen.query.get("basket", "").partition("|")
        product_id, target_id = _int(product_text), _int(target_text)
        found = self.products.get(product_id)
        if account is None or found is None:
            return 200, _datamap_reply("error"), {}
        _, price, days, kind = found
        in_group = target_id in self.svc.groups and \
            account.id in self.svc.groups[target_id].members
        if kind in ("subscription", "premium", "bot") and not in_group:
            return 200, _datamap_reply("error"), {}
        if kind == "pack" and target_id != account.id and target_id not in account.contacts:
            return 200, _datamap_reply("error"), {}
        now = time.monotonic()
        with self._lock:
            if self.fail_purchases > 0:
                self.fail_purchases -= 1
                return 200, _datamap_reply("error"), {}
            recent = [t for t in self.purchase_times.get(account.id, [])
                      if now - t < PURCHASE_WINDOW]
            if len(recent) >= PURCHASE_LIMIT:
                wait = int(PURCHASE_WINDOW - (now - recent[0])) + 1
                return 200, _datamap_reply("throttled", {"time_to_wait": wait}), {}
            left = self.credits.get(account.id, DEFAULT_CREDITS)
            if left < price:
                return 200, _datamap_reply("error"), {}
            recent.append(now)
            self.purchase_times[account.id] = recent
            self.credits[account.id] = left - price
            self.purchases.append((account.id, product_id, target_id))
            if kind == "subscription" and target_id in self.svc.groups:
                self.subscriptions[(account.id, target_id)] = {
                    "product_id": product_id, "days": days, "credits": price,
                    "expire_time": int(self.svc.clock()) + days * 86400}
            if kind == "pack" and product_id in PACK_PRODUCTS:
                self.owned_packs.setdefault(target_id, set(DEFAULT_PACKS)).add(
                    PACK_PRODUCTS[product_id])
        self._tell_balance(account)
        return 200, _datamap_reply("success", {"credits_left": left - price}), {}

    def _id_of(self, seen):
        try:
            body = json.loads(seen.body.decode("utf-8"))
            return int(body["id"])
        except (ValueError, KeyError, TypeError, UnicodeDecodeError):
            return None

    def _command_body(self, value):
        body = json.dumps(value, separators=(",", ":")).encode()
        return 0, body, len(body) >= STATS_COMPRESS_AT

    def _group_stats(self, conn, seen):
        group_id = self._id_of(seen)
        if group_id is None:
            return NO_ID, b"", False
        with self._lock:
            scripted = self.stats.get(group_id)
        if scripted is not None:
            return self._command_body(scripted)
        with self.svc.lock:
            group = self.svc.groups.get(group_id)
            if group is None:
                return NO_SUCH_GROUP, b"", False
            stats = self._built_stats(group)
        return self._command_body(stats)

    def _built_stats(self, group):
        """Statistics made from what the server keeps of the group, filled up
        with steady numbers drawn from the group's id (called with the lock),
        in the client's form: "details" with the totals and the messages by
        type, members by "subId", and "trends" by day number."""
        lines = {}
        for msg in self.svc.kept:
            if msg.group and msg.target == group.id:
                lines[msg.source] = lines.get(msg.source, 0) + 1
        ranked = []
        for member in sorted(group.members):
            account = self.svc.accounts.get(member)
            if account is None:
                continue
            count = lines.get(member, 0) + zlib.crc32(b"%d/%d" % (group.id, member)) % 90
            text = count - count // 5
            ranked.append({"subId": member, "nickname": account.nickname, "lineCount": count,
                           "textCount": text, "wordCount": text * 6,
                           "randomQuote": "Hello from %s" % account.nickname})
        ranked.sort(key=lambda r: (-r["lineCount"], r["subId"]))
        now = int(self.svc.clock())
        today = now // 86400
        trends = []
        for back in range(TREND_DAYS - 1, -1, -1):
            day = today - back
            trends.append({"day": day, "lineCount": zlib.crc32(b"%d:%d" % (group.id, day)) % 120})
        total = sum(r["lineCount"] for r in ranked)
        text = sum(r["textCount"] for r in ranked)
        image = (total - text) // 2
        voice = (total - text - image) // 2
        return {"details": {"group_id": group.id, "name": group.name,
                            "spokenCount": sum(1 for r in ranked if r["lineCount"] > 0),
                            "lineCount": total, "timestamp": now,
                            "textCount": text, "imageCount": image, "voiceCount": voice,
                            "packCount": total - text - image - voice},
                "top25": ranked[:25], "next30": ranked[25:55], "trends": trends}

    def _sub_achievements(self, conn, seen):
        user_id = self._id_of(seen)
        if user_id is None:
            return NO_ID, b"", False
        with self._lock:
            scripted = self.achievements.get(user_id)
        if scripted is not None:
            return self._command_body(scripted)
        account = self.svc.accounts.get(user_id)
        if account is None:
            return NO_SUCH_GROUP, b"", False
        spoke = any(m.source == user_id for m in self.svc.kept)
        return self._command_body([
            {"achievement_id": 1, "name": "First words", "earned": spoke},
            {"achievement_id": 2, "name": "Regular", "earned": len(self.svc.kept) > 10},
            {"achievement_id": 3, "name": "Group founder",
             "earned": any(g.owner == user_id for g in self.svc.groups.values())},
        ])


def _web(controller):
    return controller.server.web_services


def cmd_webstats(controller, rest):
    """WEBSTATS <group id> <json>|-: the statistics answered for that group
    (- returns to the built ones)."""
    group_id, _, text = rest.partition(" ")
    with _web(controller)._lock:
        if text == "-":
            _web(controller).stats.pop(int(group_id), None)
        else:
            _web(controller).stats[int(group_id)] = json.loads(text)
    return ""


def cmd_credits(controller, rest):
    """CREDITS <user> <credits>: what the user has left to spend."""
    user, _, credits = rest.partition(" ")
    _web(controller).set_credits(user, int(credits))
    return ""


def cmd_purchasefail(controller, rest):
    """PURCHASEFAIL <n>: the next n purchases are answered with an error."""
    web = _web(controller)
    with web._lock:
        web.fail_purchases = int(rest or "1")
    return ""


def cmd_websub(controller, rest):
    """WEBSUB <user> <group id> <product id>: a subscription as if bought."""
    user, group_id, product_id = rest.split(" ")
    _web(controller).subscribe(user, int(group_id), int(product_id))
    return ""


def cmd_packs(controller, rest):
    """PACKS <user> <pack id,...>|-: the packs the user owns (- for none)."""
    user, _, ids = rest.partition(" ")
    _web(controller).set_owned_packs(user, [] if ids == "-" else [int(i) for i in ids.split(",")])
    return ""


def cmd_webstate(controller, rest):
    """WEBSTATE: OK created=<ids,> purchases=<user:product:target,>
    sent=<user:entry:target:group,> subs=<user:group:product,>."""
    web = _web(controller)
    with web._lock:
        return " ".join([
            "created=" + ",".join(str(g) for g in web.created),
            "purchases=" + ",".join("%d:%d:%d" % p for p in web.purchases),
            "sent=" + ",".join("%d:%d:%d:%d" % (u, e, t, 1 if g else 0)
                               for u, e, t, g, _ in web.sent),
            "subs=" + ",".join("%d:%d:%d" % (u, g, s["product_id"])
                               for (u, g), s in sorted(web.subscriptions.items())),
        ])
