"""The web API on the HTTP test server: form bodies in both encodings, the list
replies, unknown actions, the call log and the control channel."""

import http.client
import json
import unittest
import urllib.parse

import webapi
from httpserver import HttpServer, Response

BOUNDARY = "0xKhTmLbOuNdArY-ABC"


def multipart(fields, files=()):
    """A body as the client's form request writes it."""
    parts = []
    for name, value in fields:
        parts.append(b'Content-Disposition: form-data; name="%s"\r\n\r\n%s'
                     % (name.encode(), value.encode()))
    for name, file_name, content_type, data in files:
        parts.append(b'Content-Disposition: form-data; name="%s"; filename="%s"\r\n'
                     b"Content-Type: %s\r\n\r\n%s"
                     % (name.encode(), file_name.encode(), content_type.encode(), data))
    separator = b"\r\n--" + BOUNDARY.encode() + b"\r\n"
    return (b"--" + BOUNDARY.encode() + b"\r\n" + separator.join(parts)
            + b"\r\n--" + BOUNDARY.encode() + b"--\r\n")


class WebApiTest(unittest.TestCase):
    def setUp(self):
        self.server = HttpServer(extras=False).start()
        self.api = webapi.start(self.server)

    def tearDown(self):
        self.server.stop()

    def call(self, body, content_type, method="POST", target=webapi.API_PATH):
        c = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=5)
        c.request(method, target, body=body, headers={"Content-Type": content_type})
        response = c.getresponse()
        data = response.read()
        c.close()
        self.assertEqual(response.status, 200)
        self.assertIn("application/json", response.getheader("Content-Type"))
        return json.loads(data.decode("utf-8"))

    def post(self, fields):
        return self.call(urllib.parse.urlencode(fields).encode(),
                         "application/x-www-form-urlencoded; charset=utf-8")

    def fetch(self, target, method="GET", body=None, headers=None):
        c = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=5)
        c.request(method, target, body=body, headers=headers or {})
        response = c.getresponse()
        data = response.read()
        c.close()
        return response, data

    def test_store_products_are_plain_arrays_with_icons_here(self):
        bots = self.post([("action", "quorvane.product.list"), ("user_id", "2000"),
                          ("product_type_id", "5")])
        self.assertEqual([p["productId"] for p in bots], [51, 52, 54])
        self.assertEqual(bots[0]["children"], [{"productId": 53, "credits": 750, "days": 90}])
        icon = urllib.parse.urlsplit(bots[0]["imageUrl"])
        self.assertEqual(icon.netloc, "127.0.0.1:%d" % self.server.port)
        response, data = self.fetch(icon.path)
        self.assertEqual((response.status, response.getheader("Content-Type")),
                         (200, "image/png"))
        self.assertTrue(data.startswith(b"\x89PNG"))
        self.assertEqual(self.fetch(webapi.ICON_PATH + "99.png")[0].status, 404)
        packs = self.post([("action", "quorvane.product.list"), ("product_type_id", "6"),
                           ("user_id", "2000")])
        self.assertEqual([p["productType"] for p in packs], [6, 6, 6, 6])
        # Without the user: not a call the service reads as the list.
        response, _ = self.fetch(webapi.API_PATH, "POST",
                                 b"action=quorvane.product.list&product_type_id=5",
                                 {"Content-Type": "application/x-www-form-urlencoded; "
                                                  "charset=utf-8"})
        self.assertEqual(response.status, 400)
        self.assertEqual(len(self.api.refusals.take()), 1)

    def test_the_credits_page_is_shown_signed_in(self):
        class Credits:
            def balance(self, user):
                return 1500 if user == "demo" else None

        self.api.credits = Credits()
        target = (webapi.SIGN_IN_PATH + "?platform=mac&email=demo&md5=" + "a" * 32
                  + "&redirect=" + urllib.parse.quote(webapi.CREDITS_PATH, safe=""))
        response, _ = self.fetch(target)
        self.assertEqual((response.status, response.getheader("Location")),
                         (302, webapi.CREDITS_PATH))
        cookie = response.getheader("Set-Cookie").split(";")[0]
        _, page = self.fetch(webapi.CREDITS_PATH, headers={"Cookie": cookie})
        self.assertIn(b"Signed in as demo", page)
        self.assertIn(b"<b>1500</b> Quorvane Credits", page)
        _, page = self.fetch(webapi.CREDITS_PATH)
        self.assertIn(b"Please sign in", page)
        # Elsewhere than this site, or without the account: no sign-in.
        response, _ = self.fetch(webapi.SIGN_IN_PATH + "?email=demo&md5=" + "a" * 32
                                 + "&redirect=//evil.example/")
        self.assertEqual(response.getheader("Location"), "/")
        self.assertEqual(self.fetch(webapi.SIGN_IN_PATH + "?email=&md5=x")[0].status, 403)

    def test_buying_credits_asks_first_and_then_says_what_was_added(self):
        class Credits:
            def __init__(self):
                self.total = 1500

            def balance(self, user):
                return self.total if user == "demo" else None

            def add_credits(self, user, amount):
                self.total += amount

        credits = self.api.credits = Credits()
        cookie = webapi.SESSION_COOKIE + "=demo"
        form = {"Cookie": cookie, "Content-Type": "application/x-www-form-urlencoded"}

        def buy(body, method="POST"):
            if method == "GET":
                return self.fetch(webapi.BUY_CREDITS_PATH + "?" + body, "GET", None,
                                  {"Cookie": cookie})
            return self.fetch(webapi.BUY_CREDITS_PATH, "POST", body.encode(), form)

        _, listing = self.fetch(webapi.CREDITS_PATH, headers={"Cookie": cookie})
        self.assertIn(b'action="%s"' % webapi.BUY_CREDITS_PATH.encode(), listing)
        self.assertIn(b"button{font:inherit", listing)
        # Buy only asks; Cancel leads back to the credits page.
        response, question = buy("amount=500")
        self.assertEqual(response.status, 200)
        self.assertIn(b"Buy 500 credits for $4.99?", question)
        self.assertIn(b'name="confirm"', question)
        self.assertIn(b'<form method="get" action="%s"><button type="submit" '
                      b'class="secondary">Cancel</button>' % webapi.CREDITS_PATH.encode(),
                      question)
        self.assertEqual(credits.total, 1500)
        # Confirm charges once and the next page says so above the balance, only once.
        response, _ = buy("amount=500&confirm=1")
        self.assertEqual((response.status, response.getheader("Location")),
                         (303, webapi.CREDITS_PATH))
        self.assertEqual(credits.total, 2000)
        _, page = self.fetch(webapi.CREDITS_PATH, headers={"Cookie": cookie})
        notice = page.index(b"500 credits were added to your balance.")
        self.assertLess(notice, page.index(b"<b>2000</b> Quorvane Credits"))
        _, page = self.fetch(webapi.CREDITS_PATH, headers={"Cookie": cookie})
        self.assertNotIn(b"were added", page)
        # Neither a package not on sale, a confirmation fetched by link, nor a stranger buys.
        for body, method, headers in (("amount=7", "POST", form),
                                      ("amount=7&confirm=1", "POST", form),
                                      ("amount=x&confirm=1", "POST", form),
                                      ("amount=500&confirm=1", "GET", None),
                                      ("amount=500&confirm=1", "POST",
                                       {"Content-Type": "application/x-www-form-urlencoded"})):
            if headers is None:
                response, _ = buy(body, "GET")
            else:
                response, _ = self.fetch(webapi.BUY_CREDITS_PATH, method, body.encode(),
                                         headers)
            self.assertEqual((response.status, response.getheader("Location")),
                             (303, webapi.CREDITS_PATH), body)
        self.assertEqual(credits.total, 2000)

    def test_languages_in_both_body_encodings(self):
        for reply in (self.post([("action", "quorvane.locale.listlanguages")]),
                      self.call(multipart([("action", "quorvane.locale.listlanguages")]),
                                "multipart/form-data; charset=utf-8; boundary=" + BOUNDARY)):
            self.assertEqual(reply[0]["name"], "languages")
            items = reply[0]["value"]
            self.assertEqual(len(items), 36)
            self.assertTrue(all(i["name"] == "language" for i in items))
            self.assertEqual(items[0]["value"], {"language_id": 1, "name": "English",
                                                 "code": "en"})
            ids = [i["value"]["language_id"] for i in items]
            for missing in (2, 5, 7, 8, 9, 23, 26, 38, 40):
                self.assertNotIn(missing, ids)
        self.assertEqual([p["action"] for p in self.api.posts],
                         ["quorvane.locale.listlanguages"] * 2)

    def test_categories_packs_and_entries(self):
        categories = self.post([("action", "quorvane.group.category.list")])[0]
        self.assertEqual(categories["name"], "categories")
        self.assertEqual(categories["value"][0], {"name": "category", "value": {
            "category_id": 8, "name": "Business", "description": "Work, trade and careers"}})

        query = urllib.parse.urlencode([("action", "quorvane.message.pack.list"),
                                        ("user_id", "2000")])
        packs = self.call(None, "text/plain", "GET", webapi.API_PATH + "?" + query)[0]
        self.assertEqual(packs["name"], "message_packs")
        self.assertEqual([p["value"]["purchased"] for p in packs["value"]], [1, 0])

        # The entry list comes by GET with its fields in the query.
        query = urllib.parse.urlencode([("action", "quorvane.message.pack.entry.list"),
                                        ("message_pack_id", "301")])
        entries = self.call(None, "text/plain", "GET", webapi.API_PATH + "?" + query)[0]
        self.assertEqual(entries["name"], "message_entries")
        self.assertEqual([e["value"]["message_pack_entry_id"] for e in entries["value"]],
                         [3011, 3012])
        self.assertEqual(self.api.posts[1]["fields"],
                         [["action", "quorvane.message.pack.list"], ["user_id", "2000"]])
        self.assertEqual(self.api.posts[2]["method"], "GET")

    def test_pack_lists_and_icons_of_the_chat_servers_web_services(self):
        class Packs:
            def pack_list_reply(self, user_id, icon_base):
                return [{"name": "packs_of", "value": [user_id, icon_base]}]

            def entry_list_reply(self, pack_id):
                return [{"name": "entries_of", "value": pack_id}]

            def pack_icon_png(self, pack_id):
                return b"PNG%d" % pack_id if pack_id == 1 else None

        self.server.add_routes(webapi.WebApi(Packs()).routes())
        query = urllib.parse.urlencode([("action", "quorvane.message.pack.list"),
                                        ("user_id", "2001")])
        listed = self.call(None, "text/plain", "GET", webapi.API_PATH + "?" + query)[0]
        self.assertEqual(listed["value"], [2001, "http://127.0.0.1:%d" % self.server.port])
        query = urllib.parse.urlencode([("action", "quorvane.message.pack.entry.list"),
                                        ("message_pack_id", "2")])
        self.assertEqual(self.call(None, "text/plain", "GET", webapi.API_PATH + "?" + query),
                         [{"name": "entries_of", "value": 2}])
        c = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=5)
        for path, status, body in (("/packs/1.png", 200, b"PNG1"), ("/packs/2.png", 404, None),
                                   ("/packs/x.png", 404, None)):
            c.request("GET", path)
            response = c.getresponse()
            data = response.read()
            self.assertEqual(response.status, status, path)
            if body is not None:
                self.assertEqual(data, body)
        c.close()

    def test_unknown_or_missing_action_is_an_error_item(self):
        for fields in ([("action", "quorvane.no.such")], [("user_id", "1")]):
            self.assertEqual(self.post(fields),
                             [{"name": "error", "value": {"code": 7000,
                                                          "message": "Unknown API"}}])
        # Answered as the service answers, and told all the same.
        self.assertEqual(len(self.api.refusals.take()), 2)

    def test_calls_the_service_reads_differently_are_refused(self):
        form = "application/x-www-form-urlencoded; charset=utf-8"
        api = webapi.API_PATH
        cases = (
            # (method, target, body, content type, words of the reason)
            ("POST", api, b"action=quorvane.locale.listlanguages&user_id=1", form,
             "unexpected parameter 'user_id'"),
            ("POST", api, b"action=quorvane.product.list&user_id=2000&product_type_id=6", form,
             "product_type_id"),
            ("POST", api, b"action=quorvane.product.list&product_type_id=5&user_id=x", form,
             "'user_id'"),
            ("POST", api, b"action=quorvane.product.list&user_id=1&product_type_id=5",
             "application/x-www-form-urlencoded; charset=latin-1", "charset"),
            ("POST", api, b"action=quorvane.group.category.list&x=a+b", form, "raw '+'"),
            ("POST", api + "?action=quorvane.group.category.list", b"", form, "query"),
            ("POST", api, b"action=quorvane.message.pack.list&user_id=1", form, "by POST"),
            ("GET", api + "?action=quorvane.message.pack.entry.list&message_pack_id=%2", None,
             "text/plain", "two hex digits"),
            ("GET", api + "?action=quorvane.message.pack.list", None, "text/plain",
             "missing parameter 'user_id'"),
            # Values encoded twice read as "%31" once decoded.
            ("GET", api + "?action=quorvane.message.pack.list&user_id=%2531", None,
             "text/plain", "not an unsigned decimal integer"),
        )
        for method, target, body, content_type, why in cases:
            with self.subTest(why):
                response, data = self.fetch(target, method, body,
                                            {"Content-Type": content_type})
                self.assertEqual(response.status, 400)
                self.assertIn(why, data.decode())
                refusals = self.api.refusals.take()
                self.assertEqual(len(refusals), 1)
                self.assertIn(why, refusals[0])
        # Either order of a dictionary's query is read alike.
        for query in ("action=quorvane.message.pack.list&user_id=2000",
                      "user_id=2000&action=quorvane.message.pack.list"):
            self.assertEqual(self.call(None, "text/plain", "GET", api + "?" + query)[0]["name"],
                             "message_packs")
        self.assertEqual(self.api.refusals.take(), [])
        control = webapi.WebApiControl(self.api)
        self.fetch(api + "?action=quorvane.message.pack.list")
        self.assertIn("user_id", control.handle("REFUSED")[0])
        self.assertEqual(control.handle("REFUSED"), ("OK []", False))

    def test_multipart_fields_files_and_escaped_names_are_logged(self):
        body = multipart([("action", "quorvane.test.fields"), ("a%22b", "x\r\ny")],
                         [("picture", "p.png", "image/png", b"\x89PNG\r\n--not-a-boundary")])
        self.call(body, "multipart/form-data; charset=utf-8; boundary=" + BOUNDARY)
        post = self.api.posts[0]
        self.assertEqual(post["fields"], [["action", "quorvane.test.fields"],
                                          ['a"b', "x\r\ny"]])
        self.assertEqual(post["files"], [["picture", "p.png", "image/png", 22]])

    def test_control_channel(self):
        control = webapi.WebApiControl(self.api)
        self.assertEqual(control.handle("POSTS"), ("OK 0", False))
        self.assertTrue(control.handle("WAITPOSTS 10 1")[0].startswith("ERR"))
        self.post([("action", "x"), ("k", "é")])
        self.assertEqual(control.handle("WAITPOSTS 1000 1"), ("OK 1", False))
        reply, _ = control.handle("POST 0")
        self.assertEqual(json.loads(reply[3:])["fields"], [["action", "x"], ["k", "é"]])
        self.assertEqual(control.handle("DELAY 20"), ("OK", False))
        self.assertAlmostEqual(self.api.delay, 0.02)
        self.assertTrue(control.handle("POST 5")[0].startswith("ERR"))
        self.assertEqual(control.handle("QUIT"), ("OK", True))


class RoutesTest(unittest.TestCase):
    def test_added_exact_and_prefix_routes_win_over_built_in_ones(self):
        with HttpServer(extras=False) as server:
            self.assertEqual(server.tls_port, 0)
            server.add_routes({"/echo": lambda r: Response(200, b"mine"),
                               "/files/": lambda r: Response(200, r.path.encode())})
            c = http.client.HTTPConnection("127.0.0.1", server.port, timeout=5)
            for path, expected in (("/echo", b"mine"), ("/files/a/b", b"/files/a/b")):
                c.request("GET", path)
                self.assertEqual(c.getresponse().read(), expected)
            c.request("GET", "/files")
            self.assertEqual(c.getresponse().status, 404)
            c.close()


if __name__ == "__main__":
    unittest.main()
