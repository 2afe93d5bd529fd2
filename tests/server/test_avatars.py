"""Avatar requests answered with pictures or failure codes; "CALLBACK" and
"UPDATE" sent on command."""

import struct
import unittest

from avatars import NOT_FOUND
from control import Controller
from test_service import ServiceCase


def code_of(response):
    return struct.unpack(">q", response.body)[0]


class AvatarsTest(ServiceCase):
    def ask(self, client, mesg_id, subject_id, group=False, size=50):
        headers = {"Mesg-Id": mesg_id, "Id": subject_id, "Size": size}
        if group:
            headers["Group"] = "T"
        client.send("AVATAR", headers)

    def test_a_held_picture_comes_back_whole_under_the_request_id(self):
        control = Controller(self.server)
        picture = bytes(range(256)) * 5  # long enough to be chunked
        self.server.avatars.set_image(2002, picture)
        self.assertEqual(control.handle("AVATAR g:77 \\x00gif"), ("OK", False))
        a = self.online("alice", "secret")
        self.ask(a, 31, 2002)
        answer = a.expect("AVATAR")
        self.assertEqual(answer.get("mesg-id"), b"31")
        self.assertEqual(answer.body, picture)
        self.assertGreater(len(a.raw), 2)  # profile, then at least two chunks
        self.ask(a, 32, 77, group=True)
        answer = a.expect("AVATAR")
        self.assertEqual((answer.get("mesg-id"), answer.get("group"), answer.body),
                         (b"32", b"T", b"\0gif"))
        # The group's picture is not the user's of the same id.
        self.ask(a, 33, 77)
        response = a.expect("RESPONSE")
        self.assertEqual((response.get("mesg-id"), code_of(response)), (b"33", NOT_FOUND))

    def test_acknowledged_first_when_asked(self):
        control = Controller(self.server)
        self.assertEqual(control.handle("AVATARACK on"), ("OK", False))
        self.assertEqual(control.handle("AVATAR 2002 png"), ("OK", False))
        a = self.online("alice", "secret")
        self.ask(a, 40, 2002)
        self.assertEqual(code_of(a.expect("RESPONSE")), 0)
        self.assertEqual(a.expect("AVATAR").body, b"png")
        self.assertEqual(control.handle("AVATAR 2002 -"), ("OK", False))
        self.ask(a, 41, 2002)
        self.assertEqual(code_of(a.expect("RESPONSE")), NOT_FOUND)

    def test_json_packets_on_command(self):
        control = Controller(self.server)
        a = self.online("alice", "secret")
        body = '{"correlation_id":"c1","n":1}'
        self.assertEqual(control.handle("CALLBACK alice " + body), ("OK 1", False))
        self.assertEqual(a.expect("CALLBACK").body, body.encode())
        self.assertEqual(control.handle('UPDATE alice {"updates":["x"]}'), ("OK 1", False))
        self.assertEqual(a.expect("UPDATE").body, b'{"updates":["x"]}')
        self.assertEqual(control.handle("CALLBACK nobody {}")[0][:3], "ERR")
        self.assertEqual(control.handle("AVATAR x y")[0][:3], "ERR")


if __name__ == "__main__":
    unittest.main()
