"""A demo world on the test chat server, for trying the client by hand.

    python3 tests/server/demo.py [--user demo] [--password demo1234]

prints the chat port on its first line and the port of its web API (an HTTP
server, webapi.py, which also stands in for the social network's sign-in,
facebook.py, and serves static map pictures and map tiles, maps.py) on its second, and serves until stdin closes (or the
process is stopped); lines written to stdin are the test server's control
commands, answered on stdout.  The world: the user's account, a dozen contacts in
different presence states, two groups with members, public groups in English
and German that group searches find by language and category (the first-run
page's suggestions; a dozen gaming groups, so that discovery pages on), a few messages stored while the user was away, a pending friend
request, and "Echo", a scripted contact who answers every message it gets (a rich message,
such as a sent message-pack entry, with the same card).  The
web API answers group creation, subscriptions (the user holds one to "Hikers"),
prices, purchases with the user's credits, message packs and group statistics;
the group info of "Hikers" has a long description, premium and a place (its
group page's details and map).
The store sells premium groups ("Book Club" is premium already), bots and
message packs with their icons; the user's balance follows each purchase, and
the credits page (through the web site's automatic sign-in) buys more; a pack bought is
the recipient's own.  The server pings an idle client every CLIENT_PING_INTERVAL seconds
(control command PINGEVERY).
"Sign in with Facebook" signs in the fake social network's user, Casey Demo, who is new to
the service the first time.  The control command "RICH <from> <to> -" sends
a rich message, a birthday card with a form and a script (richmessages.py).
"""

import sys
import threading

import facebook
import maps
import webapi
from chatserver import ChatServer
from datamap import encode
from httpserver import HttpServer
from richmessages import CONTENT_TYPE as RICH_TYPE
from service import CLIENT_PING_INTERVAL

# (name, nickname, presence, status text, device type)
CONTACTS = (
    ("echo", "Echo", 1, "I answer every message", 1),
    ("alice", "Alice Moreau", 1, "Walking the dog", 3),
    ("bruno", "Bruno", 2, "Back in ten minutes", 2),
    ("chen", "Chen Wei", 5, "In a meeting", 4),
    ("dana", "Dana", 1, "", 7),
    ("emil", "Emil Novak", 9, "", 2),
    ("farah", "Farah", 0, "See you tomorrow", 5),
    ("gus", "Gus", 0, "", 2),
    ("hana", "Hana Sato", 1, "Reading <b>books</b> & tea", 6),
    ("ivo", "Ivo", 2, "", 3),
    ("jun", "Jun", 0, "", 2),
    ("kira", "Kira Lind", 1, "Available", 4),
)

# (id, name, owner, description, members)
GROUPS = (
    (7001, "Hikers", "alice", "Weekend walks and trails",
     ("demo", "bruno", "chen", "hana", "echo")),
    (7002, "Book Club", "demo", "One book a month", ("alice", "kira", "ivo", "echo")),
)

ENGLISH, GERMAN = 1, 3
# The group attribute that carries a group's premium level.
PREMIUM_ATTRIBUTE = 11

# What the web service adds about the hikers' group: a long description, premium, its place.
HIKERS_DETAILS = {"long_description": "Easy and hard trails every weekend; "
                                      "bring water & good shoes.",
                  "premium": 1, "lat": 47.2692, "lon": 11.4041}

# A group the user can join by name from the Join Group window, with a password:
# (id, name, owner, description, password, members)
PASSWORD_GROUP = (7005, "secret garden", "kira", "Quiet talk among friends", "rose42",
                  ("kira", "hana"))

# Groups the user is not in, found by the group searches in their language:
# (id, name, owner, description, language, members)
PUBLIC_GROUPS = (
    (7101, "Photography Corner", "kira", "Share your shots and get friendly critique",
     ENGLISH, ("alice", "dana", "hana")),
    (7102, "Indie Game Makers", "jun", "Devlogs, playtests and pixel art",
     ENGLISH, ("bruno", "ivo")),
    (7103, "Night Owls Café", "emil", "For everyone still awake after midnight",
     ENGLISH, ("chen", "farah", "gus", "kira")),
    (7104, "Football Weekend", "gus", "Match talk every Saturday and Sunday",
     ENGLISH, ("bruno", "dana")),
    (7201, "Wandern in den Alpen", "emil", "Touren, Hütten und Wetterberichte",
     GERMAN, ("alice", "farah")),
    (7202, "Berliner Kochtreff", "farah", "Rezepte und Restaurant-Tipps aus Berlin",
     GERMAN, ("chen",)),
    (7203, "Deutsch lernen", "hana", "Fragen zur Grammatik? Hier wird geholfen.",
     GERMAN, ("ivo", "jun", "kira")),
    (7204, "Brettspielabend", "ivo", "Wer spielt heute Abend mit?", GERMAN, ("bruno",)),
    # More gaming groups than one page of discovery holds; one with a name and description
    # that must show as text.
    (7301, "Retro Console Club", "jun", "Cartridges, consoles and blowing on contacts",
     ENGLISH, ("bruno", "ivo", "gus")),
    (7302, "Speedrunners", "ivo", "Frame-perfect tricks and personal bests", ENGLISH, ("jun",)),
    (7303, "Tabletop Tuesday", "bruno", "Board games, card games and dice", ENGLISH,
     ("alice", "chen", "dana", "emil", "farah")),
    (7304, "Puzzle Hunters", "dana", "Riddles, escape rooms and crosswords", ENGLISH,
     ("hana",)),
    (7305, "Strategy Generals", "emil", "Turn by turn, empire by empire", ENGLISH,
     ("gus", "kira")),
    (7306, "Cozy Farm Games", "farah", "Crops, cottages and quiet evenings", ENGLISH, ()),
    (7307, "Chess After Dark", "gus", "Blitz games and endgame studies", ENGLISH,
     ("alice", "ivo")),
    (7308, "Racing Sim League", "kira", "Wheels, pedals and weekly races", ENGLISH, ("bruno",)),
    (7309, "Co-op Crew", "alice", "Looking for players to team up with", ENGLISH,
     ("chen", "jun", "dana")),
    (7310, "<b>x</b> Pixel & Co", "hana", "<script>alert(1)</script> &amp; friends",
     ENGLISH, ("emil",)),
    (7311, "Arcade Legends", "chen", "High scores and coin-op history", ENGLISH,
     ("farah", "gus")),
)

GAMING = 12

# The categories of the public groups (ids of the web API's category list).
GROUP_CATEGORIES = {
    7101: [16], 7102: [GAMING], 7103: [17], 7104: [19],
    7201: [18], 7202: [13], 7203: [10], 7204: [GAMING],
}
GROUP_CATEGORIES.update({group[0]: [GAMING] for group in PUBLIC_GROUPS if group[0] > 7300})

# (sender, content type, body): messages kept while the user was away, one of each kind
# that a chat shows; the picture is made by picture_png below.
STORED = (
    ("alice", "text/plain", "Are we still on for Saturday? The trail map: www.example.com/trail :)"),
    ("alice", "image/png", None),
    ("bruno", "text/plain", "I sent you the photos."),
    ("alice", "text/plain", "Call me when you are back."),
)

# (member, hours ago, text): what Book Club said before the user came, in its history.
BOOK_CLUB_HISTORY = (
    ("alice", 50, "This month's book is \"The Left Hand of Darkness\". Who has a copy?"),
    ("kira", 49, "I do! Library copy, due back in three weeks."),
    ("ivo", 26, "Halfway through. The chapter on the ice crossing <3"),
    ("demo", 25, "Same here. Shall we meet on the 28th to talk about it?"),
    ("alice", 3, "The 28th works for me. Tea & biscuits at mine?"),
)

REQUEST = ("lena", "Lena Ortiz", "Hi! We met at the book fair, add me?")

# The demo user's extended profile, the sub-profile "ext" of the profile data: names, date of
# birth, gender, relationship, what the user looks for, about text, web sites, tags, language
# (1 English) and home town.
PROFILE = {
    "name1": "Robin", "name3": "Hale",
    "dob_d": 14, "dob_m": 6, "dob_y": 1990, "dob_flags": 0,
    "utc_offset": "60", "optout": 0,
    "sex": 2, "relstatus": 1, "after": 9,
    "about": "Trying out Quorvane from Edinburgh. Long walks, board games and a good book.",
    "urls": {"0": "robinhale.example", "1": "photos.example/robin"},
    "tags": {"0": "hiking", "1": "books", "2": "board games"},
    "lang": 1, "home": "Edinburgh",
}

# A contact with a full extended profile and a shared place, for the contact details window.
CONTACT_PROFILE = ("alice", {
    "name1": "Alice", "name2": "Jeanne", "name3": "Moreau",
    "dob_d": 3, "dob_m": 2, "dob_y": 1992, "dob_flags": 0,
    "utc_offset": "60", "sex": 2, "relstatus": 2, "after": 5,
    "about": "Dog walker, map collector and weekend hiker.",
    "lang": 1, "home": "Lyon",
})
CONTACT_PLACE = ("alice", {"lat": "45.7640", "lon": "4.8357", "accuracy": "25",
                           "name": "Lyon", "area": "Auvergne-Rhone-Alpes, France"})

# What the user has to spend in the store.
CREDITS = 5000

# New accounts made from the client's registration page answer this captcha.
CAPTCHA = "B7KQ"

# 5 x 7 glyphs of the captcha's characters.
GLYPHS = {
    "B": ("11110", "10001", "10001", "11110", "10001", "10001", "11110"),
    "7": ("11111", "00001", "00010", "00100", "01000", "01000", "01000"),
    "K": ("10001", "10010", "10100", "11000", "10100", "10010", "10001"),
    "Q": ("01110", "10001", "10001", "10001", "10101", "10010", "01101"),
}


def png(width, height, colour):
    """A PNG of width x height pixels; colour(x, y) gives each pixel's (r, g, b)."""
    import struct
    import zlib

    rows = b"".join(b"\0" + b"".join(bytes(colour(x, y)) for x in range(width))
                    for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def captcha_png(text, scale=6):
    """The text in the glyphs above, dark on a light, striped ground."""
    def colour(x, y):
        gy = y // scale - 1
        gx, cell = divmod(x // scale - 1, 6)
        glyph = GLYPHS.get(text[gx]) if 0 <= gx < len(text) else None
        if glyph is not None and 0 <= gy < 7 and cell < 5 and glyph[gy][cell] == "1":
            return (40, 52, 90)
        shade = 236 if (x + y) // 7 % 2 else 222
        return (shade, shade, 228)

    return png((len(text) * 6 + 1) * scale, 9 * scale, colour)


def picture_png(width=320, height=200):
    """A hillside under an evening sky: the picture in the stored messages."""
    import math

    def colour(x, y):
        hill = height * 0.62 + math.sin(x / 37.0) * 14 + math.sin(x / 11.0) * 3
        if y > hill:
            return (60 + (y - int(hill)) // 3, 120 - (y - int(hill)) // 4, 70)
        sun = (x - width * 0.72) ** 2 + (y - height * 0.35) ** 2 < 22 ** 2
        if sun:
            return (255, 214, 120)
        t = y / hill
        return (int(90 + 140 * t), int(130 + 60 * t), int(200 - 40 * t))

    return png(width, height, colour)


def avatar_png(side=128):
    """The demo user's own picture: a smiling face on a teal ground."""
    import math

    c = side / 2.0

    def colour(x, y):
        dx, dy = x + 0.5 - c, y + 0.5 - c
        r = math.hypot(dx, dy)
        face = side * 0.36
        if r > face:
            t = y / side
            return (int(40 + 40 * t), int(150 + 30 * t), int(160 + 20 * t))
        if r > face - side * 0.03:
            return (196, 120, 40)
        for ex in (-0.13, 0.13):
            if math.hypot(dx - ex * side, dy + 0.08 * side) < side * 0.045:
                return (60, 40, 30)
        smile = math.hypot(dx, dy + 0.02 * side)
        if dy > 0.05 * side and abs(smile - side * 0.2) < side * 0.025:
            return (150, 60, 40)
        shade = int(20 * (dx + dy) / side)
        return (255 - max(shade, 0), 208 - shade, 92)

    return png(side, side, colour)


def build(server, user="demo", password="demo1234"):
    """Fills the server's service with the demo world; returns the echo bot."""
    svc = server.service
    # An idle client hears the server's ping in time, as from a real server.
    svc.set_ping_every(CLIENT_PING_INTERVAL)
    me = svc.add_account(user, password, 2000, "Demo User", presence=0,
                         status_text="Trying out the client", icon_id=1)
    server.avatars.set_image(2000, avatar_png())
    me.user_data.set("ext", encode(PROFILE))
    for index, (name, nick, presence, status, device) in enumerate(CONTACTS):
        svc.add_account(name, name + "-pw", 2001 + index, nick, presence=presence,
                        status_text=status, device_type=device)
        svc.add_contact(user, name)
        svc.add_contact(name, user)
    name, ext = CONTACT_PROFILE
    svc.account(name).user_data.set("ext", encode(ext))
    name, place = CONTACT_PLACE
    svc.account(name).user_data.set("loc", encode(place))
    svc.add_account(REQUEST[0], REQUEST[0] + "-pw", 2100, REQUEST[1], presence=1)
    for group_id, name, owner, desc, members in GROUPS:
        owner = user if owner == "demo" else owner
        svc.add_group(group_id, name, owner, desc,
                      members=[user if m == "demo" else m for m in members], language=ENGLISH)
    for group_id, name, owner, desc, language, members in PUBLIC_GROUPS:
        svc.add_group(group_id, name, owner, desc, members=members,
                      language=language).categories = GROUP_CATEGORIES.get(group_id, [])
    group_id, name, owner, desc, password, members = PASSWORD_GROUP
    svc.add_group(group_id, name, owner, desc, members=members).password = password
    for sender, content_type, text in STORED:
        body = picture_png() if text is None else text.encode("utf-8")
        svc.say(sender, user, body, content_type)
    now = int(svc.clock())
    for sender, hours, text in BOOK_CLUB_HISTORY:
        server.history.add(user if sender == "demo" else sender, 7002, text,
                           stamp=(now - hours * 3600, 0), group=True)
    server.client_commands.ask(REQUEST[0], user, REQUEST[2])
    server.web_requests.captcha_answer = CAPTCHA
    server.web_requests.captcha_image = captcha_png(CAPTCHA)
    # The store and the group pages: credits to spend, and a running subscription to the
    # hikers' group.
    server.web_services.set_credits(user, CREDITS)
    server.web_services.subscribe(user, 7001, 1)
    # The hikers' group page: its details and where the group meets.
    server.provider_queries.group_fields[7001] = dict(HIKERS_DETAILS)
    # A premium group, which free bots may join.
    svc.group(7002).attributes.append((PREMIUM_ATTRIBUTE, b"1"))
    return EchoBot(svc, "echo")


def kind_in_words(content_type):
    """What a message of the content type is, as a person would say it."""
    kind = content_type.decode("ascii", "replace").lower()
    if kind == "text/loc_link":
        return "location"
    if kind.startswith("image/") or kind == "text/image_link":
        return "picture"
    if kind.startswith("audio/"):
        return "voice message"
    if kind.startswith("video/"):
        return "video"
    return "message"


class EchoBot:
    """Answers each message sent to its account with one of its own."""

    def __init__(self, svc, name):
        self.svc = svc
        self.account = svc.account(name)
        self._seen = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, name="echo-bot", daemon=True)

    def start(self):
        self._thread.start()
        return self

    def stop(self):
        self._stop.set()
        with self.svc._cond:
            self.svc._cond.notify_all()
        self._thread.join(2)

    def answer(self, msg):
        """The reply to one message, (body, content type), or None when it needs none."""
        if msg.group or msg.target != self.account.id or not msg.complete:
            return None
        if msg.content_type == b"text/plain":
            text = msg.body.decode("utf-8", "replace")
            return ("You said: " + text).encode("utf-8"), "text/plain"
        if msg.content_type == RICH_TYPE.encode():
            # A card is echoed as the card it is: the sender sees a rich message arrive.
            return msg.body, RICH_TYPE
        return ("Thanks for the %s." % kind_in_words(msg.content_type)).encode(), "text/plain"

    def poll(self):
        """Answers the messages that arrived since the last poll."""
        with self.svc.lock:
            fresh = self.svc.messages[self._seen:]
            self._seen = len(self.svc.messages)
        for msg in fresh:
            reply = self.answer(msg)
            if reply is not None:
                self.svc.say(self.account.id, msg.source, reply[0], reply[1])

    def _run(self):
        while not self._stop.is_set():
            with self.svc._cond:
                if len(self.svc.messages) == self._seen:
                    self.svc._cond.wait(0.5)
            self.poll()


def start_facebook(server, web):
    """The fake social network on the web API's server.  The captcha that
    new accounts answer is waived for the registration that follows a Facebook sign-in
    (the one after the social network handed out a token), and the account it makes is
    named after the Facebook user whose token is its password."""
    requests = server.web_requests

    def waive(user_id):
        with requests._lock:
            requests.captcha_waivers = 1

    fake = facebook.FakeFacebook().install(web)
    fake.on_issued = waive
    requests.facebook_names = fake.name_of
    return fake


def main(argv):
    import argparse

    parser = argparse.ArgumentParser(description="Test chat server with a demo world")
    parser.add_argument("--user", default="demo")
    parser.add_argument("--password", default="demo1234")
    args = parser.parse_args(argv)
    from control import Controller

    with ChatServer() as server, HttpServer(extras=False) as web:
        bot = build(server, args.user, args.password).start()
        api = webapi.start(web, message_packs=server.web_services)
        api.credits = server.web_services
        api.refusals = server.refusals  # told by the control channel's REFUSED too
        start_facebook(server, web)
        maps.MapPictures().install(web)
        # Tests drive the world through the control channel, one command a line; a person
        # running the client by hand never writes to it.
        controller = Controller(server)
        print(server.port, flush=True)
        print(web.port, flush=True)
        try:
            for line in sys.stdin:
                reply, stop = controller.handle(line.rstrip("\r\n"))
                print(reply, flush=True)
                if stop:
                    break
        except KeyboardInterrupt:
            pass
        controller.close()
        bot.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
