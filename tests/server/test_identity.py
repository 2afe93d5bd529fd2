"""The user's identity and picture: "CONTACT DETAIL" with a nickname and
status message, and "ICON" with the user's own picture, as other users and
later logins see them."""

import struct
import unittest

from control import Controller
from test_service import ServiceCase, entry, profile_map


def picture(size, seed=1):
    return bytes((i * 31 + seed) & 0xFF for i in range(size))


class Watched(ServiceCase):
    """Alice online, and bob online listing her."""

    def setUp(self):
        super().setUp()
        self.svc.add_contact("bob", "alice")
        self.control = Controller(self.server)
        self.b = self.online("bob", "hunter2")
        self.a = self.online("alice", "secret")
        # Bob hears alice come online first.
        self.assertEqual(profile_map(self.b.expect("SUB PROFILE")).map("contacts").map("2001")
                         .get("Online-Status"), b"1")

    def identity(self, user="alice"):
        reply, _ = self.control.handle("IDENTITY " + user)
        return reply

    def heard(self):
        """Alice's record entries in bob's next incremental profile."""
        update = self.b.expect("SUB PROFILE")
        return update.body


class IdentityTest(Watched):
    def test_a_new_nickname_and_status_reach_contacts_and_later_logins(self):
        status = "Down the rabbit hole \u2615".encode("utf-8")
        self.a.send("CONTACT DETAIL", {"Mesg-Id": 5, "Nickname": "Alice Liddell",
                                       "Status": status})
        self.assertEqual(self.heard(), entry(b"contacts", entry(b"2001", entry(
            b"Nickname", b"Alice Liddell") + entry(b"Status", status))))
        self.assertEqual(self.identity(), "OK icon=0 picture=0 nick=Alice\\x20Liddell "
                                          "status=Down\\x20the\\x20rabbit\\x20hole"
                                          "\\x20\\xe2\\x98\\x95")
        # A fresh login of either user reads the new values.
        top = profile_map(self.client().login("alice", "secret"))
        self.assertEqual((top.get("Nickname"), top.get("Status")), (b"Alice Liddell", status))
        record = profile_map(self.client().login("bob", "hunter2")).map("contacts").map("2001")
        self.assertEqual((record.get("Nickname"), record.get("Status")), (b"Alice Liddell", status))

    def test_unset_clears_and_unchanged_values_are_not_told_again(self):
        self.a.send("CONTACT DETAIL", {"Mesg-Id": 5, "Status": "Busy", "Unset": 1})
        self.assertEqual(self.heard(), entry(b"contacts", entry(b"2001", entry(
            b"Nickname", b"") + entry(b"Status", b"Busy"))))
        self.a.send("CONTACT DETAIL", {"Mesg-Id": 6, "Status": "Busy", "Unset": 1})
        self.a.send("CONTACT DETAIL", {"Mesg-Id": 7, "Unset": 3})
        # Only the status changed the second time.
        self.assertEqual(self.heard(), entry(b"contacts", entry(b"2001",
                                                               entry(b"Status", b""))))
        self.assertEqual(self.identity(), "OK icon=0 picture=0 nick= status=")


class IconTest(Watched):
    def ask_avatar(self, client, mesg_id, subject_id):
        client.send("AVATAR", {"Mesg-Id": mesg_id, "Id": subject_id, "Size": 52})
        return client.expect("AVATAR")

    def own_news(self):
        """Alice's record entries in her own next incremental profile."""
        return self.a.expect("SUB PROFILE").body

    def test_a_picture_is_kept_served_and_announced_with_a_new_icon_id(self):
        first, second = picture(1500), picture(700, seed=9)
        self.a.send("ICON", {"Mesg-Id": 8}, first)
        self.assertEqual(self.heard(), entry(b"contacts", entry(b"2001",
                                                               entry(b"Icon-Id", b"1"))))
        # The user hears the new id too, so that her own contact asks for the new picture.
        self.assertEqual(self.own_news(), entry(b"contacts", entry(b"2001",
                                                                  entry(b"Icon-Id", b"1"))))
        self.assertEqual(self.identity(), "OK icon=1 picture=1500 nick=Alice status=")
        answer = self.ask_avatar(self.b, 40, 2001)
        self.assertEqual((answer.get("mesg-id"), answer.get("id"), answer.body),
                         (b"40", b"2001", first))

        self.a.send("ICON", {"Mesg-Id": 9}, second)
        self.assertEqual(self.heard(), entry(b"contacts", entry(b"2001",
                                                               entry(b"Icon-Id", b"2"))))
        self.assertEqual(self.own_news(), entry(b"contacts", entry(b"2001",
                                                                  entry(b"Icon-Id", b"2"))))
        self.assertEqual(self.ask_avatar(self.a, 41, 2001).body, second)
        # A later login carries the new id, for the user and for the contacts.
        self.assertEqual(profile_map(self.client().login("alice", "secret")).get("Icon-Id"),
                         b"2")
        record = profile_map(self.client().login("bob", "hunter2")).map("contacts").map("2001")
        self.assertEqual(record.get("Icon-Id"), b"2")

    def test_group_pictures_and_empty_bodies_change_nothing(self):
        self.a.send("ICON", {"Mesg-Id": 8, "Group-Id": 77}, picture(100))
        self.a.send("ICON", {"Mesg-Id": 9})
        self.a.send("CONTACT DETAIL", {"Mesg-Id": 10, "Online-Status": 2})
        # The presence is the next thing bob hears.
        self.assertEqual(self.heard(), entry(b"contacts", entry(b"2001",
                                                               entry(b"Online-Status", b"2"))))
        self.assertEqual(self.identity(), "OK icon=0 picture=0 nick=Alice status=")
        self.a.send("AVATAR", {"Mesg-Id": 42, "Id": 2001, "Size": 52})
        response = self.a.expect("RESPONSE")
        self.assertEqual(struct.unpack(">q", response.body)[0], 1)

    def test_unknown_users_are_refused(self):
        self.assertEqual(self.identity("nobody")[:3], "ERR")


if __name__ == "__main__":
    unittest.main()
