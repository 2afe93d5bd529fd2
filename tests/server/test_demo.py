import unittest

import demo
from accounts import Message
from chatserver import ChatServer


class DemoWorldTest(unittest.TestCase):
    def test_world_and_echo(self):
        with ChatServer() as server:
            bot = demo.build(server, "demo", "pw")
            svc = server.service
            me = svc.account("demo")
            self.assertEqual(len(me.contacts), len(demo.CONTACTS))
            self.assertEqual(sorted(svc.groups), [7001, 7002])
            self.assertEqual(svc.group(7002).members[me.id], 33)
            # The extended profile that the profile page shows.
            self.assertEqual(server.profiles.value("demo", b"ext.name1"), b"Robin")
            self.assertEqual(server.profiles.value("demo", b"ext.tags.2"), b"board games")
            # Registering asks for the captcha that its picture shows.
            self.assertEqual(server.web_requests.captcha_answer, demo.CAPTCHA)
            self.assertTrue(server.web_requests.captcha_image.startswith(b"\x89PNG\r\n"))
            self.assertEqual(len(me.stored), len(demo.STORED))
            self.assertEqual(server.client_commands.waiting("demo"),
                             [("lena", demo.REQUEST[2].encode())])

            # A message to the bot is answered; group messages and others are not.
            for target, group in ((bot.account.id, False), (7001, True),
                                  (svc.account("alice").id, False)):
                msg = Message(me.id, target, group, b"text/plain", 1, (0, 0))
                msg.body, msg.complete = "héllo".encode(), True
                svc.messages.append(msg)
            bot.poll()
            self.assertEqual(len(me.stored), len(demo.STORED) + 1)
            self.assertEqual(me.stored[-1].body, "You said: héllo".encode())
            self.assertEqual(me.stored[-1].source, bot.account.id)


if __name__ == "__main__":
    unittest.main()
