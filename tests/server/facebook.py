"""A fake of the social network's sign-in pages and APIs, served by the
loopback HTTP test server (httpserver.py), for the Facebook connect tests and
the demo.  The client is pointed at it with --facebook-host 127.0.0.1:<port>
(plain http, since it is on the loopback).

  GET  /oauth/authorize?client_id=..&redirect_uri=..[&scope=..]&type=user_agent
       &display=popup[&state=..]
       302 to the dialog page with the same query; 400 without a client id, a
       user_agent type or a redirect to the login-success page.  With
       auto_allow set, 302 straight to the login-success page with the token.
  GET  /connect/uiserver.php?..   the dialog: the user who signs in, the
       application and the permissions asked for, and two buttons: "Allow"
       posts the form back, "Cancel" goes to the login-success page with
       error=access_denied and an error_description.
  POST /connect/uiserver.php      302 to <redirect_uri>#access_token=<token>
       &expires_in=<seconds>.
  Every outcome carries the request's state back as it came, when it had one:
  a "state" pair at the end of the fragment (a token) or of the query (Cancel).
  GET  /connect/login_success.html   a plain "Success" page.
  GET  /me?access_token=..        {"id": "..", "name": ".."} of the token's
       user; 400 with an OAuthException for an unknown token.  /me/<edge> the
       same with an empty "data" list.
  GET  /method/fql.query?query=..&access_token=..&format=json
       [{"uid": .., "name": ".."}] of the token's user; the query is kept.

Each user has one token for the life of the server, so that signing in again
gives the same one.  Run as a program it starts a plain HTTP server with these
routes, prints its port and serves the HTTP server's control lines plus:
  FBUSER <id> <name>   the user who signs in from now on (made when new)
  FBTOKEN <id>         OK <that user's token>
  FBISSUED             OK <id>:<token> of every token handed out, in order
  FBAUTO 0|1           the authorize page skips the dialog (1) or not (0)
"""

import hashlib
import html
import json
import secrets
import sys
import threading
import urllib.parse

from httpserver import HttpServer, Response, answer_commands

DEFAULT_USER = ("100000123456789", "Casey Demo")
REDIRECT_PATH = "/connect/login_success.html"
DIALOG_PATH = "/connect/uiserver.php"
EXPIRES_IN = 5183999


class FakeFacebook:
    def __init__(self, user=DEFAULT_USER):
        self.lock = threading.Lock()
        self._secret = secrets.token_hex(8)
        self.users = {}  # id -> name
        self.tokens = {}  # token -> id
        self.issued = []  # (id, token) in order
        self.fql = []  # FQL queries received
        self.auto_allow = False
        self.expires_in = EXPIRES_IN
        # Told the id of each user a token is handed out to (the demo waives the
        # captcha of the registration that follows).
        self.on_issued = None
        self.current = None
        self.set_user(*user)

    # -- the world -----------------------------------------------------------------------

    def set_user(self, user_id, name):
        """The user who signs in from now on."""
        user_id = str(user_id)
        if not user_id.isdigit():
            raise ValueError("a user id is digits")
        with self.lock:
            self.users[user_id] = name
            self.current = user_id

    def token_for(self, user_id):
        with self.lock:
            return self._token_for(str(user_id))

    def _token_for(self, user_id):
        digest = hashlib.sha256((self._secret + ":" + user_id).encode()).hexdigest()
        token = "FAKE" + digest[:28]
        self.tokens[token] = user_id
        return token

    def name_of(self, token):
        """The name of the token's user; None for an unknown token."""
        user = self.user_of(token)
        return user[1] if user is not None else None

    def user_of(self, token):
        with self.lock:
            user_id = self.tokens.get(token or "")
            return (user_id, self.users[user_id]) if user_id is not None else None

    def routes(self):
        return {
            "/oauth/authorize": self._authorize,
            DIALOG_PATH: self._dialog,
            REDIRECT_PATH: self._success,
            "/me": self._me,
            "/me/": self._me,
            "/method/fql.query": self._fql,
        }

    def install(self, server):
        """Adds the routes to an HttpServer; returns the fake."""
        server.add_routes(self.routes())
        return self

    # -- pages ---------------------------------------------------------------------------

    def _authorize(self, request):
        problem = _check_authorize(request)
        if problem:
            return _text(400, problem)
        if self.auto_allow:
            return self._allow(request.arg("redirect_uri"), request.arg("state"))
        query = urllib.parse.urlsplit(request.target).query
        return Response(302, b"", [("Location", DIALOG_PATH + "?" + query)])

    def _dialog(self, request):
        if request.method == "POST":
            form = urllib.parse.parse_qs(request.body.decode("utf-8", "replace"))
            redirect = (form.get("redirect_uri") or [""])[0]
            if not _is_redirect_page(redirect):
                return _text(400, "redirect_uri is not the login-success page")
            return self._allow(redirect, (form.get("state") or [None])[0])
        problem = _check_authorize(request)
        if problem:
            return _text(400, problem)
        with self.lock:
            name = self.users[self.current]
        redirect = request.arg("redirect_uri")
        scope = request.arg("scope")
        scope_text = ", ".join(s for s in (scope or "").split(",") if s) or "your public profile"
        state = request.arg("state")
        denied = redirect + "?" + urllib.parse.urlencode({
            "error_reason": "user_denied", "error": "access_denied",
            "error_description": "The user denied your request."}) + _state_pair(state)
        kept = ('<input type="hidden" name="state" value="%s">' % html.escape(state)
                if state is not None else "")
        page = _DIALOG_PAGE.format(
            name=html.escape(name), app=html.escape(request.arg("client_id")),
            scope=html.escape(scope_text), action=html.escape(DIALOG_PATH),
            redirect=html.escape(redirect), cancel=html.escape(denied), state=kept)
        return Response(200, page.encode("utf-8"), [("Content-Type", "text/html; charset=utf-8")])

    def _allow(self, redirect, state=None):
        with self.lock:
            user_id = self.current
            token = self._token_for(user_id)
            self.issued.append((user_id, token))
            expires = self.expires_in
            told = self.on_issued
        if told is not None:
            told(user_id)
        fragment = "access_token=%s&expires_in=%d" % (token, expires) + _state_pair(state)
        return Response(302, b"", [("Location", redirect + "#" + fragment)])

    def _success(self, request):
        return Response(200, _SUCCESS_PAGE.encode("utf-8"),
                        [("Content-Type", "text/html; charset=utf-8")])

    def _me(self, request):
        user = self.user_of(request.arg("access_token"))
        if user is None:
            return _oauth_error()
        if request.path == "/me":
            return _json({"id": user[0], "name": user[1]})
        return _json({"data": []})

    def _fql(self, request):
        user = self.user_of(request.arg("access_token"))
        if user is None:
            return _oauth_error()
        with self.lock:
            self.fql.append(request.arg("query", ""))
        return _json([{"uid": int(user[0]), "name": user[1]}])


def _check_authorize(request):
    if not request.arg("client_id"):
        return "client_id is missing"
    if request.arg("type") != "user_agent":
        return "only the user_agent flow is served"
    if not _is_redirect_page(request.arg("redirect_uri") or ""):
        return "redirect_uri is not the login-success page"
    return ""


def _state_pair(state):
    """The request's state, escaped for the outcome's pairs; nothing without one."""
    return "" if state is None else "&state=" + urllib.parse.quote(state, safe="")


def _is_redirect_page(url):
    parts = urllib.parse.urlsplit(url)
    return parts.scheme in ("http", "https") and parts.path == REDIRECT_PATH and not parts.fragment


def _text(status, text):
    return Response(status, text.encode("utf-8"), [("Content-Type", "text/plain; charset=utf-8")])


def _json(value):
    return Response(200, json.dumps(value, ensure_ascii=False).encode("utf-8"),
                    [("Content-Type", "application/json; charset=utf-8")])


def _oauth_error():
    body = {"error": {"message": "Invalid OAuth access token.", "type": "OAuthException",
                      "code": 190}}
    response = _json(body)
    response.status = 400
    return response


_DIALOG_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Log in</title>
<style>
body {{ font-family: sans-serif; margin: 0; background: #e9ebee; }}
header {{ background: #3b5998; color: white; padding: 10px 16px; font-weight: bold; }}
main {{ background: white; margin: 16px; padding: 16px; border: 1px solid #dddfe2; }}
p {{ margin: 0 0 12px 0; }}
.buttons {{ text-align: right; }}
button, a.button {{ font-size: 14px; padding: 6px 14px; border-radius: 3px;
  border: 1px solid #4267b2; }}
button {{ background: #4267b2; color: white; }}
a.button {{ color: #4267b2; text-decoration: none; margin-right: 6px; }}
</style></head>
<body><header>Log in with your account</header>
<main>
<p>Signed in as <strong id="user">{name}</strong>.</p>
<p>Application {app} would like to access {scope}.</p>
<form method="post" action="{action}">
<input type="hidden" name="redirect_uri" value="{redirect}">{state}
<div class="buttons"><a class="button" id="cancel" href="{cancel}">Cancel</a>
<button id="allow" type="submit">Allow</button></div>
</form>
</main></body></html>
"""

_SUCCESS_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Success</title></head>
<body><p>Success</p></body></html>
"""


class FacebookControl:
    """The HTTP server's control lines plus the FB* commands."""

    def __init__(self, server, facebook):
        from httpcontrol import HttpControl

        self.http = HttpControl(server)
        self.facebook = facebook

    def handle(self, line):
        command, _, rest = line.partition(" ")
        handler = getattr(self, "cmd_" + command.lower(), None)
        if handler is None or not command.upper().startswith("FB"):
            return self.http.handle(line)
        try:
            return handler(rest), False
        except (KeyError, ValueError, IndexError) as e:
            return "ERR %s" % e, False

    def cmd_fbuser(self, rest):
        user_id, _, name = rest.partition(" ")
        self.facebook.set_user(user_id, name or "User " + user_id)
        return "OK"

    def cmd_fbtoken(self, rest):
        return "OK " + self.facebook.token_for(rest.strip())

    def cmd_fbissued(self, rest):
        with self.facebook.lock:
            return "OK " + " ".join("%s:%s" % pair for pair in self.facebook.issued)

    def cmd_fbauto(self, rest):
        self.facebook.auto_allow = rest.strip() == "1"
        return "OK"


def main(argv):
    with HttpServer(extras=False) as server:
        facebook = FakeFacebook().install(server)
        control = FacebookControl(server, facebook)
        print(server.port, flush=True)
        answer_commands(control)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
