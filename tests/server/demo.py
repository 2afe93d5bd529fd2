"""A demo world on the test chat server, for trying the client by hand.

    python3 tests/server/demo.py [--user demo] [--password demo1234]

prints the port on its first line and serves until stdin closes (or the
process is stopped).  The world: the user's account, a dozen contacts in
different presence states, two groups with members, a few messages stored
while the user was away, a pending friend request, and "Echo", a scripted
contact who answers every message it gets.
"""

import sys
import threading

from chatserver import ChatServer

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

STORED = (
    ("alice", "Are we still on for Saturday?"),
    ("bruno", "I sent you the photos."),
    ("alice", "Call me when you are back."),
)

REQUEST = ("lena", "Lena Ortiz", "Hi! We met at the book fair, add me?")


def build(server, user="demo", password="demo1234"):
    """Fills the server's service with the demo world; returns the echo bot."""
    svc = server.service
    svc.add_account(user, password, 2000, "Demo User", presence=0,
                    status_text="Trying out the client")
    for index, (name, nick, presence, status, device) in enumerate(CONTACTS):
        svc.add_account(name, name + "-pw", 2001 + index, nick, presence=presence,
                        status_text=status, device_type=device)
        svc.add_contact(user, name)
        svc.add_contact(name, user)
    svc.add_account(REQUEST[0], REQUEST[0] + "-pw", 2100, REQUEST[1], presence=1)
    for group_id, name, owner, desc, members in GROUPS:
        owner = user if owner == "demo" else owner
        svc.add_group(group_id, name, owner, desc,
                      members=[user if m == "demo" else m for m in members])
    for sender, text in STORED:
        svc.say(sender, user, text.encode("utf-8"))
    server.client_commands.ask(REQUEST[0], user, REQUEST[2])
    return EchoBot(svc, "echo")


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
        """The reply to one message, or None when it needs none."""
        if msg.group or msg.target != self.account.id or not msg.complete:
            return None
        if msg.content_type == b"text/plain":
            text = msg.body.decode("utf-8", "replace")
            return ("You said: " + text).encode("utf-8")
        return ("Thanks for the %s." % msg.content_type.decode("ascii", "replace")).encode()

    def poll(self):
        """Answers the messages that arrived since the last poll."""
        with self.svc.lock:
            fresh = self.svc.messages[self._seen:]
            self._seen = len(self.svc.messages)
        for msg in fresh:
            reply = self.answer(msg)
            if reply is not None:
                self.svc.say(self.account.id, msg.source, reply)

    def _run(self):
        while not self._stop.is_set():
            with self.svc._cond:
                if len(self.svc.messages) == self._seen:
                    self.svc._cond.wait(0.5)
            self.poll()


def main(argv):
    import argparse

    parser = argparse.ArgumentParser(description="Test chat server with a demo world")
    parser.add_argument("--user", default="demo")
    parser.add_argument("--password", default="demo1234")
    args = parser.parse_args(argv)
    with ChatServer() as server:
        bot = build(server, args.user, args.password).start()
        print(server.port, flush=True)
        try:
            for _ in sys.stdin:
                pass
        except KeyboardInterrupt:
            pass
        bot.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
