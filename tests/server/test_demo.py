import http.client
import json
import os
import subprocess
import sys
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
            # An idle client is pinged before its link would be given up.
            self.assertEqual(svc.ping_every, 30)
            # The user's own picture is served under the id the first profile names.
            self.assertEqual(me.icon_id, 1)
            self.assertTrue(server.avatars.image(me.id).startswith(b"\x89PNG\r\n"))
            public = [g[0] for g in demo.PUBLIC_GROUPS]
            self.assertEqual(sorted(svc.groups), [7001, 7002, demo.PASSWORD_GROUP[0]] + public)
            # The group to join by name asks for its password.
            self.assertEqual(svc.group(demo.PASSWORD_GROUP[0]).password, "rose42")
            self.assertNotIn(me.id, svc.group(demo.PASSWORD_GROUP[0]).members)
            self.assertEqual(svc.group(7002).members[me.id], 33)
            # The public groups speak English or German, and the user is in none of them.
            self.assertEqual({svc.group(i).language for i in public},
                             {demo.ENGLISH, demo.GERMAN})
            self.assertFalse(any(me.id in svc.group(i).members for i in public))
            # Discovery pages on through the English gaming groups.
            gaming = [i for i in public if demo.GAMING in svc.group(i).categories
                      and svc.group(i).language == demo.ENGLISH]
            self.assertGreater(len(gaming), 10)
            # The extended profile that the profile page shows.
            self.assertEqual(server.profiles.value("demo", b"ext.name1"), b"Robin")
            self.assertEqual(server.profiles.value("demo", b"ext.tags.2"), b"board games")
            # A contact's full extended profile and shared place, for the contact details.
            self.assertEqual(server.profiles.value("alice", b"ext.name3"), b"Moreau")
            self.assertEqual(server.profiles.value("alice", b"loc.name"), b"Lyon")
            # Registering asks for the captcha that its picture shows.
            self.assertEqual(server.web_requests.captcha_answer, demo.CAPTCHA)
            self.assertTrue(server.web_requests.captcha_image.startswith(b"\x89PNG\r\n"))
            self.assertEqual(len(me.stored), len(demo.STORED))
            # Book Club's chat has some history from its members, before now and in order,
            # kept for "MESG HIST" rather than counted as missed.
            said = server.history.conversation(me.id, 7002, True)
            self.assertEqual([(svc.accounts[m.source].name, m.body.decode()) for m in said],
                             [(n, t) for n, _, t in demo.BOOK_CLUB_HISTORY])
            self.assertTrue(all(m.source in svc.group(7002).members and m.complete
                                and m.stamp[0] < svc.clock() - 3600 for m in said))
            self.assertNotIn(7002, me.gmissed)
            web = server.web_services
            self.assertEqual(web.credits[me.id], demo.CREDITS)
            self.assertEqual(web.subscriptions[(me.id, 7001)]["product_id"], 1)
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

            # A rich message (a sent pack entry) comes back as the same card.
            card = Message(me.id, bot.account.id, False, b"image/jpeghtml", 1, (0, 0))
            card.body, card.complete = b"\xff\xd8\xff\xd9<p>Party time!</p>", True
            svc.messages.append(card)
            bot.poll()
            self.assertEqual((me.stored[-1].content_type, me.stored[-1].body),
                             (b"image/jpeghtml", card.body))

            # Other kinds are thanked for in words, not by their content type.
            for content_type, words in ((b"text/loc_link", b"location"),
                                        (b"image/jpeg", b"picture"),
                                        (b"text/image_link", b"picture"),
                                        (b"audio/x-speex", b"voice message"),
                                        (b"application/x-odd", b"message")):
                msg = Message(me.id, bot.account.id, False, content_type, 1, (0, 0))
                msg.body, msg.complete = b"...", True
                self.assertEqual(bot.answer(msg),
                                 (b"Thanks for the " + words + b".", "text/plain"))

    def test_a_facebook_sign_in_waives_the_next_captcha_and_names_the_account(self):
        from httpserver import HttpServer

        with ChatServer() as server, HttpServer(extras=False) as web:
            demo.build(server, "demo", "demo1234")
            fake = demo.start_facebook(server, web)
            self.assertEqual(server.web_requests.captcha_waivers, 0)
            redirect = "http://127.0.0.1:%d/connect/login_success.html" % web.port
            for _ in range(2):
                fake._allow(redirect)
            self.assertEqual(server.web_requests.captcha_waivers, 1)
            # The account registered with the token bears the Facebook user's name.
            token = fake.token_for(fake.current)
            self.assertEqual(server.web_requests.facebook_names(token), "Casey Demo")
            self.assertIsNone(server.web_requests.facebook_names("unknown"))

    def test_program_prints_the_chat_port_then_the_web_api_port(self):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo.py")
        with subprocess.Popen([sys.executable, script], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True) as process:
            try:
                chat_port = int(process.stdout.readline())
                web_port = int(process.stdout.readline())
                self.assertNotEqual(chat_port, web_port)
                c = http.client.HTTPConnection("127.0.0.1", web_port, timeout=5)
                c.request("POST", "/c/api.php", body=b"action=quorvane.locale.listlanguages",
                          headers={"Content-Type": "application/x-www-form-urlencoded; "
                                                 "charset=utf-8"})
                reply = json.loads(c.getresponse().read())
                c.close()
                self.assertEqual(reply[0]["name"], "languages")
                # The fake social network answers on the same port.
                c = http.client.HTTPConnection("127.0.0.1", web_port, timeout=5)
                c.request("GET", "/me?access_token=unknown")
                self.assertEqual(c.getresponse().status, 400)
                c.close()
                # So do the map pictures.
                for target in ("/staticmap?center=52.5,13.4&zoom=12&size=40x30",
                               "/tiles/12/2200/1343.png"):
                    c = http.client.HTTPConnection("127.0.0.1", web_port, timeout=5)
                    c.request("GET", target)
                    response = c.getresponse()
                    self.assertEqual((response.status, response.read()[:4]), (200, b"\x89PNG"))
                    c.close()
                # The control channel answers on the lines after the two ports.
                process.stdin.write("NOSUCHCOMMAND\n")
                process.stdin.flush()
                self.assertTrue(process.stdout.readline().startswith("ERR"))
            finally:
                process.stdin.close()
                process.wait(10)


if __name__ == "__main__":
    unittest.main()
