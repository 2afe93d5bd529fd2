"""Map tile requests over the chat connection: accepted inside the world, refused outside
it, and kept for the control channel."""

import struct
import unittest

from control import Controller
from test_service import ServiceCase, until


class TilesTest(ServiceCase):
    def tile(self, client, headers, mesg_id):
        client.send("TILE", dict(headers, **{"Mesg-Id": mesg_id}))
        response = client.expect("RESPONSE")
        self.assertEqual(response.get("mesg-id"), str(mesg_id).encode())
        return struct.unpack(">q", response.body)[0]

    def test_tiles_inside_the_world_are_accepted_and_others_refused(self):
        a = self.online("alice", "secret")
        cases = (({"x": 1, "y": 2, "z": 3}, 0), ({"x": 0, "y": 0, "z": 0}, 0),
                 ({"x": 8, "y": 0, "z": 3}, 1), ({"x": 0, "y": 0, "z": 17}, 1))
        for number, (headers, code) in enumerate(cases, 1):
            with self.subTest(headers=headers):
                self.assertEqual(self.tile(a, headers, 40 + number), code)
        # A coordinate that is no number is refused before the tiles see it.
        a.send("TILE", {"Mesg-Id": 50, "x": "a", "y": 0, "z": 1, "Last": 1})
        until(lambda: self.server.refusals.entries)
        self.assertIn("header 'x'", self.server.refusals.take()[0])
        reply = Controller(self.server).handle("TILESEEN")
        self.assertEqual(reply, ("OK 3-1-2 0-0-0 3-8-0 17-0-0", False))


if __name__ == "__main__":
    unittest.main()
