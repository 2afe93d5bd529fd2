"""Location reports: recorded in order, each user's last position kept,
damaged ones refused, nothing answered."""

import socket
import unittest

from control import Controller
from datamap import encode
from test_service import ServiceCase, until


class LocationReportsTest(ServiceCase):
    def test_reports_are_recorded_in_order_and_keep_the_last_position(self):
        control = Controller(self.server)
        a = self.online("alice", "secret")
        a.send("PLS LOC", {"Mesg-Id": 40},
               encode({"lat": "53.552898", "lng": "9.992600", "acc": "10.000000"}))
        a.send("PLS SUBMIT", {"Mesg-Id": 41}, encode({
            "Beacon0": {"id": "wa0 b", "sig": "-61", "type": "WiFi"},
            "Loc0": {"acc": "12", "lat": "1.5", "lng": "2.5", "type": "GPS"},
            "v": "1"}))
        a.send("PLS LOC", {"Mesg-Id": 42}, encode({"manual": "1", "name": "Paris, France"}))
        self.assertEqual(control.handle("PLSWAIT 5000 3"), ("OK 3", False))
        self.assertEqual(control.handle("PLSSEEN")[0].split(" ")[1:], [
            "LOC:alice:acc=10.000000,lat=53.552898,lng=9.992600",
            "SUBMIT:alice:Beacon0.id=wa0\\x20b,Beacon0.sig=-61,Beacon0.type=WiFi,"
            "Loc0.acc=12,Loc0.lat=1.5,Loc0.lng=2.5,Loc0.type=GPS,v=1",
            "LOC:alice:manual=1,name=Paris\\x2c\\x20France"])
        # The manual place had no position: the submission's stays.
        self.assertEqual(self.server.locations.position("alice"), ("1.5", "2.5", "12"))
        self.assertIsNone(self.server.locations.position("bob"))
        # Nothing is answered.
        a.sock.settimeout(0.3)
        with self.assertRaises(socket.timeout):
            a.read()

    def test_damaged_reports_are_refused_and_not_recorded(self):
        a = self.online("alice", "secret")
        bodies = [b"lat\0\0\x09short",
                  encode({"lat": "1", "lng": "2"}),
                  encode({"lat": "91", "lng": "2", "acc": "5"}),
                  encode({"lat": "x", "lng": "2", "acc": "5"}),
                  encode({"name": "nowhere"})]
        for i, body in enumerate(bodies):
            a.send("PLS LOC", {"Mesg-Id": 50 + i}, body)
        a.send("PLS SUBMIT", {"Mesg-Id": 60}, encode({"Loc0": {"lat": "1"}, "v": "1"}))
        a.send("PLS SUBMIT", {"Mesg-Id": 61}, encode({"Beacon0": {"id": "c1"}}))
        # A body that is no DataMap is refused before the handler; the others reach it.
        until(lambda: len(self.server.errors) == len(bodies) + 1)
        self.assertTrue(all(e[1].startswith("PLS ") for e in self.server.errors))
        refused = self.server.refusals.take()
        self.assertEqual(len(refused), 1)
        self.assertIn("'PLS LOC'", refused[0])
        self.assertEqual(self.server.locations.reports, [])
        control = Controller(self.server)
        self.assertTrue(control.handle("PLSWAIT 100 1")[0].startswith("ERR"))

    def test_reports_before_sign_in_are_ignored(self):
        c = self.client()
        c.send("PLS LOC", {"Mesg-Id": 1}, encode({"lat": "1", "lng": "2", "acc": "3"}))
        self.online("alice", "secret").send("PLS LOC", {"Mesg-Id": 2},
                                            encode({"lat": "4", "lng": "5", "acc": "6"}))
        self.server.locations.wait(1, 5)
        self.assertEqual([r.user_id for r in self.server.locations.reports], [2001])


if __name__ == "__main__":
    unittest.main()
