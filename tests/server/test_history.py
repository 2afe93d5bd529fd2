"""Kept message history ("MESG HIST"), pictures ("GET IMAGE"), adverts and
the group event packets."""

import struct
import unittest

import richmessages
from control import Controller
from datamap import DataMap
from test_service import NOW, ServiceCase, until


def code_of(response):
    return struct.unpack(">q", response.body)[0]


class HistoryTest(ServiceCase):
    def setUp(self):
        super().setUp()
        self.control = Controller(self.server)
        self.svc.add_group(77, "Hikers", "bob", members=["alice"])
        history = self.server.history
        # Alice and Bob spoke at 100, 200, ..., 500 s; a group line at 300 s.
        for i, (source, target) in enumerate((("alice", "bob"), ("bob", "alice"),
                                              ("alice", "bob"), ("bob", "alice"),
                                              ("bob", "alice"))):
            history.add(source, target, b"m%d" % (i + 1), stamp=(100 * (i + 1), 7))
        history.add("bob", 77, b"group line", stamp=(300, 0), group=True)

    def ask(self, client, headers):
        """Sends "MESG HIST"; the codes and messages of the answer."""
        client.send("MESG HIST", dict(headers, **{"Mesg-Id": 31}))
        first = client.expect("RESPONSE")
        self.assertEqual(first.get("mesg-id"), b"31")
        if code_of(first) != 0:
            return code_of(first), []
        messages = []
        while True:
            packet = client.read()
            if packet.command == b"RESPONSE":
                return code_of(packet), messages
            messages.append(packet)

    def test_counts_back_from_the_time_newest_first_with_the_hist_mark(self):
        a = self.online("alice", "secret")
        code, messages = self.ask(a, {"From-Private": "400.7", "Source-Id": 2002,
                                      "Count": -2})
        self.assertEqual(code, 8)
        self.assertEqual([m.body for m in messages], [b"m3", b"m2"])
        self.assertEqual([(m.get("hist"), m.get("source-id"), m.get("timestamp"),
                           m.get("last")) for m in messages],
                         [(b"1", b"2001", b"300.000007", b"1"),
                          (b"1", b"2002", b"200.000007", b"1")])
        self.assertFalse(messages[0].has("target-id"))
        # Skip leaves out the newest ones; the microseconds have no leading zeros.
        code, messages = self.ask(a, {"From-Private": "500.8", "Source-Id": 2002,
                                      "Count": -10, "Skip": 2})
        self.assertEqual([m.body for m in messages], [b"m3", b"m2", b"m1"])
        # Nothing older: code 0 then 8 at once.
        self.assertEqual(self.ask(a, {"From-Private": "100.7", "Source-Id": 2002,
                                      "Count": -3}), (8, []))
        self.assertEqual(self.control.handle("HISTSEEN"),
                         ("OK -2:0:400.000007:p2002 -10:2:500.000008:p2002 "
                          "-3:0:100.000007:p2002", False))

    def test_group_history_for_members_only(self):
        a = self.online("alice", "secret")
        code, messages = self.ask(a, {"From-Group": "2147483647.0", "Source-Id": 77,
                                      "Count": -5})
        self.assertEqual((code, [m.body for m in messages]), (8, [b"group line"]))
        self.assertEqual(messages[0].get("target-id"), b"77")
        self.svc.group(77).members.pop(2001)
        self.assertEqual(self.ask(a, {"From-Group": "2147483647.0", "Source-Id": 77,
                                      "Count": -5}), (1, []))
        # A time that is no "<seconds>.<microseconds>" is refused before the history.
        a.send("MESG HIST", {"Mesg-Id": 32, "From-Private": "bad", "Source-Id": 2002,
                             "Count": -5})
        until(lambda: self.server.refusals.entries)
        self.assertIn("from-private", self.server.refusals.take()[0])

    def test_unacknowledged_history_is_not_stored_again(self):
        # The answer is a copy of kept messages: a session that ends before the client
        # acknowledges it must not get those messages back as new ones at its next sign-in.
        a = self.online("alice", "secret")
        code, messages = self.ask(a, {"From-Private": "400.7", "Source-Id": 2002,
                                      "Count": -2})
        self.assertEqual((code, len(messages)), (8, 2))
        alice = self.svc.account("alice")
        with self.svc.lock:
            self.svc._end(alice.session)
        self.assertEqual(alice.stored, [])

    def test_relayed_and_said_messages_are_kept_in_order(self):
        a = self.online("alice", "secret")
        a.send("MESG", {"Mesg-Id": 40, "Name": "bob", "Content-Type": "text/plain",
                        "Mesg-Target": 0, "Last": 1}, b"live from alice")
        self.assertEqual(code_of(a.expect("RESPONSE")), 4)
        self.assertEqual(self.control.handle("SAY bob alice text/plain live\\x20answer"),
                         ("OK %d" % self.svc.kept[-1].mesg_id, False))
        a.expect("MESG")
        code, messages = self.ask(a, {"From-Private": "2147483647.0", "Source-Id": 2002,
                                      "Count": -2})
        self.assertEqual([m.body for m in messages], [b"live answer", b"live from alice"])
        self.assertEqual(messages[0].get("timestamp"), b"%d.250000" % int(NOW))

    def test_long_history_messages_come_in_blocks(self):
        self.server.history.add("bob", "alice", b"x" * 1300, stamp=(50, 0))
        a = self.online("alice", "secret")
        a.send("MESG HIST", {"Mesg-Id": 31, "From-Private": "60.0", "Source-Id": 2002,
                             "Count": -1})
        self.assertEqual(code_of(a.expect("RESPONSE")), 0)
        blocks = [a.expect("MESG") for _ in range(3)]
        self.assertEqual([len(b.body) for b in blocks], [512, 512, 276])
        self.assertEqual(blocks[0].get("total-length"), b"1300")
        self.assertEqual({b.get("correlation-id") for b in blocks[1:]},
                         {blocks[0].get("mesg-id")})
        self.assertTrue(all(b.get("hist") == b"1" for b in blocks))
        self.assertEqual(code_of(a.expect("RESPONSE")), 8)

    def test_history_command_arguments(self):
        self.assertEqual(self.control.handle("HISTORY bob alice text/plain 12.5 hi")[0][:3],
                         "OK ")
        self.assertEqual(self.svc.kept[-1].stamp, (12, 500000))
        self.assertTrue(self.control.handle("HISTORY bob nobody text/plain 1 hi")[0]
                        .startswith("ERR"))


class ImagesTest(ServiceCase):
    def test_pictures_and_thumbnails_by_address(self):
        control = Controller(self.server)
        self.assertEqual(control.handle("IMAGE http://m.example/a.jpg \\xff\\xd8full th"),
                         ("OK", False))
        a = self.online("alice", "secret")
        for thumb, body in ((None, b"\xff\xd8full"), ("T", b"th")):
            headers = {"Mesg-Id": 12}
            if thumb:
                headers["Thumb"] = thumb
            a.send("GET IMAGE", headers, b"http://m.example/a.jpg")
            reply = a.expect("GET IMAGE RESP")
            self.assertEqual((reply.get("mesg-id"), reply.body), (b"12", body))
        a.send("GET IMAGE", {"Mesg-Id": 13}, b"http://m.example/none.jpg")
        response = a.expect("RESPONSE")
        self.assertEqual((response.get("mesg-id"), code_of(response)), (b"13", 1))
        self.assertEqual(control.handle("IMAGESEEN"),
                         ("OK F:http://m.example/a.jpg T:http://m.example/a.jpg "
                          "F:http://m.example/none.jpg", False))
        self.assertEqual(control.handle("IMAGE http://m.example/a.jpg -"), ("OK", False))

    def test_long_pictures_are_chunked(self):
        picture = bytes(range(256)) * 5
        self.server.images.set_image("u", picture)
        a = self.online("alice", "secret")
        a.send("GET IMAGE", {"Mesg-Id": 14}, b"u")
        self.assertEqual(a.expect("GET IMAGE RESP").body, picture)
        self.assertGreater(len(a.raw), 3)


class EventsTest(ServiceCase):
    def setUp(self):
        super().setUp()
        self.control = Controller(self.server)
        self.svc.add_group(77, "Hikers", "bob", members=["alice"])

    def test_adverts_carry_their_headers_and_stay_out_of_the_history(self):
        a = self.online("alice", "secret")
        reply = self.control.handle(
            "SAYAS bob alice image/jpeg advert=http://ads.example/x?a=1\\x2cb,imp=imp-9 "
            "\\xff\\xd8")
        self.assertTrue(reply[0].startswith("OK "))
        m = a.expect("MESG")
        self.assertEqual((m.get("advert-url"), m.get("imp-id"), m.get("content-type"),
                          m.body), (b"http://ads.example/x?a=1,b", b"imp-9", b"image/jpeg",
                                    b"\xff\xd8"))
        self.assertEqual(self.svc.kept, [])
        self.control.handle("SAYAS bob g:77 text/loc_link caption=Here http://maps/x")
        m = a.expect("MESG")
        self.assertEqual((m.get("target-id"), m.get("caption"), m.body),
                         (b"77", b"Here", b"http://maps/x"))
        self.assertEqual(len(self.svc.kept), 1)
        self.assertTrue(self.control.handle("SAYAS bob alice text/plain x=1 hi")[0]
                        .startswith("ERR"))

    def test_rich_messages_are_a_picture_followed_by_the_html(self):
        a = self.online("alice", "secret")
        reply = self.control.handle(r'RICH bob alice <p class="x">caf\xc3\xa9</p>\n')
        self.assertTrue(reply[0].startswith("OK "))
        m = a.expect("MESG")
        self.assertEqual(m.get("content-type"), b"image/jpeghtml")
        self.assertEqual(m.body, richmessages.TINY_JPEG + '<p class="x">café</p>\n'.encode())
        # The picture ends at its end-of-image marker, where the HTML starts.
        self.assertEqual(richmessages.TINY_JPEG.index(b"\xff\xd9"),
                         len(richmessages.TINY_JPEG) - 2)
        self.control.handle("RICH bob g:77 <b>all</b>")
        self.assertEqual(a.expect("MESG").get("target-id"), b"77")
        self.control.handle("RICH bob alice -")
        self.assertEqual(a.expect("MESG").body, richmessages.rich_payload(richmessages.DEMO_CARD))
        self.assertTrue(self.control.handle("RICH bob")[0].startswith("ERR"))

    def test_admin_and_traffic_packets_change_the_members(self):
        a = self.online("alice", "secret")
        self.assertEqual(self.control.handle("ADMIN 77 bob alice 8"), ("OK 1", False))
        packet = a.expect("GROUP ADMIN")
        self.assertEqual([packet.get(h) for h in ("group-id", "target-id", "source-id",
                                                  "action")],
                         [b"77", b"2001", b"2002", b"8"])
        self.assertEqual(self.svc.group(77).members[2001], 8)
        self.svc.add_account("carol", "pw", 2003, "Carol")
        self.assertEqual(self.control.handle("TRAFFIC 77 carol join 4"), ("OK 1", False))
        update = DataMap.parse(a.expect("GROUP UPDATE").body)
        self.assertEqual([update.get(k) for k in ("Group-Id", "Type", "Contact-Id", "State")],
                         [b"77", b"0", b"2003", b"4"])
        # The newcomer's public record, so that members who do not know him see his name.
        record = DataMap.parse(DataMap.parse(update.get("contacts")).get("2003"))
        self.assertEqual([record.get(k) for k in ("Username", "Nickname", "Online-Status")],
                         [b"carol", b"Carol", b"0"])
        self.assertEqual(self.svc.group(77).members[2003], 4)
        self.assertEqual(self.control.handle("TRAFFIC 77 carol leave"), ("OK 1", False))
        update = DataMap.parse(a.expect("GROUP UPDATE").body)
        self.assertEqual((update.get("Type"), update.get("State"), update.get("contacts")),
                         (b"1", None, None))
        self.assertNotIn(2003, self.svc.group(77).members)
        self.assertEqual(self.control.handle("ADMIN 77 bob alice 16"), ("OK 1", False))
        self.assertNotIn(2001, self.svc.group(77).members)
        self.assertTrue(self.control.handle("TRAFFIC 77 carol stay")[0].startswith("ERR"))


if __name__ == "__main__":
    unittest.main()
