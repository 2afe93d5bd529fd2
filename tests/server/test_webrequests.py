"""Tunnelled web requests: scripted and default replies, chunked bodies,
holds, and the registration endpoints with their captcha round."""

import struct
import unittest

from control import Controller
from datamap import encode
from packet import Packet
from requestshapes import client_query
from test_service import Client, ServiceCase
from webrequests import CAPTCHA_IMAGE, TAKEN


def reply_body(packet):
    """The body of the HTTP response a "URL" reply carries."""
    head, _, body = packet.body.partition(b"\r\n\r\n")
    return head.split(b"\r\n")[0], dict(
        line.split(b": ", 1) for line in head.split(b"\r\n")[1:]), body


class WebRequestsTest(ServiceCase):
    def setUp(self):
        super().setUp()
        self.control = Controller(self.server)

    def test_a_chunked_url_query_is_joined_and_answered_under_its_id(self):
        a = self.online("alice", "secret")
        params = "format=json&x=" + "y" * 1200
        # An endpoint that a test made up (scripted) and nothing serves echoes the request.
        self.server.web_requests.declare("query", "echo")
        body = encode({"url": "echo", "parameters": params})
        first, rest = body[:512], body[512:]
        a.send("URL QUERY", {"Mesg-Id": 70, "Total-Length": len(body)}, first)
        a.send("URL QUERY", {"Mesg-Id": 71, "Correlation-Id": 70}, rest[:512])
        a.send("URL QUERY", {"Mesg-Id": 72, "Correlation-Id": 70, "Last": 1}, rest[512:])
        answer = a.expect("URL")
        self.assertEqual(answer.get("mesg-id"), b"70")
        status, _, echoed = reply_body(answer)
        self.assertEqual((status, echoed), (b"HTTP/1.1 200 OK", body))
        self.assertEqual(self.control.handle("WEBSEEN"),
                         ("OK query:echo:3:%d" % len(body), False))

    def test_scripted_replies_codes_and_holds_per_name(self):
        a = self.online("alice", "secret")
        for line in ("WEBREPLY provif search http 404 none",
                     "WEBREPLY command stats command 7 {\"e\":1}",
                     "WEBREPLY url /x code 13",
                     "WEBREPLY url /held hold",
                     "WEBREPLY url /free http 200 free"):
            self.assertEqual(self.control.handle(line), ("OK", False))
        a.send("PROVIF QUERY", {"Mesg-Id": 1, "Last": 1}, encode({"action": "search"}))
        status, _, body = reply_body(a.expect("URL"))
        self.assertEqual((status, body), (b"HTTP/1.1 404 Not Found", b"none"))
        a.send("COMMAND", {"Mesg-Id": 2, "Action": "stats", "Last": 1}, b"{}")
        resp = a.expect("COMMAND RESP")
        self.assertEqual((resp.get("mesg-id"), resp.get("code"), resp.body), (b"2", b"7",
                                                                                b'{"e":1}'))
        a.send("URL", {"Mesg-Id": 3}, b"https://h/x?a=1")
        response = a.expect("RESPONSE")
        self.assertEqual((response.get("mesg-id"), struct.unpack(">q", response.body)[0]),
                         (b"3", 13))
        a.send("URL", {"Mesg-Id": 4}, b"https://h/held")
        a.send("URL", {"Mesg-Id": 5}, b"https://h/free")
        self.assertEqual(self.control.handle("WEBWAIT 2000 5"), ("OK", False))
        self.assertEqual(self.control.handle("WEBURL 4"), ("OK https://h/free", False))
        self.assertEqual(self.control.handle("WEBURL 5")[0][:3], "ERR")
        self.assertEqual(self.control.handle("WEBWAIT 10 6")[0][:3], "ERR")
        self.assertEqual(a.expect("URL").get("mesg-id"), b"5")
        self.assertEqual(self.control.handle("WEBRELEASE"), ("OK 1", False))
        self.assertEqual(a.expect("URL").get("mesg-id"), b"4")
        self.assertEqual(self.control.handle("WEBREPLY nope x hold")[0][:3], "ERR")

    def test_requests_the_service_reads_differently_are_refused_with_the_reason(self):
        a = self.online("alice", "secret")
        send = "format=json&action=quorvane%2emessage%2epack%2eentry%2esend&message_entry_id=101"
        cases = (
            # (command, headers, body, words of the reason)
            ("URL QUERY", {}, {"url": "api", "parameters": send + "&message_content="
                                                                "%257B%257D&target_id=2002"},
             "not a JSON object once decoded"),
            ("URL QUERY", {}, {"url": "api", "parameters": send + "&target_id=2002"},
             "missing parameter 'message_content'"),
            ("URL QUERY", {}, {"url": "api", "parameters": send + "&target_id=2002"
                                                                "&message_content=%7b%7d"},
             "out of order"),
            ("URL QUERY", {}, {"url": "api", "parameters": send + "&message_content=%7b%7d"
                                                                "&target_id=1&target_id=2"},
             "repeated"),
            ("URL QUERY", {}, {"url": "api", "parameters": send + "&message_content=%7b%7d"
                                                                "&target_id=1&is_group=0"},
             "'is_group': not 1"),
            ("URL QUERY", {}, {"url": "api", "parameters": "format=json&action=quorvane.group."
                               "create&name=Tea+Cake&user_id=1&hidden=0&adult=0&agree_terms=1"},
             "raw '+'"),
            # The request queue's coder writes lower-case hexadecimal digits.
            ("URL QUERY", {}, {"url": "api", "parameters": "format=json&action=quorvane.group."
                               "create&name=Tea%2FCake&user_id=1&hidden=0&adult=0&agree_terms=1"},
             "not URL-encoded"),
            ("URL QUERY", {}, {"url": "product", "parameters": "format=datamap&product_id=1&d=x"
                                                               "&v=1&prem=1&extra=2"},
             "unexpected parameter 'extra'"),
            ("URL QUERY", {}, {"url": "purchase", "parameters": "format=json&basket=1|2"},
             "'format'"),
            ("URL QUERY", {}, {"url": "notify", "parameters": "format=json&timestamp=1%"
                                                              "&device_id=2&language=en"},
             "without two hex digits"),
            ("URL QUERY", {}, {"url": "notify_clear", "parameters": "format=json&device_id=2"
                                                                    "&timestamp=1", "x": "1"},
             "body keys"),
            ("PROVIF QUERY", {}, {"action": "quorvane_contact_info", "parameters": "&id=5"},
             "has no '='"),
            ("PROVIF QUERY", {}, {"action": "quorvane_find_contact", "parameters": ""},
             "empty"),
            ("PROVIF QUERY", {}, {"action": "quorvane_groups", "parameters":
                                  "offset=0&max_results=5&safe=1&lat=1.5&lon=2.000000"},
             "six decimals"),
            ("COMMAND", {"Action": "get_group_stats", "Content-Type": "application/json",
                         "Version": 2, "Language": "en"}, b'{"id":77}\n', "body"),
            ("COMMAND", {"Action": "get_group_stats", "Content-Type": "application/json",
                         "Version": 1, "Language": "en"}, b'{"id":"77"}\n', "Version"),
            ("COMMAND", {"Action": "get_achievements", "Content-Type": "application/json",
                         "Version": 2, "Language": "en"}, b"", "Last-Data-Version"),
            ("URL", {}, b"http://web.test/ajax/createAccount.php?lang=en&app_id=00000"
                        b"&email=a%40b&password=p", "missing parameter 'captcha_key'"),
        )
        for mesg_id, (command, headers, body, why) in enumerate(cases, 1):
            with self.subTest(why):
                payload = encode(body) if isinstance(body, dict) else body
                a.send(command, dict(headers, **{"Mesg-Id": mesg_id, "Last": 1}), payload)
                if command == "COMMAND":
                    answer = a.expect("COMMAND RESP")
                    self.assertEqual(answer.get("code"), b"400")
                    reason = answer.body
                else:
                    answer = a.expect("URL")
                    status, _, reason = reply_body(answer)
                    self.assertEqual(status, b"HTTP/1.1 400 Bad Request")
                self.assertEqual(answer.get("mesg-id"), str(mesg_id).encode())
                self.assertIn(why, reason.decode())
                refusals = self.server.refusals.take()
                self.assertEqual(len(refusals), 1)
                self.assertIn(why, refusals[0])
        # The control channel hands the refusals over once.
        a.send("PROVIF QUERY", {"Mesg-Id": 99, "Last": 1}, encode({"action": "nothing"}))
        a.expect("URL")
        self.assertIn("unknown provif 'nothing'", self.control.handle("REFUSED")[0])
        self.assertEqual(self.control.handle("REFUSED"), ("OK", False))


class RegistrationTest(ServiceCase):
    def setUp(self):
        super().setUp()
        self.control = Controller(self.server)
        self.c = self.client()

    def ask(self, mesg_id, path, **query):
        if "request_captcha" not in query:
            query = dict(dict(captcha_key="", captcha_response=""), **query)
            query = [(k, query[k]) for k in ("email", "password", "captcha_key",
                                              "captcha_response")]
        else:
            query = list(query.items())
        url = "https://www.test" + path + "?lang=en&app_id=00000&" + client_query(*query)
        self.c.send("URL", {"Mesg-Id": mesg_id}, url.encode())
        answer = self.c.expect("URL")
        self.assertEqual(answer.get("mesg-id"), str(mesg_id).encode())
        return reply_body(answer)

    def test_without_captcha_the_account_is_made_and_can_log_in(self):
        _, _, body = self.ask(1, "/ajax/createAccount.php", request_captcha="-5")
        self.assertEqual(body, b"NO_CAPTCHA")
        _, headers, body = self.ask(2, "/ajax/createAccount.php", email="new@x.example",
                                    password="pw1", captcha_key="-5", captcha_response="")
        self.assertEqual((body, headers.get(b"newfbc")), (b"OK", None))
        self.c.login("new@x.example", "pw1")
        _, _, body = self.ask(3, "/c/fbregister.php", email="fb@x.example", password="p",
                              captcha_key="1", captcha_response="")
        self.assertEqual(body, b"OK")
        self.assertEqual(self.control.handle("REGISTERED"),
                         ("OK new@x.example:0 fb@x.example:1", False))

    def test_captcha_round_wrong_answers_and_refusals(self):
        self.assertEqual(self.control.handle("CAPTCHA abc"), ("OK", False))
        _, _, body = self.ask(1, "/ajax/createAccount.php", request_captcha="77")
        self.assertEqual(body, CAPTCHA_IMAGE)
        _, _, body = self.ask(2, "/ajax/createAccount.php", email="n@x", password="p",
                              captcha_key="77", captcha_response="zzz")
        self.assertEqual(body, b"INCORRECT_CAPTCHA")
        # The key was used up: the right answer now needs a new captcha.
        _, _, body = self.ask(3, "/ajax/createAccount.php", email="n@x", password="p",
                              captcha_key="77", captcha_response="abc")
        self.assertEqual(body, b"INCORRECT_CAPTCHA")
        self.ask(4, "/ajax/createAccount.php", request_captcha="78")
        # What people read off the picture they may type in either case.
        _, _, body = self.ask(5, "/ajax/createAccount.php", email="n@x", password="p",
                              captcha_key="78", captcha_response="AbC")
        self.assertEqual(body, b"OK")
        self.assertEqual(self.control.handle("CAPTCHA -"), ("OK", False))
        # A name that is taken is refused with a sentence a person can read.
        _, _, body = self.ask(6, "/ajax/createAccount.php", email="n@x", password="p")
        self.assertEqual(body, TAKEN)
        self.assertEqual(body, b"That user name is already taken.")
        self.assertEqual(self.control.handle("REGREFUSE NOT_AUTHORISED"), ("OK", False))
        _, _, body = self.ask(7, "/ajax/createAccount.php", email="m@x", password="p")
        self.assertEqual(body, b"NOT_AUTHORISED")

    def test_facebook_registration_creates_or_updates_and_a_waiver_skips_the_captcha(self):
        self.assertEqual(self.control.handle("CAPTCHA abc"), ("OK", False))
        self.server.web_requests.captcha_waivers = 1
        _, _, body = self.ask(1, "/ajax/createAccount.php", request_captcha="9")
        self.assertEqual(body, b"NO_CAPTCHA")
        _, headers, body = self.ask(2, "/c/fbregister.php", email="42@fb.x", password="tok1",
                                    captcha_key="9", captcha_response="")
        self.assertEqual((body, headers.get(b"newfbc")), (b"OK", b"1"))
        # The waiver is used up: the next one needs the captcha again.
        _, _, body = self.ask(3, "/ajax/createAccount.php", request_captcha="10")
        self.assertEqual(body, CAPTCHA_IMAGE)
        _, headers, body = self.ask(4, "/c/fbregister.php", email="42@fb.x", password="tok2",
                                    captcha_key="10", captcha_response="abc")
        self.assertEqual((body, headers.get(b"newfbc")), (b"OK", b"0"))
        self.assertEqual(self.server.service.account("42@fb.x").password, "tok2")
        # The account-creation endpoint still refuses a name that is taken.
        self.assertEqual(self.control.handle("CAPTCHA -"), ("OK", False))
        _, _, body = self.ask(5, "/ajax/createAccount.php", email="42@fb.x", password="p")
        self.assertEqual(body, TAKEN)

    def test_a_new_facebook_account_is_named_after_the_facebook_user(self):
        names = {"tok-ana": "Ana Lima"}
        self.server.web_requests.facebook_names = names.get
        for mesg_id, (email, token) in enumerate((("7@fb.x", "tok-ana"), ("8@fb.x", "tok-?")), 1):
            _, headers, body = self.ask(mesg_id, "/c/fbregister.php", email=email,
                                        password=token, captcha_key="", captcha_response="")
            self.assertEqual((body, headers.get(b"newfbc")), (b"OK", b"1"))
        self.assertEqual(self.server.service.account("7@fb.x").nickname, "Ana Lima")
        # A token nobody knows leaves the account named as its user name.
        self.assertEqual(self.server.service.account("8@fb.x").nickname, "8@fb.x")
        # Registering a known account again keeps its name; the other endpoint names nobody.
        names["tok-ana"] = "Ana Lima-Souza"
        self.ask(3, "/c/fbregister.php", email="7@fb.x", password="tok-ana", captcha_key="",
                 captcha_response="")
        self.assertEqual(self.server.service.account("7@fb.x").nickname, "Ana Lima")
        self.ask(4, "/ajax/createAccount.php", email="plain@x", password="tok-ana",
                 captcha_key="", captcha_response="")
        self.assertEqual(self.server.service.account("plain@x").nickname, "plain@x")


if __name__ == "__main__":
    unittest.main()
