"""FLOOD: many messages from a scripted user in one control command."""

import unittest

from control import Controller
from test_service import ServiceCase


class FloodTest(ServiceCase):
    def test_messages_arrive_in_order_with_distinct_payloads(self):
        control = Controller(self.server)
        a = self.online("alice", "secret")
        self.assertEqual(control.handle("FLOOD bob alice 3 600"), ("OK 3", False))
        bodies = []
        for _ in range(3):
            first, second = a.expect("MESG"), a.expect("MESG")
            self.assertEqual((first.get("total-length"), second.get("last")), (b"600", b"1"))
            bodies.append(first.body + second.body)
        self.assertEqual([b[:2] for b in bodies], [b"0:", b"1:", b"2:"])
        self.assertEqual(bodies[1][2:6], b"bcde")
        self.assertEqual({len(b) for b in bodies}, {600})

    def test_a_first_index_continues_the_numbering(self):
        control = Controller(self.server)
        a = self.online("alice", "secret")
        self.assertEqual(control.handle("FLOOD bob alice 2 10 998"), ("OK 2", False))
        bodies = [a.expect("MESG").body for _ in range(2)]
        self.assertEqual(bodies, [b"998:klmnop", b"999:lmnopq"])

    def test_bad_arguments(self):
        control = Controller(self.server)
        for line in ("FLOOD bob alice 3", "FLOOD bob alice -1 10", "FLOOD bob alice x 10",
                     "FLOOD bob alice 3 10 -1", "FLOOD bob alice 3 10 0 0"):
            self.assertEqual(control.handle(line)[0][:3], "ERR", line)


if __name__ == "__main__":
    unittest.main()
