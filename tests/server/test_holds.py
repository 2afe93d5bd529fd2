"""Held users: their message blocks are received but neither answered nor
relayed until they are released."""

import unittest

from control import Controller
from test_service import ServiceCase, until


class HoldTest(ServiceCase):
    def send_block(self, client, block_id, body):
        client.send("MESG", {"Mesg-Id": block_id, "Content-Type": "text/plain",
                             "Mesg-Target": 0, "Target-Id": 2002, "Last": 1}, body)

    def test_held_blocks_are_swallowed_and_later_ones_answered(self):
        control = Controller(self.server)
        a, b = self.online("alice", "secret"), self.online("bob", "hunter2")
        self.assertEqual(control.handle("HOLD alice 1"), ("OK", False))
        self.send_block(a, 50, b"lost")
        until(lambda: control.handle("HELD alice") == ("OK 1", False))
        self.assertEqual(control.handle("HOLD alice 0"), ("OK", False))
        self.send_block(a, 51, b"kept")
        # The answer to 51 is the first one: nothing ever answers 50.
        self.assertEqual(a.expect("RESPONSE").get("mesg-id"), b"51")
        self.assertEqual(b.expect("MESG").body, b"kept")
        self.assertEqual(control.handle("HELD alice"), ("OK 1", False))
        self.assertEqual(control.handle("HELD bob"), ("OK 0", False))
        self.assertEqual([m.body for m in self.svc.messages], [b"kept"])

    def test_bad_arguments(self):
        control = Controller(self.server)
        self.assertEqual(control.handle("HOLD alice")[0][:3], "ERR")
        self.assertEqual(control.handle("HOLD nobody 1")[0][:3], "ERR")


if __name__ == "__main__":
    unittest.main()
