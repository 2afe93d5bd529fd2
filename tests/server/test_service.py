"""The chat service: login answers, profiles, messages, pings and resume.

The client side here derives its answers on its own, step by step as the
client does, and checks the server's bytes literally, so that a slip in the
service's helpers is not mirrored by the test."""

import hashlib
import socket
import struct
import time
import unittest

from auth import SalsaLogin
from chatserver import ChatServer
from control import Controller
from datamap import DataMap, DataMapError, encode, parse_entries
from framing import Reassembler, StreamReader, inflate
from packet import Packet
from salsa20 import Salsa20

TIMEOUT = 5.0
NOW = 1700000000.25  # the service's fixed clock in these tests


def entry(key, value):
    """One DataMap entry, written out by hand."""
    return key + b"\0" + struct.pack(">H", len(value)) + value


class Client:
    """A chat client for the tests: counts what it receives as "PS" (every
    chunk) and joins the chunks of non-message packets."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
        self.reader = StreamReader()
        self.joiner = Reassembler()
        self.pending = []
        self.ps = 0
        self.raw = []  # raw text of every chunk received

    def send(self, command, headers=None, body=b""):
        self.sock.sendall(Packet(command, headers, body).serialise())

    def read(self):
        while not self.pending:
            data = self.sock.recv(65536)
            if not data:
                raise ConnectionError("closed")
            for packet, raw in self.reader.feed(data):
                self.ps += 1
                self.raw.append(raw)
                whole = self.joiner.add(packet, raw)
                if whole is not None:
                    self.pending.append(whole)
        return self.pending.pop(0)

    def expect(self, command):
        packet = self.read()
        if packet.command != command.encode():
            raise AssertionError("expected %s, got %r" % (command, packet))
        return packet

    def closed(self):
        try:
            while True:
                self.read()
        except ConnectionError:
            return True
        except socket.timeout:
            return False

    def close(self):
        self.sock.close()

    # Login, as the client derives it

    def logon(self, name, sub_id=None):
        headers = {"Protocol-Version": "2.0", "App-Type": "linux", "Name": name,
                   "Operator": "OSX_CLIENT", "Capabilities": 786437}
        if sub_id is not None:
            headers["Sub-Id"] = sub_id
        self.send("LOGON", headers)
        return self.read()

    def answer_salsa(self, challenge_auth, password, nonce=bytes(range(16, 32))):
        challenge, iv = challenge_auth.body[:16], challenge_auth.body[16:24]
        p = bytes.fromhex(hashlib.md5(password.encode()).hexdigest())
        cipher = Salsa20(hashlib.md5(p + challenge).digest(), iv)
        body = cipher.encrypt(challenge + nonce)
        cipher.key_setup(hashlib.md5(p + nonce).digest())
        self.cipher = cipher
        self.send("AUTH", {"Encryption-Type": 1, "Online-Status": 1}, body)

    def login(self, name, password):
        """A Salsa20 login; returns the first profile."""
        self.answer_salsa(self.logon(name), password)
        return self.expect("SUB PROFILE")

    def reconnect_key(self, profile):
        iv_len, key_len = profile.get_int("iv"), profile.get_int("rk")
        if not iv_len:
            return profile.get("rk").decode()
        self.cipher.iv_setup(profile.body[:iv_len])
        return self.cipher.decrypt(profile.body[-key_len:]).decode()

    def resume(self, name, sub_id, key):
        """The resume exchange; the offer does not count in "PS"."""
        offer = self.logon(name, sub_id)
        if offer.has("encryption-type"):
            return offer
        self.ps -= 1
        digest = hashlib.md5(key.encode() + offer.body).digest()
        self.send("AUTH", {"PS": self.ps}, digest)
        return offer


def until(predicate):
    """Waits for a change that a reader thread makes after the last packet."""
    deadline = time.monotonic() + TIMEOUT
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("condition not met in time")
        time.sleep(0.005)


def profile_map(profile):
    iv_len = profile.get_int("iv")
    key_len = profile.get_int("rk") if iv_len else 0
    return DataMap.parse(profile.body[iv_len:len(profile.body) - key_len])


class ServiceCase(unittest.TestCase):
    def setUp(self):
        self.server = ChatServer(seed=3).start()
        self.addCleanup(self.server.stop)
        self.svc = self.server.service
        self.svc.clock = lambda: NOW
        self.alice = self.svc.add_account("alice", "secret", 2001, "Alice")
        self.bob = self.svc.add_account("bob", "hunter2", 2002, "Bob", presence=1)

    def client(self):
        c = Client(self.server.port)
        self.addCleanup(c.close)
        return c

    def online(self, name, password):
        c = self.client()
        c.login(name, password)
        return c


class DataMapTest(unittest.TestCase):
    def test_writes_entries_in_case_insensitive_order(self):
        self.assertEqual(encode({"b": "2", "A": "1"}), entry(b"A", b"1") + entry(b"b", b"2"))
        self.assertEqual(encode({}), b"")
        self.assertEqual(encode({"k": ""}), b"k\0\0\0")
        self.assertEqual(encode({"n": {"x": 5}}), entry(b"n", entry(b"x", b"5")))
        with self.assertRaises(ValueError):
            encode({"Key": 1, "KEY": 2})

    def test_long_values_split_and_join(self):
        for size, pieces in ((65535, [65535]), (65536, [65535, 1]), (2 * 65535, [65535, 65535])):
            with self.subTest(size=size):
                value = bytes(i % 253 for i in range(size))
                data = encode({"v": value})
                self.assertEqual([len(v) for _, v in parse_entries(data)], pieces)
                self.assertEqual(DataMap.parse(data).get("v"), value)

    def test_reads_as_the_binary_form_says(self):
        m = DataMap.parse(entry(b"k", b"ab") + entry(b"k", b"c"))
        self.assertEqual(m.items(), [(b"k", b"abc")])
        m = DataMap.parse(entry(b"Name", b"1") + entry(b"name", b"2"))
        self.assertEqual(m.items(), [(b"Name", b"2")])  # replaced, first spelling kept
        m = DataMap.parse(entry(b"a", b"1") + entry(b"b", b"2") + entry(b"a", b"3"))
        self.assertEqual(m.get("A"), b"3")
        self.assertEqual(len(DataMap.parse(b"\0" + entry(b"a", b"1"))), 0)
        self.assertEqual(DataMap.parse(entry(b"a", b"1") + b"\0junk").items(), [(b"a", b"1")])
        for bad in (b"key\0", b"key\0\0", b"key", b"k\0\0\x05abc"):
            with self.subTest(bad=bad), self.assertRaises(DataMapError):
                DataMap.parse(bad)


class SalsaAnswerTest(unittest.TestCase):
    def test_check_rekeys_mid_stream(self):
        challenge, iv, nonce = bytes(range(16)), b"12345678", b"N" * 16
        login = SalsaLogin(challenge, iv)
        p = hashlib.md5(b"pw").digest()
        client = Salsa20(hashlib.md5(p + challenge).digest(), iv)
        answer = client.encrypt(challenge + nonce)
        client.key_setup(hashlib.md5(p + nonce).digest())
        server = login.check("pw", answer)
        self.assertEqual(server.state[8:10], [1, 0])  # the counter past the answer's block
        self.assertEqual(server.keystream(70), client.keystream(70))
        tampered = bytes([answer[0] ^ 1]) + answer[1:]
        for password, body in (("other", answer), ("pw", tampered), ("pw", answer[:31])):
            self.assertIsNone(login.check(password, body))


class LoginTest(ServiceCase):
    def test_salsa20_login_and_profile_bytes(self):
        self.svc.add_contact("alice", "bob", state="1")
        group = self.svc.add_group(77, "Hikers", "bob", "Up hills", members=["alice"])
        group.attributes.append((1, b"more"))
        self.svc.block("alice", "bob", 2)
        self.svc.set_profile_entry("alice", "addons", encode({"7": "1"}))
        c = self.client()
        challenge = c.logon("alice")
        self.assertEqual((challenge.command, challenge.get("encryption-type"),
                          challenge.get("timestamp"), len(challenge.body)),
                         (b"AUTH", b"1", b"1700000000.250000", 24))
        c.answer_salsa(challenge, "secret")
        profile = c.expect("SUB PROFILE")
        self.assertEqual((profile.get_int("iv"), profile.get_int("rk")), (8, 32))
        key = c.reconnect_key(profile)
        self.assertEqual(key, self.svc.session("alice").key)
        self.assertRegex(key, "^[0-9a-f]{32}$")

        bob_record = (entry(b"contact", b"1") + entry(b"Device-Type", b"2")
                      + entry(b"Nickname", b"Bob") + entry(b"Online-Status", b"1")
                      + entry(b"state", b"1") + entry(b"Username", b"bob"))
        member = entry(b"capabilities", b"0")
        owner = entry(b"capabilities", b"33")
        attributes = entry(b"1", entry(b"attribute_type", b"1") + entry(b"data", b"more"))
        hikers = (entry(b"2001", member) + entry(b"2002", owner)
                  + entry(b"attributes", attributes) + entry(b"desc", b"Up hills")
                  + entry(b"icon-id", b"0") + entry(b"name", b"Hikers")
                  + entry(b"owner", b"2002"))
        # The user's own public record: not on his list, but named.
        own_record = (entry(b"Device-Type", b"2") + entry(b"Nickname", b"Alice")
                      + entry(b"Online-Status", b"1") + entry(b"Username", b"alice"))
        wanted = (entry(b"addons", entry(b"7", b"1")) + entry(b"blocked", entry(b"2002", b"2"))
                  + entry(b"contacts", entry(b"2001", own_record) + entry(b"2002", bob_record))
                  + entry(b"group_sub", entry(b"77", hikers)) + entry(b"Nickname", b"Alice")
                  + entry(b"notify", b"1") + entry(b"Status", b"") + entry(b"Sub-Id", b"2001"))
        self.assertEqual(profile.body[8:-32], wanted)
        self.assertFalse(profile.has("last-online"))

        # The session cipher carries the second key: enciphered bodies use it.
        self.server.send(self.server.clients()[0], Packet("X", {}, b"hello"), enciphered=True)
        x = c.expect("X")
        c.cipher.iv_setup(x.body[:8])
        self.assertEqual(c.cipher.decrypt(x.body[8:]), b"hello")

    def test_plain_login_and_key_modes(self):
        cases = [  # (account fields, answer, whether IV, RK header)
            ({"encryption": 0}, "plain", False, "text"),
            ({"encryption": 1, "key_mode": "plain"}, "salsa", False, "text"),
            ({"encryption": 0, "key_mode": "none"}, "plain", False, None),
        ]
        for i, (fields, answer, with_iv, rk) in enumerate(cases):
            with self.subTest(fields=fields):
                name = "user%d" % i
                self.svc.add_account(name, "pw%d" % i, **fields)
                c = self.client()
                challenge = c.logon(name)
                self.assertEqual(challenge.get_int("encryption-type"), fields["encryption"])
                if answer == "plain":
                    self.assertEqual(challenge.body, b"")
                    c.send("AUTH", {"Encryption-Type": 0, "Online-Status": 1, "Name": name},
                           b"pw%d" % i)
                else:
                    c.answer_salsa(challenge, "pw%d" % i)
                profile = c.expect("SUB PROFILE")
                self.assertEqual(profile.has("iv"), with_iv)
                self.assertEqual(profile_map(profile).get("Sub-Id"),
                                 str(self.svc.account(name).id).encode())
                if rk is None:
                    self.assertFalse(profile.has("rk"))
                    c.close()  # nothing to resume with: the session ends with its link
                    until(lambda: self.svc.account(name).session is None)
                else:
                    self.assertEqual(profile.get("rk").decode(), self.svc.session(name).key)

    def test_compressed_profile(self):
        self.svc.compress_profile = True
        c = self.client()
        c.answer_salsa(c.logon("bob"), "hunter2")
        profile = c.expect("SUB PROFILE")
        self.assertEqual(profile.get("compression"), b"1")
        inflate(profile)  # the IV and the key are inside the compressed body
        self.assertEqual(c.reconnect_key(profile), self.svc.session("bob").key)
        self.assertEqual(profile_map(profile).get("Sub-Id"), b"2002")

    def test_long_profile_goes_in_chunks(self):
        self.svc.set_profile_entry("bob", "user_data", bytes(range(256)) * 8)
        c = self.client()
        profile = c.login("bob", "hunter2")
        self.assertEqual(len(profile.chunks), 5)  # 8 + about 2100 + 32 bytes, 512 each
        self.assertEqual(profile_map(profile).get("user_data"), bytes(range(256)) * 8)
        self.assertEqual(c.reconnect_key(profile), self.svc.session("bob").key)
        self.assertEqual(c.ps, self.svc.session("bob").seq)  # AUTH and five chunks

    def test_refused_logins(self):
        self.svc.add_account("carol", "pw", encryption=0)
        cases = [
            ("alice", "salsa", "wrong"),
            ("carol", "plain", "wrong"),
            ("carol", "salsa-for-plain", "pw"),  # answer of the other kind
        ]
        for name, kind, password in cases:
            with self.subTest(name=name, kind=kind):
                c = self.client()
                challenge = c.logon(name)
                if kind == "plain":
                    c.send("AUTH", {"Encryption-Type": 0, "Online-Status": 1, "Name": name},
                           password.encode())
                else:
                    c.answer_salsa(Packet("AUTH", {}, challenge.body.ljust(24, b"\0")),
                                   password)
                failed = c.expect("LOGON FAILED")
                self.assertEqual(failed.get("reason"), b"Login incorrect")
                self.assertTrue(c.closed())
                self.assertIsNone(self.svc.session(name))
        c = self.client()
        self.assertEqual(c.logon("nobody").get("reason"), b"Login incorrect")

    def test_scripted_failures_and_redirect(self):
        self.svc.fail_next_logon(31, host="chat2.example")
        self.svc.fail_next_logon("Logon temporarily suspended", retry=1)
        c = self.client()
        failed = c.logon("alice")
        self.assertEqual((failed.command, failed.get("reason"), failed.body),
                         (b"LOGON FAILED", b"31", b"chat2.example"))
        self.assertTrue(c.closed())
        c = self.client()
        failed = c.logon("alice")
        self.assertEqual((failed.get("reason"), failed.get("retry"), failed.body),
                         (b"Logon temporarily suspended", b"1", b""))
        self.online("alice", "secret")  # the script is used up

    def test_second_login_ghosts_the_first(self):
        first = self.online("alice", "secret")
        session = self.svc.session("alice")
        second = self.online("alice", "secret")
        self.assertEqual(first.expect("GHOSTED").command, b"GHOSTED")
        self.assertTrue(first.closed())
        self.assertTrue(session.ended)
        self.assertIsNot(self.svc.session("alice"), session)
        self.svc.say("bob", "alice", "still here?")
        self.assertEqual(second.expect("MESG").body, b"still here?")


class MessageTest(ServiceCase):
    def test_relay_in_blocks_with_responses(self):
        a, b = self.online("alice", "secret"), self.online("bob", "hunter2")
        body = bytes(i % 200 for i in range(700))
        a.send("MESG", {"Mesg-Id": 40, "Content-Type": "text/plain", "Mesg-Target": 0,
                        "Target-Id": 2002, "Total-Length": 700, "Caption": "hi"}, body[:512])
        a.send("MESG", {"Mesg-Id": 41, "Content-Type": "text/plain", "Mesg-Target": 0,
                        "Target-Id": 2002, "Correlation-Id": 40, "Last": 1}, body[512:])
        for block_id in (40, 41):
            r = a.expect("RESPONSE")
            self.assertEqual((r.get("mesg-id"), r.body, r.get("timestamp")),
                             (str(block_id).encode(), b"\0" * 7 + b"\x04", b"1700000000250000"))
        first, second = b.expect("MESG"), b.expect("MESG")
        self.assertEqual(first.headers, {
            b"mesg-id": b"40", b"content-type": b"text/plain", b"caption": b"hi",
            b"total-length": b"700", b"source-id": b"2001", b"name": b"Alice",
            b"timestamp": b"1700000000.250000", b"content-length": b"512"})
        self.assertEqual((second.get("correlation-id"), second.get("last"),
                          second.has("target-id")), (b"40", b"1", False))
        self.assertEqual(first.body + second.body, body)
        msg = self.svc.expect_message("bob", source="alice")
        self.assertEqual((msg.body, msg.caption, msg.complete), (body, b"hi", True))

    def test_packets_the_service_reads_differently_are_refused_before_any_handler(self):
        a = self.online("alice", "secret")
        b = self.online("bob", "hunter2")
        mesg = {"Content-Type": "text/plain", "Mesg-Target": 0, "Target-Id": 2002, "Last": 1}
        cases = (
            # (command, headers, body, words of the reason)
            ("MESG", dict(mesg, **{"Mesg-Target": 2}), b"x", "'mesg-target'"),
            ("MESG", dict(mesg, Name="bob"), b"x", "exactly one of Target-Id/Name"),
            ("MESG", {"Content-Type": "text/plain", "Mesg-Target": 1, "Name": "g"}, b"x",
             "without \"Target-Id\""),
            ("MESG", dict(mesg, Priority=1), b"x", "header 'priority'"),
            ("P", {"PS": -1}, b"", "'ps'"),
            ("BYE", {"PS": 3, "Stay-Connected": 0}, b"", "'stay-connected'"),
            ("IGNORE", {"Target-Id": 2002, "Remove": 1}, b"", "'remove'"),
            ("CONTACT DETAIL", {}, b"", "changes nothing"),
            ("CONTACT ADD RESP", {"Source-Id": 2002, "Accepted": 0}, b"", "'accepted'"),
            ("GROUP CREATE", {"Name": "Hikers"}, b"", "no header 'desc'"),
            ("SUB PROFILE QUERY", {}, encode({"Sub-Id": "2002", "x": "1"}), "Sub-Id"),
            ("BALANCE QUERY", {}, b"x", "a body"),
            ("AVATAR", {"Id": 2002, "Size": 0}, b"", "'size'"),
            ("MESG HIST", {"Source-Id": 2002, "Count": 5, "From-Group": "1.0",
                           "From-Private": "1.0"}, b"", "exactly one of"),
            ("GOSSIP", {}, b"", "unknown command"),
        )
        for mesg_id, (command, headers, body, why) in enumerate(cases, 100):
            with self.subTest(command=command, why=why):
                a.send(command, dict(headers, **{"Mesg-Id": mesg_id}), body)
                until(lambda: self.server.refusals.entries)
                refused = self.server.refusals.take()
                self.assertEqual(len(refused), 1)
                self.assertIn(repr(command), refused[0])
                self.assertIn(why, refused[0])
        # No handler ran: nothing was relayed, nothing answered.
        self.svc.say("alice", "bob", "after")
        self.assertEqual(b.expect("MESG").body, b"after")
        self.assertEqual(self.svc.messages, [])

    def test_response_codes_and_encodings(self):
        a = self.online("alice", "secret")
        self.svc.refuse_private("bob")
        a.send("MESG", {"Mesg-Id": 5, "Content-Type": "text/plain", "Mesg-Target": 0,
                        "Target-Id": 2002, "Last": 1}, b"x")
        refused = a.expect("RESPONSE")
        self.assertEqual((refused.body, refused.has("timestamp")), (struct.pack(">q", 13), False))
        self.assertEqual(self.bob.stored, [])
        self.svc.refuse_private("bob", False)
        self.svc.response_width = 4
        a.send("MESG", {"Mesg-Id": 6, "Content-Type": "text/plain", "Mesg-Target": 0,
                        "Name": "bob", "Last": 1}, b"x")
        self.assertEqual(a.expect("RESPONSE").body, b"\0\0\0\x04")
        a.send("MESG", {"Mesg-Id": 7, "Content-Type": "text/plain", "Mesg-Target": 0,
                        "Target-Id": 999, "Last": 1}, b"x")
        self.assertEqual(a.expect("RESPONSE").body, b"\0\0\0\x01")
        self.svc.respond("alice", 8, text="ok")
        self.svc.respond("alice", 9, code=-2, width=8)
        text, code = a.expect("RESPONSE"), a.expect("RESPONSE")
        self.assertEqual((text.get("type"), text.body), (b"1", b"ok"))
        self.assertEqual(code.body, b"\xff" * 7 + b"\xfe")

    def test_group_messages_and_missed_counts(self):
        carol = self.svc.add_account("carol", "pw")
        self.svc.add_group(77, "Hikers", "alice", members=["bob", "carol"])
        a, b = self.online("alice", "secret"), self.online("bob", "hunter2")
        # A fellow member hears bob come online, as his contacts do.
        self.assertEqual(profile_map(a.expect("SUB PROFILE")).map("contacts").map("2002")
                         .get("Online-Status"), b"1")
        a.send("MESG", {"Mesg-Id": 9, "Content-Type": "text/plain", "Mesg-Target": 1,
                        "Target-Id": 77, "Last": 1}, b"all")
        self.assertEqual(a.expect("RESPONSE").body[-1], 4)
        relayed = b.expect("MESG")
        self.assertEqual((relayed.get("target-id"), relayed.get("source-id"), relayed.body),
                         (b"77", b"2001", b"all"))
        self.svc.say("bob", 77, "again", group=True)
        self.assertEqual(a.expect("MESG").body, b"again")
        self.assertEqual(carol.gmissed, {77: 2})
        profile = self.client().login("carol", "pw")
        self.assertEqual(profile_map(profile).map("gmissed").items(), [(b"77", b"2")])
        self.assertEqual(carol.gmissed, {})

    def test_bot_messages_and_stored_messages(self):
        a = self.online("alice", "secret")
        body = bytes(1300)
        sent = self.svc.say("bob", "alice", body, "image/jpeg")
        blocks = [a.expect("MESG") for _ in range(3)]
        self.assertEqual([len(p.body) for p in blocks], [512, 512, 276])
        self.assertEqual([p.get("mesg-id") == str(sent.mesg_id).encode() for p in blocks],
                         [True, False, False])
        self.assertEqual([p.get("total-length") for p in blocks], [b"1300", b"", b""])
        self.assertEqual([p.get("correlation-id") for p in blocks],
                         [b"", str(sent.mesg_id).encode(), str(sent.mesg_id).encode()])
        self.assertEqual([p.has("last") for p in blocks], [False, False, True])

        self.svc.say("alice", "bob", "while you were out")  # bob has no session
        self.assertEqual(len(self.bob.stored), 1)
        b = self.client()
        profile = b.login("bob", "hunter2")
        self.assertEqual(profile.get("last-online"), b"0")
        b.send("MESG STORED", {"Mesg-Id": 3, "Count": 0, "Include-self": 0,
                               "From-Private": "0"})
        stored = b.expect("MESG")
        self.assertEqual((stored.body, stored.get("source-id"), stored.get("last")),
                         (b"while you were out", b"2001", b"1"))
        end = b.expect("RESPONSE")
        self.assertEqual((end.get("mesg-id"), end.body), (b"3", struct.pack(">q", 8)))
        self.assertEqual(self.bob.stored, [])

    def test_presence_reaches_the_contacts(self):
        self.svc.add_contact("alice", "bob")
        a = self.online("alice", "secret")
        self.svc.set_presence("bob", 2)
        update = a.expect("SUB PROFILE")
        self.assertEqual(update.body, entry(b"contacts", entry(b"2002",
                                                              entry(b"Online-Status", b"2"))))
        b = self.online("bob", "hunter2")
        b.send("CONTACT DETAIL", {"Mesg-Id": 4, "Online-Status": 5})
        self.assertEqual(profile_map(a.expect("SUB PROFILE")).map("contacts").map("2002")
                         .get("Online-Status"), b"1")  # the login
        self.assertEqual(profile_map(a.expect("SUB PROFILE")).map("contacts").map("2002")
                         .get("Online-Status"), b"5")


class SessionTest(ServiceCase):
    def setUp(self):
        super().setUp()
        self.a = self.client()
        profile = self.a.login("alice", "secret")
        self.key = self.a.reconnect_key(profile)
        self.session = self.svc.session("alice")

    def test_ping_acknowledges(self):
        self.a.send("P", {"PS": self.a.ps, "I": 60})
        self.a.expect("P")
        # AUTH and SUB PROFILE are acknowledged; the answering "P" is kept.
        self.assertEqual((self.session.acked, self.session.seq, self.session.log),
                         (2, 3, [(3, self.a.raw[-1], None)]))
        self.svc.answer_pings = False
        # More than was sent: a protocol error, reported and never taken as "all of it".
        self.a.send("P", {"PS": 99})
        until(lambda: self.server.errors)
        self.assertIn('"PS" 99 above the 3 packets sent', self.server.errors[0][1])
        self.assertEqual(len(self.server.refusals.take()), 1)
        self.assertEqual((self.session.acked, len(self.session.log)), (2, 1))
        self.a.send("P", {"PS": 3})
        until(lambda: self.session.acked == 3)
        self.assertEqual(self.session.log, [])

    def test_an_idle_client_is_pinged_and_pings_off_silences_the_server(self):
        control = Controller(self.server)
        self.assertEqual(control.handle("PINGEVERY -1")[0][:3], "ERR")
        self.assertEqual(control.handle("PINGEVERY 0.2"), ("OK", False))
        # Nothing from the client, and the server pings, numbered in the session.
        self.a.expect("P")
        self.assertEqual(self.session.seq, self.a.ps)
        # The client's ping is answered; silence after it brings the next ping.
        self.a.send("P", {"PS": self.a.ps})
        self.a.expect("P")
        self.a.expect("P")
        # Pings off: neither answers nor pings of the server's own.
        self.assertEqual(control.handle("PINGS off"), ("OK", False))
        self.a.send("P", {"PS": self.a.ps})
        self.a.sock.settimeout(1.0)
        with self.assertRaises(socket.timeout):
            self.a.read()

    def test_resume_sends_what_was_missed_once(self):
        self.a.send("P", {"PS": self.a.ps})
        self.a.expect("P")
        for text in ("one", "two", "three"):
            self.svc.say("bob", "alice", text)
        self.a.expect("MESG")  # "one" arrives; the rest is lost with the link
        missed = [text for _, text, _ in self.session.log][2:]
        self.svc.cut("alice")
        self.svc.say("bob", "alice", "four")  # while the link is down
        missed.append(self.session.log[-1][1])
        self.assertIsNone(self.session.connection)

        c = self.client()
        c.ps = 4  # AUTH, SUB PROFILE, P and "one" were taken in before the drop
        offer = c.resume("alice", 2001, self.key)
        self.assertEqual((offer.has("encryption-type"), len(offer.body)), (False, 16))
        got = [c.read() for _ in range(3)]
        self.assertEqual([p.body for p in got], [b"two", b"three", b"four"])
        self.assertEqual(c.raw[1:4], missed)  # the very texts, not new ones
        self.assertEqual(c.expect("SUB PROFILE").body, b"")
        self.assertIs(self.svc.wait_for_login("alice", resumes=1), self.session)
        self.svc.say("bob", "alice", "five")
        self.assertEqual(c.expect("MESG").body, b"five")
        self.assertEqual(c.ps, self.session.seq)

    def test_a_stall_inside_a_block_holds_the_link_and_a_resume_sends_it_whole(self):
        self.a.send("P", {"PS": self.a.ps})
        self.a.expect("P")
        self.session.stall_inside(2, 30)
        self.svc.say("bob", "alice", "one")
        self.svc.say("bob", "alice", "two")  # stops halfway
        self.svc.say("bob", "alice", "three")  # waits behind it
        self.assertEqual(self.a.expect("MESG").body, b"one")
        self.a.sock.settimeout(0.3)
        with self.assertRaises(socket.timeout):
            self.a.read()
        self.assertEqual(self.a.pending, [])
        # The client gives the link up and resumes: both come whole, under their numbers.
        self.a.close()
        until(lambda: self.session.connection is None)
        c = self.client()
        c.ps = 4  # AUTH, SUB PROFILE, P and "one"
        c.resume("alice", 2001, self.key)
        self.assertEqual([c.read().body for _ in range(2)], [b"two", b"three"])
        self.assertEqual(c.expect("SUB PROFILE").body, b"")
        self.assertEqual(c.ps, self.session.seq)
        with self.assertRaises(ValueError):
            self.session.stall_inside(0, 1)

    def test_block_sent_again_after_resume_is_not_relayed_twice(self):
        b = self.online("bob", "hunter2")
        headers = {"Mesg-Id": 50, "Content-Type": "text/plain", "Mesg-Target": 0,
                   "Target-Id": 2002, "Last": 1}
        self.a.send("MESG", headers, b"once")
        first = self.a.expect("RESPONSE")
        self.a.send("MESG", headers, b"once")
        again = self.a.expect("RESPONSE")
        self.assertEqual((first.body, first.get("timestamp")), (again.body, again.get("timestamp")))
        self.assertEqual(b.expect("MESG").body, b"once")
        self.svc.say("alice", "bob", "next")
        self.assertEqual(b.expect("MESG").body, b"next")

    def test_refused_and_failed_resumes(self):
        self.svc.cut("alice")
        c = self.client()
        c.resume("alice", 2001, "not the key")
        self.assertEqual(c.expect("LOGON FAILED").get("reason"), b"Unable to resume session")
        self.assertFalse(self.session.ended)

        now = [NOW]
        self.svc.clock = lambda: now[0]
        self.svc.say("bob", "alice", "kept for later")
        now[0] += 301  # past the default 300 s
        c = self.client()
        offer = c.resume("alice", 2001, self.key)
        self.assertEqual(offer.get("encryption-type"), b"1")  # a full login instead
        self.assertTrue(self.session.ended)
        c.answer_salsa(offer, "secret")
        profile = c.expect("SUB PROFILE")
        self.assertEqual(profile.get("last-online"), b"1700000301")
        self.assertEqual(len(self.alice.stored), 1)

    def test_bye_sets_how_long_the_session_is_kept(self):
        now = [NOW]
        self.svc.clock = lambda: now[0]
        self.a.send("BYE", {"PS": self.a.ps, "Stay-Connected": 10})
        self.a.close()
        until(lambda: self.session.connection is None)
        now[0] += 10
        self.assertIs(self.svc.session("alice"), self.session)
        now[0] += 1
        self.assertIsNone(self.svc.session("alice"))
        self.assertTrue(self.session.ended)

        b = self.online("bob", "hunter2")
        b.send("BYE", {"PS": b.ps})  # no "Stay-Connected": over at once
        until(lambda: self.bob.session is None)
        b.close()

class ControlServiceTest(unittest.TestCase):
    def test_commands(self):
        with ChatServer(seed=5) as server:
            control = Controller(server)
            self.addCleanup(control.close)

            def ok(line, reply="OK"):
                self.assertEqual(control.handle(line), (reply, False), line)

            ok("CLOCK 1700000000.5", "OK 1700000000.500000")
            ok("ACCOUNT dora pw id=3001 nick=Dora\\x20D enc=0 rk=plain presence=1", "OK 3001")
            ok("ACCOUNT eve pw2", "OK 1001")
            ok("CONTACT dora eve state=1 Custom-Nickname=Evie")
            ok("GROUP 5 dora Tea\\x20room")
            ok("MEMBER 5 eve 1")
            ok("ATTRIBUTE 5 8 42")
            ok("BLOCK dora eve 1")
            ok("PROFILE dora achievements_disabled 1")
            c = Client(server.port)
            self.addCleanup(c.close)
            self.assertEqual(c.logon("dora").get("encryption-type"), b"0")
            c.send("AUTH", {"Encryption-Type": 0, "Name": "dora", "Online-Status": 1}, b"pw")
            profile = c.expect("SUB PROFILE")
            top = profile_map(profile)
            self.assertEqual(top.map("contacts").map("1001").get("custom-nickname"), b"Evie")
            self.assertEqual(top.map("group_sub").map("5").map("1001").get("capabilities"),
                             b"1")
            self.assertEqual(top.map("group_sub").map("5").get("name"), b"Tea room")
            self.assertEqual(top.get("achievements_disabled"), b"1")
            self.assertEqual(top.get("Nickname"), b"Dora D")
            ok("WAITLOGIN 5000 dora", "OK 1")
            ok("SESSION dora", "OK 1 2 0 1 0")

            reply, _ = control.handle("SAY eve dora text/plain hello\\x00")
            self.assertEqual(c.expect("MESG").get("mesg-id"), reply[3:].encode())
            c.send("MESG", {"Mesg-Id": 60, "Mesg-Target": 0, "Target-Id": 1001,
                            "Content-Type": "text/plain", "Last": 1}, b"hi there")
            self.assertEqual(c.expect("RESPONSE").get("mesg-id"), b"60")
            ok("HEAR 5000 eve", "OK dora eve text/plain hi there")
            ok("STORED eve", "OK 1")
            ok("WIDTH 4")
            ok("RESPOND dora 77 13", "OK 1")
            self.assertEqual(c.expect("RESPONSE").body, b"\0\0\0\x0d")
            ok("RESPONDTEXT dora 78 done", "OK 1")
            self.assertEqual(c.expect("RESPONSE").body, b"done")
            ok("PUSH dora nt 5", "OK 1")
            self.assertEqual(c.expect("SUB PROFILE").body, entry(b"nt", b"5"))
            ok("PRESENCE eve 2")
            self.assertEqual(profile_map(c.expect("SUB PROFILE")).map("contacts").map("1001")
                             .get("Online-Status"), b"2")
            ok("REFUSE eve 1")
            c.send("MESG", {"Mesg-Id": 61, "Content-Type": "text/plain", "Mesg-Target": 0,
                            "Target-Id": 1001, "Last": 1}, b"x")
            self.assertEqual(c.expect("RESPONSE").body, b"\0\0\0\x0d")
            ok("PINGS off")
            ok("COMPRESS on")
            ok("CUT dora")
            self.assertTrue(c.closed())
            ok("SESSION dora", "OK - 9 0 1 0")  # nine packets, none acknowledged
            ok("END dora")
            ok("KEEP 0")
            ok("FAILLOGON 1 host2 32")
            d = Client(server.port)
            self.addCleanup(d.close)
            failed = d.logon("dora")
            self.assertEqual((failed.get("reason"), failed.get("retry"), failed.body),
                             (b"32", b"1", b"host2"))
            self.assertTrue(control.handle("CLOCK real")[0].startswith("OK 1"))
            for bad in ("ACCOUNT x", "ACCOUNT dora pw", "ACCOUNT y pw bogus=1",
                        "ACCOUNT y pw enc=2", "SAY nobody dora a b", "HEAR 10 dora",
                        "WAITLOGIN 10 eve",
                        "WIDTH 5", "PINGS maybe", "RESPOND nobody 1 2", "SESSION dora",
                        "CUT eve", "GROUP 5 dora again", "MEMBER 6 eve 0", "CONTACT dora",
                        "FAILLOGON 1 host"):
                with self.subTest(bad=bad):
                    self.assertTrue(control.handle(bad)[0].startswith("ERR "))


if __name__ == "__main__":
    unittest.main()
