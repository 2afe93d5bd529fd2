"""The users' own profile data: stored from "SUB PROFILE UPDATE", given back
in the next first profile and in profile queries."""

import unittest

from control import Controller
from datamap import DataMap
from test_service import ServiceCase, entry, profile_map, until

EXT = entry(b"name1", b"Ada") + entry(b"sex", b"2") + entry(b"utc_offset", b"")


class ProfileDataTest(ServiceCase):
    def update(self, client, body, count):
        client.send("SUB PROFILE UPDATE", {"Mesg-Id": 40 + count}, body)
        until(lambda: len(self.server.profiles.updates) == count)

    def test_update_comes_back_at_the_next_sign_in_byte_for_byte(self):
        a = self.online("alice", "secret")
        self.update(a, entry(b"user_data.ext", EXT), 1)
        self.update(a, entry(b"user_acl.ext", entry(b"a", b"14") + entry(b"b", b"0")), 2)
        a.close()

        first = profile_map(self.client().login("alice", "secret"))
        self.assertEqual(first.get("user_data"), entry(b"ext", EXT))
        self.assertEqual(first.map("user_acl").map("ext").get("a"), b"14")
        # Nobody else's profile changed.
        self.assertIsNone(profile_map(self.client().login("bob", "hunter2")).get("user_data"))

    def test_paths_set_and_remove_single_values(self):
        a = self.online("alice", "secret")
        self.update(a, entry(b"user_data.ext", EXT) + entry(b"user_data.extgroup.12", b"3"), 1)
        self.assertEqual(self.server.profiles.value("alice", b"extgroup.12"), b"3")
        # An empty value removes the key, and the nested map it leaves empty.
        self.update(a, entry(b"user_data.extgroup.12", b""), 2)
        self.assertEqual(self.server.profiles.value("alice"), entry(b"ext", EXT))
        # Withdrawing a category, and keys of no profile map, which are ignored.
        self.update(a, entry(b"other", b"x") + entry(b"user_data.ext", b""), 3)
        self.assertEqual(self.server.profiles.value("alice"), b"")

    def test_profile_query_carries_the_profile_data(self):
        a = self.online("alice", "secret")
        self.update(a, entry(b"user_data.ext", EXT), 1)
        a.send("SUB PROFILE QUERY", {"Mesg-Id": 6}, entry(b"Sub-Id", b"2001"))
        result = DataMap.parse(a.expect("SUB PROFILE QUERY RESULT").body)
        self.assertEqual(result.get("Sub-Id"), b"2001")
        self.assertEqual(result.map("user_data").get("ext"), EXT)

    def test_damaged_update_changes_nothing(self):
        a = self.online("alice", "secret")
        self.update(a, entry(b"user_data.ext", EXT), 1)
        a.send("SUB PROFILE UPDATE", {"Mesg-Id": 50}, b"user_data.ext\0\0\x09short")
        # No DataMap: refused before the handler.
        until(lambda: self.server.refusals.entries)
        self.assertIn("SUB PROFILE UPDATE", self.server.refusals.take()[0])
        self.assertEqual(self.server.profiles.value("alice", b"ext"), EXT)

    def test_control_reads_the_stored_values(self):
        a = self.online("alice", "secret")
        self.update(a, entry(b"user_data.ext", EXT), 1)
        control = Controller(self.server)
        self.assertEqual(control.handle("USERDATA alice ext.name1"), ("OK Ada", False))
        self.assertEqual(control.handle("USERDATA alice ext.utc_offset"), ("OK", False))
        self.assertTrue(control.handle("USERDATA alice ext.home")[0].startswith("ERR"))
        self.assertTrue(control.handle("USERDATA nobody")[0].startswith("ERR"))


if __name__ == "__main__":
    unittest.main()
