"""The service's web API ("/c/api.php") on the loopback HTTP test server.

Every call is a form post whose field "action" names the method (a GET with the
fields in its query works too: the message-pack lists are fetched that way).
The store's product lists ("quorvane.product.list" with product_type_id 5 for
bots, 6 for message packs, and user_id) are plain JSON arrays of products; their
icons are PNGs under /store/icons/.  The web site's automatic sign-in
(/c/autosigninredirect.php with email, md5 and redirect) sets a session cookie
and redirects to the target on this site; /my-account/manage-quorvane-credits
is the credits page of the signed-in user: a package's Buy
(/my-account/buy-credits) asks "Buy <n> credits for $<price>?", its Confirm adds the
credits and the credits page says so once above the balance.
Bodies are read as the client's form requests write them:
application/x-www-form-urlencoded (UTF-8) or multipart/form-data, a GET's fields from its
query; every value is percent-decoded exactly once and the call is held to its action's
shape (WEB_API_SHAPES: method, field names in their order, values).  A call of a known
action that differs gets HTTP 400 and a line on stderr naming what differed; an unknown
action gets the service's "Unknown API" item and is told on stderr as well.  Replies are a JSON
array of {"name", "value"} items; list replies name element 0 after the list
and hold {"name", "value"} items again.  Unknown actions answer the error item
{"code": 7000, "message": "Unknown API"}.  Every call is logged in `posts`.
Given the chat server's web services (start(server, message_packs=...), as the
demo world does), the pack lists are the signed-in user's and "/packs/<id>.png"
serves the packs' icons; otherwise the fixed MESSAGE_PACKS answer.

Run as a program it starts a plain HTTP server with these routes, prints its
port and serves a line protocol on stdin/stdout:

  POSTS                 OK <n>: calls received so far
  POST <i>              OK <the i-th call as one line of JSON: method, action, fields>
  WAITPOSTS <ms> <n>    OK <n> once n calls arrived, else ERR
  DELAY <ms>            answer every later call after this many milliseconds
  REFUSED               OK <JSON list of what was refused since the last REFUSED>
  QUIT                  OK, then the server stops
"""

import html
import json
import struct
import sys
import threading
import time
import urllib.parse
import zlib

from httpserver import HttpServer, Response, answer_commands
from requestshapes import INT, UINT, Param, RefusalLog, Refused, check_any, const, \
    percent_decode, split_query

API_PATH = "/c/api.php"

# (id, native name, code)
LANGUAGES = (
    (1, "English", "en"), (3, "Deutsch", "de"), (4, "Español (España)", "es"),
    (6, "Français", "fr"), (10, "Polski", "pl"), (11, "简体中文", "zh-hans"),
    (12, "Русский", "ru"), (13, "Italiano", "it"), (14, "العربية", "ar"), (15, "فارسی", "fa"),
    (16, "Ελληνικά", "el"), (17, "Português", "pt"), (18, "हिंदी", "hi"), (19, "日本語", "ja"),
    (20, "Español (Latinoamericano)", "es-419"), (21, "Slovenský", "sk"), (22, "Čeština", "cs"),
    (24, "Dansk", "da"), (25, "Suomi", "fi"), (27, "Magyar", "hu"),
    (28, "Bahasa Indonesia", "id"), (29, "Melayu", "ms"), (30, "Nederlands", "nl"),
    (31, "Norsk", "no"), (32, "Svenska", "sv"), (33, "ไทย", "th"), (34, "Türkçe", "tr"),
    (35, "Tiếng Việt", "vi"), (36, "한국어", "ko"), (37, "Português (Brasileiro)", "pt-br"),
    (39, "Eesti", "et"), (41, "Қазақ", "kk"), (42, "Latviešu", "lv"), (43, "Lietuvių", "lt"),
    (44, "Українська", "uk"), (45, "Български", "bg"),
)

# (id, name, description)
CATEGORIES = (
    (8, "Business", "Work, trade and careers"),
    (10, "Education", "Schools, courses and learning"),
    (12, "Gaming", "Games and players"),
    (13, "Lifestyle", "Food, fashion and everyday life"),
    (14, "Music", "Bands, songs and concerts"),
    (15, "News and Politics", "What happens in the world"),
    (16, "Photography", "Pictures and cameras"),
    (17, "Social and People", "Meeting people"),
    (18, "Travel", "Places and journeys"),
    (19, "Sports", "Teams, matches and training"),
    (25, "Science and Tech", "Research, gadgets and code"),
    (26, "Entertainment", "Films, shows and fun"),
)

# Packs as the pack list sends them; the first is bought, the second not.
MESSAGE_PACKS = (
    {"message_pack_id": 301, "message_pack_type_id": 1, "name": "Greetings",
     "description": "Hello, goodbye and everything between",
     "icon_data": {"name": "icon_data", "value": {"url": "http://127.0.0.1/packs/301.png"}},
     "purchased": 1,
     "product_data": {"name": "product_data", "value": [
         {"name": "product", "value": {"product_id": 9301, "is_removed": 0, "is_hidden": 0}}]},
     "expiry_data": {"name": "expiry_data", "value": {"expired": 0, "auto_renew": 1,
                                                      "expire_time": 1893456000}}},
    {"message_pack_id": 302, "message_pack_type_id": 1, "name": "Birthdays",
     "description": "Cakes, candles and wishes",
     "icon_data": {"name": "icon_data", "value": {"url": "http://127.0.0.1/packs/302.png"}},
     "purchased": 0,
     "product_data": {"name": "product_data", "value": [
         {"name": "product", "value": {"product_id": 9302, "is_removed": 0, "is_hidden": 0}}]}},
)

# Entries by pack id.
MESSAGE_ENTRIES = {
    301: ((3011, "Wave", "<p>Hello there!</p>"), (3012, "Bye", "<p>See you soon.</p>")),
    302: ((3021, "Cake", "<p>Happy birthday!</p>"),),
}


# The store's products by product type (5 bots, 6 message packs), as the product list sends
# them; "imageUrl" is made on this server for each reply.  Every product is also a product
# of the chat server's "purchase" endpoint (webservices.py), at the same price.
STORE_PRODUCTS = {
    5: (
        {"productId": 51, "productType": 5, "name": "Quiz Master",
         "description": "Runs a trivia quiz in the group: questions every evening, scores "
                        "and a weekly winner.",
         "credits": 300, "days": 30, "productCode": "quizmaster",
         "children": [{"productId": 53, "credits": 750, "days": 90}],
         "isAdult": 0, "isHidden": 0, "isRemoved": 0},
        {"productId": 52, "productType": 5, "name": "Greeter",
         "description": "Welcomes every new member by name and shows the group's rules. "
                        "<b>Free</b> for premium groups & their owners.",
         "credits": 0, "days": 0, "isAdult": 0, "isHidden": 0, "isRemoved": 0},
        {"productId": 54, "productType": 5, "name": "Translator",
         "description": "Translates the group's messages into the members' languages.",
         "credits": 1200, "days": 365, "productCode": "translator"},
    ),
    6: (
        {"productId": 61, "productType": 6, "name": "Party Pack",
         "description": "Balloons, confetti and dancing cats for every celebration.",
         "credits": 120, "days": 365, "productCode": "partypack"},
        {"productId": 62, "productType": 6, "name": "Thank You Notes",
         "description": "Twelve hand-drawn cards that say thanks.",
         "credits": 80, "days": 0},
        {"productId": 63, "productType": 6, "name": "Seasons",
         "description": "Spring, summer, autumn and winter greetings.",
         "credits": 0, "days": 90},
        # Dearer than the demo user's credits.
        {"productId": 64, "productType": 6, "name": "Golden Collection",
         "description": "Every card we ever drew, in gold.",
         "credits": 9000, "days": 365, "productCode": "golden"},
    ),
}
# Icon colours by product id.
STORE_ICON_COLOURS = {51: (232, 140, 40), 52: (70, 160, 90), 54: (60, 110, 200),
                      61: (220, 70, 120), 62: (150, 100, 200), 63: (40, 170, 180),
                      64: (210, 170, 40)}
ICON_PATH = "/store/icons/"
SIGN_IN_PATH = "/c/autosigninredirect.php"
CREDITS_PATH = "/my-account/manage-quorvane-credits"
BUY_CREDITS_PATH = "/my-account/buy-credits"
SESSION_COOKIE = "qv_site"
# (credits, price text) of the packages the credits page sells.
CREDIT_PACKAGES = ((500, "4.99"), (1200, "9.99"), (3000, "19.99"))


def store_prices():
    """{product id: (name, credits, days, kind)} of every product on sale, children too."""
    out = {}
    for type_id, kind in ((5, "bot"), (6, "pack")):
        for product in STORE_PRODUCTS[type_id]:
            out[product["productId"]] = (product["name"], product["credits"], product["days"],
                                         kind)
            for child in product.get("children", ()):
                out[child["productId"]] = (product["name"], child["credits"], child["days"],
                                           kind)
    return out


def icon_png(product_id, side=52):
    """A square icon: a rounded tile of the product's colour with a light band."""
    r, g, b = STORE_ICON_COLOURS.get(product_id, (128, 128, 128))
    rows = []
    for y in range(side):
        row = bytearray()
        for x in range(side):
            if side // 3 <= y < side // 3 + side // 6:
                row += bytes((min(r + 90, 255), min(g + 90, 255), min(b + 90, 255)))
            else:
                row += bytes((r, g, b))
        rows.append(b"\0" + bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b""))


def product_list_reply(type_id, host):
    """The products of the type, with icon addresses on this server."""
    out = []
    for product in STORE_PRODUCTS.get(type_id, ()):
        product = dict(product)
        if product["productId"] in STORE_ICON_COLOURS:
            product["imageUrl"] = "http://%s%s%d.png" % (host, ICON_PATH, product["productId"])
        out.append(product)
    return out


def item(name, value):
    return {"name": name, "value": value}


def error_reply(code, message):
    return [item("error", {"code": code, "message": message})]


def language_reply():
    return [item("languages", [item("language", {"language_id": i, "name": n, "code": c})
                               for i, n, c in LANGUAGES])]


def category_reply():
    return [item("categories", [item("category", {"category_id": i, "name": n,
                                                  "description": d})
                                for i, n, d in CATEGORIES])]


def message_pack_reply():
    return [item("message_packs", [item("message_pack", pack) for pack in MESSAGE_PACKS])]


def message_entry_reply(pack_id):
    entries = MESSAGE_ENTRIES.get(pack_id, ())
    return [item("message_entries", [
        item("message_entry", {"message_pack_entry_id": e, "message_pack_id": pack_id,
                               "name": n, "content": c}) for e, n, c in entries])]


def page(title, body):
    """A page of the web site in its plain style."""
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title><style>"
            "body{font-family:sans-serif;margin:24px;color:#222}"
            "h1{font-size:22px;margin:0 0 12px}h2{font-size:16px;margin:22px 0 8px}"
            ".balance{font-size:15px}form{display:flex;align-items:center;gap:16px;"
            "padding:8px 0;border-bottom:1px solid #ddd;max-width:420px}"
            ".amount{flex:1;font-weight:bold}.price{color:#555}"
            # Buttons take the page's font, not the engine's default one.
            "button{font:inherit;font-size:14px;padding:5px 16px;border:1px solid #2a6fc9;"
            "border-radius:4px;background:#2a6fc9;color:#fff;cursor:pointer}"
            "button.secondary{background:#fff;color:#2a6fc9}"
            ".notice{padding:8px 12px;max-width:396px;border:1px solid #9c9;"
            "background:#eef8ee;color:#264d26}"
            ".actions{display:flex;gap:12px}.actions form{border:0;padding:0}"
            "</style></head><body><h1>%s</h1>%s</body></html>"
            % (html.escape(title), html.escape(title), body)).encode("utf-8")


def _fields(action, *rest):
    return [Param("action", const(action))] + list(rest)


# action -> (method, alternative shapes).  The message-pack lists are GETs whose query comes
# from a dictionary, in no fixed order; the store's product lists are posted in the order of
# each list.
WEB_API_SHAPES = {
    "quorvane.locale.listlanguages": ("POST", [_fields("quorvane.locale.listlanguages")]),
    "quorvane.group.category.list": ("POST", [_fields("quorvane.group.category.list")]),
    "quorvane.product.list": ("POST", [
        _fields("quorvane.product.list", Param("user_id", UINT),
                Param("product_type_id", const("5"))),
        _fields("quorvane.product.list", Param("product_type_id", const("6")),
                Param("user_id", UINT))]),
    "quorvane.message.pack.list": ("GET", [
        _fields("quorvane.message.pack.list", Param("user_id", UINT)),
        [Param("user_id", UINT), Param("action", const("quorvane.message.pack.list"))]]),
    "quorvane.message.pack.entry.list": ("GET", [
        _fields("quorvane.message.pack.entry.list", Param("message_pack_id", INT)),
        [Param("message_pack_id", INT),
         Param("action", const("quorvane.message.pack.entry.list"))]]),
}


def read_call(request):
    """(fields as (name, text) pairs, files) of a web-API call, read strictly: Refused when
    the service would read it differently from its action's shape.  An unknown action is
    read as it comes (the service answers it "Unknown API")."""
    if request.method not in ("GET", "POST"):
        raise Refused("method %s" % request.method)
    query = urllib.parse.urlsplit(request.target).query
    if request.method == "GET":
        pairs = split_query(query)
        fields = [(name, percent_decode(raw)) for name, raw in pairs]
        files = []
    else:
        if query:
            raise Refused("a POST with a query %r" % query)
        content_type = request.header("Content-Type", "")
        kind = content_type.split(";")[0].strip().lower()
        if kind == "multipart/form-data":
            found, files = parse_multipart(request.body,
                                           _parameters(content_type).get("boundary", ""))
            pairs = None
            fields = [(name, value.encode("utf-8")) for name, value in found]
        elif kind == "application/x-www-form-urlencoded":
            if _parameters(content_type).get("charset", "").lower() != "utf-8":
                raise Refused("Content-Type %r (want charset utf-8)" % content_type)
            pairs = split_query(request.body.decode("utf-8"))
            fields = [(name, percent_decode(raw)) for name, raw in pairs]
            files = []
        else:
            raise Refused("Content-Type %r" % content_type)
    try:
        texts = [(name, value.decode("utf-8")) for name, value in fields]
    except UnicodeDecodeError:
        raise Refused("a field that is not UTF-8")
    action = dict(texts).get("action", "")
    known = WEB_API_SHAPES.get(action)
    if known is None:
        return texts, files
    method, shapes = known
    if request.method != method:
        raise Refused("%s by %s (want %s)" % (action, request.method, method))
    if files:
        raise Refused("%s with files" % action)
    if pairs is None:  # multipart: the values stand as written
        pairs = [(name, urllib.parse.quote(value, safe="")) for name, value in texts]
    check_any(shapes, pairs)
    return texts, files


def _parameters(value):
    """The ;-separated parameters of a header value, names lower-cased."""
    out = {}
    for part in value.split(";")[1:]:
        name, _, raw = part.strip().partition("=")
        raw = raw.strip()
        if len(raw) >= 2 and raw[0] == raw[-1] == '"':
            raw = raw[1:-1]
        out[name.strip().lower()] = raw
    return out


def parse_multipart(body, boundary):
    """(fields, files) of a multipart/form-data body: fields as (name, text) pairs,
    files as (name, file name, content type, bytes)."""
    fields, files = [], []
    marker = b"--" + boundary.encode("latin-1")
    for part in body.split(marker)[1:]:
        if part.startswith(b"--"):
            break
        part = part[2:] if part.startswith(b"\r\n") else part
        part = part[:-2] if part.endswith(b"\r\n") else part
        head, _, content = part.partition(b"\r\n\r\n")
        headers = {}
        for line in head.decode("utf-8", "replace").split("\r\n"):
            name, colon, value = line.partition(":")
            if colon:
                headers[name.strip().lower()] = value.strip()
        disposition = _parameters(headers.get("content-disposition", ""))
        name = urllib.parse.unquote(disposition.get("name", ""))
        if "filename" in disposition:
            files.append((name, urllib.parse.unquote(disposition["filename"]),
                          headers.get("content-type", ""), content))
        else:
            fields.append((name, content.decode("utf-8", "replace")))
    return fields, files


def parse_form(request):
    """(fields, files) of a request: its form body for a POST, its query otherwise."""
    if request.method != "POST":
        query = urllib.parse.urlsplit(request.target).query
        return urllib.parse.parse_qsl(query, keep_blank_values=True), []
    content_type = request.header("Content-Type", "")
    kind = content_type.split(";")[0].strip().lower()
    if kind == "multipart/form-data":
        return parse_multipart(request.body, _parameters(content_type).get("boundary", ""))
    text = request.body.decode("utf-8", "replace")
    return urllib.parse.parse_qsl(text, keep_blank_values=True), []


class WebApi:
    """The web API's answers and the log of calls."""

    def __init__(self, message_packs=None):
        self.posts = []
        self.delay = 0.0
        self.lock = threading.Condition()
        self.message_packs = message_packs
        # What the API refused or did not know (the demo shares the chat server's log).
        self.refusals = RefusalLog("web API")
        # The credits of the web site's users: an object with balance(user name) -> int or
        # None and add_credits(user name, amount); none shows no balance.
        self.credits = None
        # user name -> credits just bought, told once by the next credits page.
        self.credits_added = {}

    def routes(self):
        routes = {API_PATH: self.handle, ICON_PATH: self.icon, SIGN_IN_PATH: self.sign_in,
                  CREDITS_PATH: self.credits_page, BUY_CREDITS_PATH: self.buy_credits}
        if self.message_packs is not None:
            routes["/packs/"] = self.pack_icon
        return routes

    # The store's icons and web pages

    def icon(self, request):
        name = request.path[len(ICON_PATH):]
        try:
            product_id = int(name[:-4]) if name.endswith(".png") else -1
        except ValueError:
            product_id = -1
        if product_id not in STORE_ICON_COLOURS:
            return Response(404, b"no such icon", [("Content-Type", "text/plain")])
        return Response(200, icon_png(product_id), [("Content-Type", "image/png")])

    def sign_in(self, request):
        """Signs the user in with a session cookie and goes on to the target on this site."""
        email = request.query.get("email", [""])[0]
        digest = request.query.get("md5", [""])[0]
        target = request.query.get("redirect", ["/"])[0]
        if not target.startswith("/") or target.startswith("//"):
            target = "/"
        if not email or len(digest) != 32:
            return Response(403, page("Sign in", "<p>The sign-in link is not valid.</p>"),
                            [("Content-Type", "text/html; charset=utf-8")])
        cookie = "%s=%s; Path=/; HttpOnly" % (SESSION_COOKIE, urllib.parse.quote(email))
        return Response(302, b"", [("Location", target), ("Set-Cookie", cookie)])

    def _signed_in(self, request):
        for part in request.header("Cookie", "").split(";"):
            name, _, value = part.strip().partition("=")
            if name == SESSION_COOKIE and value:
                return urllib.parse.unquote(value)
        return None

    def _html(self, title, body):
        return Response(200, page(title, body),
                        [("Content-Type", "text/html; charset=utf-8"),
                         ("Cache-Control", "no-store")])

    def credits_page(self, request):
        user = self._signed_in(request)
        if user is None:
            body = "<p>Please sign in to manage your credits.</p>"
        else:
            balance = self.credits.balance(user) if self.credits is not None else None
            with self.lock:
                added = self.credits_added.pop(user, None)
            rows = "".join(
                '<form method="post" action="%s"><input type="hidden" name="amount" value="%d">'
                '<span class="amount">%d credits</span><span class="price">$%s</span>'
                '<button type="submit">Buy</button></form>' % (BUY_CREDITS_PATH, amount, amount,
                                                              price)
                for amount, price in CREDIT_PACKAGES)
            body = ('<p class="who">Signed in as %s</p>' % html.escape(user)
                    + ('<p class="notice">%d credits were added to your balance.</p>' % added
                       if added is not None else "")
                    + ('<p class="balance">Your balance: <b>%d</b> Quorvane Credits</p>' % balance
                       if balance is not None else "")
                    + "<h2>Buy credits</h2>" + rows)
        return self._html("Quorvane Credits", body)

    def buy_credits(self, request):
        """A package's Buy asks first; only its Confirm (a post with "confirm") charges, and
        the credits page then says what was added.  Anything else goes back to that page."""
        user = self._signed_in(request)
        fields = dict(parse_form(request)[0])
        prices = dict(CREDIT_PACKAGES)
        try:
            amount = int(fields.get("amount", ""))
        except ValueError:
            amount = None
        back = Response(303, b"", [("Location", CREDITS_PATH)])
        if user is None or self.credits is None or amount not in prices:
            return back
        if "confirm" not in fields:
            question = "Buy %d credits for $%s?" % (amount, prices[amount])
            body = ('<p class="question">%s</p><div class="actions">'
                    '<form method="post" action="%s"><input type="hidden" name="amount" '
                    'value="%d"><input type="hidden" name="confirm" value="1">'
                    '<button type="submit">Confirm</button></form>'
                    '<form method="get" action="%s">'
                    '<button type="submit" class="secondary">Cancel</button></form></div>'
                    % (html.escape(question), BUY_CREDITS_PATH, amount, CREDITS_PATH))
            return self._html("Confirm Your Purchase", body)
        if request.method != "POST":
            return back
        self.credits.add_credits(user, amount)
        with self.lock:
            self.credits_added[user] = amount
        return back

    def pack_icon(self, request):
        name = urllib.parse.urlsplit(request.target).path.rsplit("/", 1)[-1]
        stem, _, extension = name.partition(".")
        png = self.message_packs.pack_icon_png(int(stem)) \
            if stem.isdigit() and extension == "png" else None
        if png is None:
            return Response(404, b"no such icon", [("Content-Type", "text/plain")])
        return Response(200, png, [("Content-Type", "image/png")])

    def wait_for_posts(self, count, timeout=5.0):
        with self.lock:
            if not self.lock.wait_for(lambda: len(self.posts) >= count, timeout):
                raise TimeoutError("the web API saw %d calls" % len(self.posts))
            return list(self.posts)

    def handle(self, request):
        try:
            fields, files = read_call(request)
        except (Refused, ValueError) as e:
            self.refusals.add("%s %s" % (request.method, request.target), e)
            return Response(400, str(e).encode("utf-8", "replace"),
                            [("Content-Type", "text/plain; charset=utf-8")])
        values = dict(fields)
        action = values.get("action", "")
        if action not in WEB_API_SHAPES:
            self.refusals.add("%s %s" % (request.method, request.target),
                              "unknown action %r" % action)
        with self.lock:
            self.posts.append({"method": request.method, "action": action,
                               "fields": [list(f) for f in fields],
                               "files": [[n, fn, ct, len(data)] for n, fn, ct, data in files]})
            self.lock.notify_all()
            delay = self.delay
        if delay:
            time.sleep(delay)
        reply = self.answer(action, values, request)
        return Response(200, json.dumps(reply, ensure_ascii=False).encode("utf-8"),
                        [("Content-Type", "application/json; charset=utf-8")])

    def answer(self, action, values, request=None):
        host = request.header("Host", "127.0.0.1") if request is not None else "127.0.0.1"
        if action == "quorvane.locale.listlanguages":
            return language_reply()
        if action == "quorvane.group.category.list":
            return category_reply()
        if self.message_packs is not None and action.startswith("quorvane.message.pack."):
            return self.answer_packs(action, values, request)
        if action == "quorvane.message.pack.list":
            return message_pack_reply()
        if action == "quorvane.product.list":
            if not values.get("user_id", "").isdigit():
                return error_reply(8000, "API Error")
            try:
                type_id = int(values.get("product_type_id", ""))
            except ValueError:
                return error_reply(8000, "API Error")
            return product_list_reply(type_id, host)
        if action == "quorvane.message.pack.entry.list":
            try:
                return message_entry_reply(int(values.get("message_pack_id", "")))
            except ValueError:
                return error_reply(8000, "API Error")
        return error_reply(7000, "Unknown API")


    def answer_packs(self, action, values, request):
        packs = self.message_packs
        try:
            if action == "quorvane.message.pack.list":
                host = request.header("Host", "127.0.0.1") if request is not None else "127.0.0.1"
                return packs.pack_list_reply(int(values.get("user_id", "")), "http://" + host)
            if action == "quorvane.message.pack.entry.list":
                return packs.entry_list_reply(int(values.get("message_pack_id", "")))
        except ValueError:
            return error_reply(8000, "API Error")
        return error_reply(7000, "Unknown API")


def start(server, message_packs=None):
    """Adds the web API to a started (or not yet started) HttpServer; returns it.
    message_packs: the chat server's web services, whose packs the lists show."""
    api = WebApi(message_packs)
    server.add_routes(api.routes())
    return api


class WebApiControl:
    def __init__(self, api):
        self.api = api

    def handle(self, line):
        """(reply line, stop flag) for one command line."""
        parts = line.split(" ")
        command, args = parts[0].upper(), parts[1:]
        try:
            if command == "QUIT":
                return "OK", True
            if command == "POSTS":
                with self.api.lock:
                    return "OK %d" % len(self.api.posts), False
            if command == "POST":
                with self.api.lock:
                    post = self.api.posts[int(args[0])]
                return "OK " + json.dumps(post, ensure_ascii=True), False
            if command == "WAITPOSTS":
                posts = self.api.wait_for_posts(int(args[1]), int(args[0]) / 1000.0)
                return "OK %d" % len(posts), False
            if command == "REFUSED":
                return "OK " + json.dumps(self.api.refusals.take()), False
            if command == "DELAY":
                with self.api.lock:
                    self.api.delay = int(args[0]) / 1000.0
                return "OK", False
        except (IndexError, ValueError, TimeoutError) as e:
            return "ERR %s" % e, False
        return "ERR unknown command %s" % command, False


def main(argv):
    with HttpServer(extras=False) as server:
        control = WebApiControl(start(server))
        print(server.port, flush=True)
        answer_commands(control)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
