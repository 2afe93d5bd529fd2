"""The fake of the social network's sign-in pages and APIs."""

import http.client
import json
import unittest
import urllib.parse

from facebook import DEFAULT_USER, FacebookControl, FakeFacebook
from httpserver import HttpServer


class FakeFacebookTest(unittest.TestCase):
    def setUp(self):
        self.server = HttpServer().start()
        self.facebook = FakeFacebook().install(self.server)
        self.redirect = "http://127.0.0.1:%d/connect/login_success.html" % self.server.port

    def tearDown(self):
        self.server.stop()

    def get(self, target, method="GET", body=None, headers=None):
        c = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=5)
        c.request(method, target, body=body, headers=headers or {})
        response = c.getresponse()
        data = response.read()
        c.close()
        return response.status, dict(response.getheaders()), data

    def authorize_query(self, **changes):
        # As the client writes it: nothing escaped.
        fields = {"client_id": "100000000000001", "redirect_uri": self.redirect,
                  "scope": "email,user_about_me", "type": "user_agent", "display": "popup"}
        fields.update(changes)
        return "&".join("%s=%s" % (k, v) for k, v in fields.items() if v is not None)

    def test_the_dialog_grants_the_users_token_in_the_fragment(self):
        status, headers, _ = self.get("/oauth/authorize?" + self.authorize_query())
        self.assertEqual(status, 302)
        dialog = headers["Location"]
        self.assertTrue(dialog.startswith("/connect/uiserver.php?client_id=100000000000001"))

        status, headers, page = self.get(dialog)
        self.assertEqual(status, 200)
        self.assertIn(b'id="allow"', page)
        self.assertIn(DEFAULT_USER[1].encode(), page)
        self.assertIn(b"email, user_about_me", page)

        form = urllib.parse.urlencode({"redirect_uri": self.redirect})
        status, headers, _ = self.get("/connect/uiserver.php", "POST", form,
                                      {"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(status, 302)
        location, _, fragment = headers["Location"].partition("#")
        self.assertEqual(location, self.redirect)
        pairs = dict(urllib.parse.parse_qsl(fragment))
        self.assertEqual(pairs["expires_in"], "5183999")
        token = pairs["access_token"]
        self.assertEqual(token, self.facebook.token_for(DEFAULT_USER[0]))
        self.assertEqual(self.facebook.issued, [(DEFAULT_USER[0], token)])

        status, _, body = self.get("/me?access_token=" + token)
        self.assertEqual((status, json.loads(body)),
                         (200, {"id": DEFAULT_USER[0], "name": DEFAULT_USER[1]}))
        status, _, body = self.get("/method/fql.query?query=SELECT%20name%20FROM%20user"
                                   "&access_token=" + token + "&format=json")
        self.assertEqual(json.loads(body), [{"uid": int(DEFAULT_USER[0]), "name": DEFAULT_USER[1]}])
        self.assertEqual(self.facebook.fql, ["SELECT name FROM user"])

    def test_the_cancel_button_leads_to_the_login_success_page_with_the_error(self):
        _, headers, _ = self.get("/oauth/authorize?" + self.authorize_query())
        _, _, page = self.get(headers["Location"])
        start = page.index(b'id="cancel" href="') + len(b'id="cancel" href="')
        cancel = page[start:page.index(b'"', start)].decode().replace("&amp;", "&")
        self.assertTrue(cancel.startswith(self.redirect + "?"))
        self.assertIn("error_description=The+user+denied+your+request.", cancel)
        self.assertEqual(self.get(cancel[len("http://127.0.0.1:%d" % self.server.port):])[0], 200)

    def test_every_outcome_carries_the_requests_state_back(self):
        state = "a1b2 &=c"
        query = self.authorize_query(state=urllib.parse.quote(state, safe=""))
        _, headers, _ = self.get("/oauth/authorize?" + query)
        _, _, page = self.get(headers["Location"])
        self.assertIn(b'<input type="hidden" name="state" value="a1b2 &amp;=c">', page)
        start = page.index(b'id="cancel" href="') + len(b'id="cancel" href="')
        cancel = page[start:page.index(b'"', start)].decode().replace("&amp;", "&")
        self.assertTrue(cancel.endswith("&state=a1b2%20%26%3Dc"), cancel)

        form = urllib.parse.urlencode({"redirect_uri": self.redirect, "state": state})
        _, headers, _ = self.get("/connect/uiserver.php", "POST", form,
                                 {"Content-Type": "application/x-www-form-urlencoded"})
        fragment = headers["Location"].partition("#")[2]
        self.assertEqual(dict(urllib.parse.parse_qsl(fragment))["state"], state)

        self.facebook.auto_allow = True
        _, headers, _ = self.get("/oauth/authorize?" + query)
        self.assertTrue(headers["Location"].endswith("&state=a1b2%20%26%3Dc"))
        # No state asked for, none given back.
        _, headers, _ = self.get("/oauth/authorize?" + self.authorize_query())
        self.assertNotIn("state=", headers["Location"])

    def test_names_reach_the_dialog_page_as_text(self):
        self.facebook.set_user("42", "<b>Eve</b> & co")
        _, headers, _ = self.get("/oauth/authorize?" + self.authorize_query())
        _, _, page = self.get(headers["Location"])
        self.assertIn(b"&lt;b&gt;Eve&lt;/b&gt; &amp; co", page)
        self.assertNotIn(b"<b>Eve", page)

    def test_authorize_requests_it_does_not_serve_and_unknown_tokens_are_refused(self):
        for changes in ({"client_id": None}, {"type": "web_server"},
                        {"redirect_uri": "http://evil.example/steal"}):
            status, _, _ = self.get("/oauth/authorize?" + self.authorize_query(**changes))
            self.assertEqual(status, 400, changes)
        status, _, body = self.get("/me?access_token=nope")
        self.assertEqual(status, 400)
        self.assertEqual(json.loads(body)["error"]["type"], "OAuthException")
        self.assertEqual(self.get("/me")[0], 400)
        self.assertEqual(self.get("/method/fql.query?query=x&access_token=nope")[0], 400)

    def test_each_user_keeps_one_token_and_auto_allow_skips_the_dialog(self):
        self.facebook.auto_allow = True
        seen = []
        self.facebook.on_issued = seen.append
        status, headers, _ = self.get("/oauth/authorize?" + self.authorize_query())
        self.assertEqual(status, 302)
        first = headers["Location"]
        self.assertTrue(first.startswith(self.redirect + "#access_token="))
        _, headers, _ = self.get("/oauth/authorize?" + self.authorize_query())
        self.assertEqual(headers["Location"], first)
        self.facebook.set_user("77", "Other")
        _, headers, _ = self.get("/oauth/authorize?" + self.authorize_query())
        self.assertNotEqual(headers["Location"], first)
        self.assertEqual(seen, [DEFAULT_USER[0], DEFAULT_USER[0], "77"])

    def test_the_control_lines(self):
        control = FacebookControl(self.server, self.facebook)
        self.assertEqual(control.handle("FBUSER 555 Pat Lee"), ("OK", False))
        token = control.handle("FBTOKEN 555")[0][3:]
        self.assertEqual(self.facebook.user_of(token), ("555", "Pat Lee"))
        self.assertEqual(control.handle("FBUSER abc x")[0][:3], "ERR")
        self.assertEqual(control.handle("FBAUTO 1"), ("OK", False))
        self.get("/oauth/authorize?" + self.authorize_query())
        self.assertEqual(control.handle("FBISSUED"), ("OK 555:" + token, False))
        # The HTTP server's own lines still answer.
        self.assertEqual(control.handle("REQUESTS"), ("OK 1", False))


if __name__ == "__main__":
    unittest.main()
