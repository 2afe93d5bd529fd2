"""The answered client commands: contact requests and answers, blocking,
removing contacts, groups, message history and profile queries."""

import struct
import unittest

from control import Controller
from datamap import DataMap
from test_service import ServiceCase, profile_map


def code_of(response):
    return struct.unpack(">q", response.body)[0]


class ClientCommandsTest(ServiceCase):
    def setUp(self):
        super().setUp()
        self.carol = self.svc.add_account("carol", "pw", 2003, "Carol")

    def command(self, client, command, headers, body=b""):
        """Sends a tracked command and returns the code of its answer."""
        client.send(command, dict(headers, **{"Mesg-Id": 91}), body)
        response = client.expect("RESPONSE")
        self.assertEqual(response.get("mesg-id"), b"91")
        return code_of(response)

    def test_contact_request_reaches_the_asked_user_and_waits_for_the_answer(self):
        a, b = self.online("alice", "secret"), self.online("bob", "hunter2")
        self.assertEqual(self.command(a, "CONTACT ADD", {"Name": "bob"}, b"add me"), 0)
        pushed = profile_map(b.expect("SUB PROFILE"))
        record = DataMap.parse(DataMap.parse(pushed.get("CONTACT_ADD")).get("2001"))
        self.assertEqual(record.get("MESG"), b"add me")
        self.assertEqual(record.get("Username"), b"alice")
        # Until answered, the request is part of bob's first profile too.
        control = Controller(self.server)
        self.assertEqual(control.handle("ASKED bob"), ("OK alice:add\\x20me", False))
        self.assertEqual(self.command(b, "CONTACT ADD RESP",
                                      {"Source-Id": 2001, "Accepted": 1}), 0)
        self.assertEqual(control.handle("ASKED bob"), ("OK", False))
        self.assertEqual(control.handle("CONTACTS bob"), ("OK alice", False))
        self.assertEqual(control.handle("CONTACTS alice"), ("OK bob", False))
        # Both are online, so both hear of the new contact at once, listed as a contact.
        for client, other, name in ((b, "2001", b"alice"), (a, "2002", b"bob")):
            with self.subTest(other=other):
                record = profile_map(client.expect("SUB PROFILE")).map("contacts").map(other)
                self.assertEqual(record.get("Username"), name)
                self.assertEqual(record.get("contact"), b"1")
        # Answered once only.
        self.assertEqual(self.command(b, "CONTACT ADD RESP", {"Source-Id": 2001}), 1)

    def test_scripted_request_is_in_the_first_profile_and_declining_lists_nobody(self):
        control = Controller(self.server)
        self.assertEqual(control.handle("ASKCONTACT carol alice hi\\x20there"), ("OK", False))
        a = self.client()
        requests = DataMap.parse(profile_map(a.login("alice", "secret")).get("CONTACT_ADD"))
        self.assertEqual(DataMap.parse(requests.get("2003")).get("MESG"), b"hi there")
        self.assertEqual(self.command(a, "CONTACT ADD RESP", {"Source-Id": 2003}), 0)
        self.assertEqual(control.handle("CONTACTS alice"), ("OK", False))
        self.assertNotIn(b"CONTACT_ADD", self.alice.profile_extra)

    def test_unknown_targets_are_refused(self):
        a = self.online("alice", "secret")
        # Nobody of that name or id: "no such user".
        self.assertEqual(self.command(a, "CONTACT ADD", {"Name": "nobody"}), 2)
        self.assertEqual(self.command(a, "CONTACT ADD", {"Target-Id": 9999}), 2)
        for command, headers in (("CONTACT ADD", {"Target-Id": 2001}),
                                 ("IGNORE", {"Target-Id": 9}),
                                 ("CONTACT UPDATE", {"Contact-Id": 2002, "Remove": 1}),
                                 ("GROUP UNSUB", {"Group-Id": 5})):
            with self.subTest(command=command, headers=headers):
                self.assertEqual(self.command(a, command, headers), 1)

    def test_blocking_and_removing_contacts(self):
        self.svc.add_contact("alice", "bob")
        a = self.online("alice", "secret")
        self.assertEqual(self.command(a, "IGNORE", {"Target-Id": 2002, "Private": "T",
                                                    "Group": "T"}), 0)
        self.assertEqual(self.alice.blocked, {2002: 3})
        self.assertEqual(self.command(a, "IGNORE", {"Target-Id": 2002, "Group": "T",
                                                    "Remove": "T"}), 0)
        self.assertEqual(self.alice.blocked, {2002: 1})
        self.assertEqual(self.command(a, "CONTACT UPDATE", {"Contact-Id": 2002, "Remove": 1}), 0)
        self.assertEqual(self.alice.contacts, {})

    def test_groups_joined_left_and_created(self):
        self.svc.add_group(77, "Hikers", "bob")
        a = self.online("alice", "secret")
        self.assertEqual(self.command(a, "GROUP SUBSCRIBE", {"Name": "Nobody"}), 2)
        self.assertEqual(self.command(a, "GROUP SUBSCRIBE", {"Name": "Hikers"}), 0)
        # The group reaches alice's list as her first profile would list it.
        joined = profile_map(a.expect("SUB PROFILE")).map("group_sub").map("77")
        self.assertEqual(joined.get("name"), b"Hikers")
        self.assertEqual(joined.map("2001").get("capabilities"), b"0")
        self.assertEqual(self.command(a, "GROUP SUBSCRIBE", {"Name": "Hikers"}), 11)
        self.assertEqual(self.svc.group(77).members[2001], 0)
        self.assertEqual(self.command(a, "GROUP UNSUB", {"Group-Id": 77}), 0)
        self.assertNotIn(2001, self.svc.group(77).members)
        self.assertEqual(self.command(a, "GROUP CREATE", {"Name": "Club", "Desc": "chat group",
                                                          "Content-Length": 0}), 0)
        created = self.svc.group(101)
        self.assertEqual((created.name, created.desc, created.members), ("Club", "chat group",
                                                                         {2001: 33}))

    def test_an_owner_who_leaves_comes_back_a_plain_member(self):
        self.svc.add_group(80, "Book Club", "alice", members=["bob"])
        a = self.online("alice", "secret")
        self.assertEqual(self.command(a, "GROUP UNSUB", {"Group-Id": 80}), 0)
        self.assertEqual(self.svc.group(80).owner, 0)
        self.assertEqual(self.command(a, "GROUP SUBSCRIBE", {"Name": "Book Club"}), 0)
        joined = profile_map(a.expect("SUB PROFILE")).map("group_sub").map("80")
        # The client makes whoever "owner" names the owner, so it must be gone.
        self.assertIsNone(joined.get("owner"))
        self.assertEqual((joined.map("2001").get("capabilities"),
                          joined.map("2002").get("capabilities")), (b"0", b"0"))
        self.assertEqual(self.svc.group(80).members, {2001: 0, 2002: 0})

    def test_fellow_members_who_are_not_contacts_come_with_their_public_records(self):
        self.svc.add_contact("alice", "bob")
        self.svc.add_group(80, "Book Club", "bob", members=["alice", "carol"])
        self.svc.add_group(81, "Walkers", "carol")
        self.carol.presence = 2
        # The first profile: bob as a contact, carol as a fellow member only.
        contacts = profile_map(self.client().login("alice", "secret")).map("contacts")
        self.assertEqual(contacts.map("2002").get("contact"), b"1")
        carol = contacts.map("2003")
        self.assertEqual((carol.get("Username"), carol.get("Nickname"),
                          carol.get("Online-Status"), carol.get("contact")),
                         (b"carol", b"Carol", b"2", None))
        # A group joined later brings its members' records along.
        a = self.online("alice", "secret")
        self.assertEqual(self.command(a, "GROUP SUBSCRIBE", {"Name": "Walkers"}), 0)
        joined = profile_map(a.expect("SUB PROFILE"))
        self.assertIsNotNone(joined.map("group_sub").get("81"))
        self.assertEqual(joined.map("contacts").map("2003").get("Nickname"), b"Carol")
        # A fellow member's presence reaches her as a contact's does.
        self.online("carol", "pw")
        heard = profile_map(a.expect("SUB PROFILE")).map("contacts").map("2003")
        self.assertEqual(heard.get("Online-Status"), b"1")

    def test_an_owner_mods_and_kicks_and_a_plain_member_cannot(self):
        self.svc.add_group(80, "Book Club", "alice", members=["bob", "carol"])
        a = self.online("alice", "secret")
        b = self.online("bob", "hunter2")
        a.expect("SUB PROFILE")  # bob's presence
        # A plain member's action is dropped: nobody hears of it.
        b.send("GROUP ADMIN", {"Group-Id": 80, "Target-Id": 2003, "Action": 2})
        self.assertEqual(self.svc.group(80).members[2003], 0)
        # The owner's: every member online hears it, and the server keeps it.
        a.send("GROUP ADMIN", {"Group-Id": 80, "Target-Id": 2003, "Action": 2})
        for client in (a, b):
            told = client.expect("GROUP ADMIN")
            self.assertEqual((told.get("group-id"), told.get("target-id"), told.get("source-id"),
                              told.get("action")), (b"80", b"2003", b"2001", b"2"))
        self.assertEqual(self.svc.group(80).members[2003], 2)
        # The owner himself is out of reach.
        b.send("GROUP ADMIN", {"Group-Id": 80, "Target-Id": 2001, "Action": 16})
        # A kick: the "GROUP ADMIN" 16, then the member leaves the group.
        a.send("GROUP ADMIN", {"Group-Id": 80, "Target-Id": 2002, "Action": 16})
        self.assertEqual(b.expect("GROUP ADMIN").get("action"), b"16")
        self.assertEqual(a.expect("GROUP ADMIN").get("action"), b"16")
        left = a.expect("GROUP UPDATE")
        update = DataMap.parse(left.body)
        self.assertEqual((update.get("Group-Id"), update.get("Type"), update.get("Contact-Id")),
                         (b"80", b"1", b"2002"))
        self.assertEqual(self.svc.group(80).members, {2001: 33, 2003: 2})
        control = Controller(self.server)
        self.assertEqual(control.handle("MEMBERS 80"), ("OK alice:33 carol:2", False))
        self.assertEqual(control.handle("PRESENCEOF bob"), ("OK 1", False))

    def test_joining_needs_the_password_and_room_and_finds_names_in_any_case(self):
        self.svc.add_group(78, "secret garden", "bob")
        self.svc.add_group(79, "Full House", "bob", members=["carol"])
        control = Controller(self.server)
        self.assertEqual(control.handle("GROUPPASSWORD 78 rose\\x2042")[0], "OK")
        self.assertEqual(control.handle("GROUPLIMIT 79 2")[0], "OK")
        a = self.online("alice", "secret")
        self.assertEqual(self.command(a, "GROUP SUBSCRIBE", {"Name": "Secret Garden"}), 13)
        self.assertEqual(self.command(a, "GROUP SUBSCRIBE", {"Name": "secret garden"},
                                      b"tulip"), 13)
        self.assertNotIn(2001, self.svc.group(78).members)
        self.assertEqual(self.command(a, "GROUP SUBSCRIBE", {"Name": "SECRET garden"},
                                      b"rose 42"), 0)
        a.expect("SUB PROFILE")
        self.assertEqual(self.svc.group(78).members[2001], 0)
        self.assertEqual(self.command(a, "GROUP SUBSCRIBE", {"Name": "full house"}), 17)
        self.assertNotIn(2001, self.svc.group(79).members)

    def test_history_starts_and_ends_and_profiles_are_answered(self):
        a = self.online("alice", "secret")
        a.send("MESG HIST", {"Mesg-Id": 5, "From-Private": "0.0", "Source-Id": 2002,
                             "Count": 20})
        self.assertEqual([code_of(a.expect("RESPONSE")) for _ in range(2)], [0, 8])
        a.send("SUB PROFILE QUERY", {"Mesg-Id": 6}, b"Sub-Id\0\0\x042002")
        result = DataMap.parse(a.expect("SUB PROFILE QUERY RESULT").body)
        self.assertEqual((result.get("Sub-Id"), result.get("Nickname"),
                          result.get("Online-Status")), (b"2002", b"Bob", b"1"))

    def test_control_arguments(self):
        control = Controller(self.server)
        self.assertTrue(control.handle("ASKCONTACT carol")[0].startswith("ERR"))
        self.assertTrue(control.handle("ASKED nobody")[0].startswith("ERR"))


if __name__ == "__main__":
    unittest.main()
