"""The service's web API ("/c/api.php") on the loopback HTTP test server.

Every call is a form post whose field "action" names the method (a GET with the
fields in its query works too: the message-pack lists are fetched that way).
Bodies are read as the client's form requests write them:
application/x-www-form-urlencoded or multipart/form-data.  Replies are a JSON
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
  QUIT                  OK, then the server stops
"""

import json
import sys
import threading
import time
import urllib.parse

from httpserver import HttpServer, Response, answer_commands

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

    def routes(self):
        routes = {API_PATH: self.handle}
        if self.message_packs is not None:
            routes["/packs/"] = self.pack_icon
        return routes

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
        fields, files = parse_form(request)
        values = dict(fields)
        action = values.get("action", "")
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
        if action == "quorvane.locale.listlanguages":
            return language_reply()
        if action == "quorvane.group.category.list":
            return category_reply()
        if self.message_packs is not None and action.startswith("quorvane.message.pack."):
            return self.answer_packs(action, values, request)
        if action == "quorvane.message.pack.list":
            return message_pack_reply()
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
