"""Loopback HTTP/1.1 test server for the HTTP library's tests.

It listens on 127.0.0.1 only, on ports the kernel chooses: plain HTTP, HTTPS
(with a certificate made when the server starts) and two proxies (one open,
one that asks for Basic credentials).  Every request is recorded with the
number of the connection it came on, so that tests can tell reused sockets
from new ones.  Responses are chosen by path and query (see HttpServer).  Run
as a program it serves the line protocol of httpcontrol.py on stdin/stdout.
"""

import base64
import gzip
import hashlib
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

from httpproxy import HttpProxy
from listener import LOOPBACK, Listener

MAX_HEAD = 64 * 1024
MAX_BODY = 256 * 1024 * 1024

REASONS = {
    100: "Continue", 200: "OK", 204: "No Content", 206: "Partial Content",
    301: "Moved Permanently", 302: "Found", 303: "See Other", 304: "Not Modified",
    307: "Temporary Redirect", 400: "Bad Request", 401: "Unauthorized", 403: "Forbidden",
    404: "Not Found", 407: "Proxy Authentication Required", 500: "Internal Server Error",
}


class BadRequest(Exception):
    pass


class Request:
    """One request as received: the raw head and body, and what was parsed
    from them.  `connection` numbers the socket (from 1), `sequence` counts the
    requests on that socket (from 1)."""

    def __init__(self, connection, sequence, head, body, tls):
        self.connection = connection
        self.sequence = sequence
        self.head = head
        self.body = body
        self.tls = tls
        lines = head.decode("latin-1").split("\r\n")
        parts = lines[0].split(" ")
        if len(parts) != 3 or not parts[2].startswith("HTTP/1."):
            raise BadRequest("bad request line %r" % lines[0])
        self.method, self.target, self.version = parts
        self.headers = []
        for line in lines[1:]:
            if not line:
                continue
            name, colon, value = line.partition(":")
            if not colon:
                raise BadRequest("bad header line %r" % line)
            self.headers.append((name.strip(), value.strip()))
        parsed = urllib.parse.urlsplit(self.target)
        self.path = parsed.path
        self.query = urllib.parse.parse_qs(parsed.query, keep_blank_values=True)

    def header(self, name, default=None):
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return default

    def arg(self, name, default=None):
        values = self.query.get(name)
        return values[0] if values else default

    def raw(self):
        return self.head + self.body


def read_head(reader):
    """The bytes up to and including the empty line; None at a clean end."""
    head = reader.read_until(b"\r\n\r\n", MAX_HEAD)
    if head is None:
        return None
    return head


class SocketReader:
    """Buffered reads from a socket, for heads, fixed lengths and chunks."""

    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""

    def _fill(self):
        data = self.sock.recv(262144)
        if not data:
            return False
        self.buffer += data
        return True

    def read_until(self, marker, limit):
        while True:
            at = self.buffer.find(marker)
            if at >= 0:
                out, self.buffer = self.buffer[:at + len(marker)], self.buffer[at + len(marker):]
                return out
            if len(self.buffer) > limit:
                raise BadRequest("head too long")
            if not self._fill():
                if self.buffer:
                    raise BadRequest("connection closed inside a head")
                return None

    def read_exact(self, length):
        parts = []
        have = len(self.buffer)
        if have >= length:
            out, self.buffer = self.buffer[:length], self.buffer[length:]
            return out
        parts.append(self.buffer)
        self.buffer = b""
        while have < length:
            data = self.sock.recv(min(262144, length - have))
            if not data:
                raise BadRequest("connection closed inside a body")
            parts.append(data)
            have += len(data)
        return b"".join(parts)


def read_body(reader, head):
    """The request body of a parsed head, by its length or its chunks."""
    lower = head.lower()
    if b"\r\ntransfer-encoding: chunked" in lower:
        body = b""
        while True:
            line = reader.read_until(b"\r\n", 1024)
            if line is None:
                raise BadRequest("connection closed inside a chunked body")
            size = int(line.split(b";")[0].strip(), 16)
            if size == 0:
                reader.read_until(b"\r\n", MAX_HEAD)
                return body
            if len(body) + size > MAX_BODY:
                raise BadRequest("body too long")
            body += reader.read_exact(size)
            reader.read_exact(2)
    at = lower.find(b"\r\ncontent-length:")
    if at < 0:
        return b""
    end = lower.find(b"\r\n", at + 2)
    length = int(lower[at + 17:end].strip())
    if length < 0 or length > MAX_BODY:
        raise BadRequest("bad content-length")
    return reader.read_exact(length)


def pattern(size):
    """Deterministic body bytes: "0123456789" repeated, cut to the size."""
    block = b"0123456789" * 6554
    out = block * (size // len(block)) + block[:size % len(block)]
    return out


def digest_md5(text):
    return hashlib.md5(text.encode("latin-1")).hexdigest()


def parse_auth_params(text):
    """key=value and key="value" pairs of an authorization header."""
    params = {}
    i = 0
    while i < len(text):
        while i < len(text) and text[i] in " ,":
            i += 1
        eq = text.find("=", i)
        if eq < 0:
            break
        key = text[i:eq].strip().lower()
        i = eq + 1
        if i < len(text) and text[i] == '"':
            end = i + 1
            value = ""
            while end < len(text) and text[end] != '"':
                if text[end] == "\\" and end + 1 < len(text):
                    end += 1
                value += text[end]
                end += 1
            i = end + 1
        else:
            end = text.find(",", i)
            end = len(text) if end < 0 else end
            value = text[i:end].strip()
            i = end
        params[key] = value
    return params


class Response:
    def __init__(self, status=200, body=b"", headers=None):
        self.status = status
        self.body = body
        self.headers = list(headers or [])
        self.chunked = False
        self.no_length = False
        self.close = False
        self.http10 = False
        self.stall = False  # never answer (until released)
        self.stall_after = None  # send headers and this many body bytes, then stall
        self.drop = False  # close the socket without answering
        self.delay = 0.0
        self.chunk_size = 262144

    def has(self, name):
        return any(k.lower() == name.lower() for k, _ in self.headers)


class HttpServer:
    """The server: one thread per connection, keep-alive, a log of requests.

    Paths (any method):
      /r            generic: status=, header=Name:Value (repeatable), body=,
                    size= (pattern bytes), gzip=1, chunked=1, nolength=1,
                    close=1, http10=1, keepalive=T,M, delay=ms, stall=1,
                    stallbody=N, drop=1
      /echo         the raw request (head and body) as the body
      /chain/N      302 to chain/N-1 (relative); chain/0 answers "end"
      /etag         tag=, lm=, cc=: 304 when If-None-Match or
                    If-Modified-Since match, else 200 with ETag/Last-Modified
      /basic        user=, password=, realm=: Basic challenge
      /digest       user=, password=, realm=: Digest (MD5, qop auth) challenge
      /negotiate    a challenge whose scheme takes no user name
      /big          size=: a fast body of that many bytes
      /pac          proxy=host:port: a PAC script; direct=1 answers DIRECT

    Other modules add their own paths with add_routes (the web API's, for one).
    `extras` False starts plain HTTP only: no TLS listener, no proxies.
    """

    def __init__(self, extras=True):
        self.extras = extras
        self._routes = {}
        self._prefix_routes = []
        self.requests = []
        self.connections = 0
        self.closed_connections = set()
        self.break_reused = 0
        self.errors = []
        self.lock = threading.Condition()
        self.release = threading.Event()
        self.cert_dir = None
        self.cert_path = None
        self._listener = None
        self._tls_listener = None
        self._context = None
        self._open = []
        self.port = 0
        self.tls_port = 0
        self.proxy = HttpProxy(self)
        self.auth_proxy = HttpProxy(self, credentials=("puser", "ppass"))

    # -- lifecycle -------------------------------------------------------------------------

    def start(self):
        self._listener = Listener(lambda s: self._accepted(s, False), "http").start()
        self.port = self._listener.port
        if not self.extras:
            return self
        self._make_certificate()
        self._tls_listener = Listener(lambda s: self._accepted(s, True), "https").start()
        self.tls_port = self._tls_listener.port
        self.proxy.start()
        self.auth_proxy.start()
        return self

    def stop(self):
        self.release.set()
        for listener in (self._listener, self._tls_listener):
            if listener is not None:
                listener.stop()
        self.proxy.stop()
        self.auth_proxy.stop()
        with self.lock:
            for sock in self._open:
                _close(sock)
            self._open = []
        if self.cert_dir is not None:
            shutil.rmtree(self.cert_dir, ignore_errors=True)
            self.cert_dir = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def _make_certificate(self):
        """A self-signed certificate for 127.0.0.1 and localhost, made now."""
        self.cert_dir = tempfile.mkdtemp(prefix="qv-httpserver-")
        self.cert_path = os.path.join(self.cert_dir, "cert.pem")
        key_path = os.path.join(self.cert_dir, "key.pem")
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
             "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key_path, "-out",
             self.cert_path, "-days", "2", "-subj", "/CN=localhost", "-addext",
             "subjectAltName=IP:127.0.0.1,DNS:localhost"],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self._context.load_cert_chain(self.cert_path, key_path)

    # -- queries ---------------------------------------------------------------------------

    def wait_for_requests(self, count, timeout=5.0):
        with self.lock:
            if not self.lock.wait_for(lambda: len(self.requests) >= count, timeout):
                raise TimeoutError("server saw %d requests" % len(self.requests))
            return list(self.requests)

    def wait_for_closed(self, connection, timeout=5.0):
        with self.lock:
            return self.lock.wait_for(lambda: connection in self.closed_connections, timeout)

    # -- connections -----------------------------------------------------------------------

    def _accepted(self, sock, tls):
        with self.lock:
            self.connections += 1
            number = self.connections
            self._open.append(sock)
        threading.Thread(target=self._serve, args=(sock, number, tls), daemon=True).start()

    def _serve(self, sock, number, tls):
        conn = sock
        try:
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            if tls:
                conn = self._context.wrap_socket(sock, server_side=True)
                with self.lock:
                    self._open.append(conn)
            reader = SocketReader(conn)
            sequence = 0
            while True:
                head = read_head(reader)
                if head is None:
                    break
                if b"expect: 100-continue" in head.lower():
                    conn.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
                body = read_body(reader, head)
                sequence += 1
                request = Request(number, sequence, head, body, tls)
                with self.lock:
                    self.requests.append(request)
                    self.lock.notify_all()
                    broken = sequence > 1 and self.break_reused > 0
                    if broken:
                        self.break_reused -= 1
                if broken:
                    break
                response = self.respond(request)
                if not self._send(conn, request, response):
                    break
        except (BadRequest, ValueError) as e:
            with self.lock:
                self.errors.append("connection %d: %s" % (number, e))
        except (OSError, ssl.SSLError):
            pass
        finally:
            _close(conn)
            with self.lock:
                self.closed_connections.add(number)
                self.lock.notify_all()

    def _send(self, conn, request, response):
        """Writes the response; False when the connection is to be closed."""
        if response.drop:
            return False
        if response.delay:
            time.sleep(response.delay)
        if response.stall:
            self.release.wait()
            return False
        version = "HTTP/1.0" if response.http10 else "HTTP/1.1"
        head = "%s %d %s\r\n" % (version, response.status, REASONS.get(response.status, "Other"))
        headers = list(response.headers)
        body = response.body
        close = (response.close or response.no_length or request.header("Connection", "").lower()
                 == "close" or (request.version == "HTTP/1.0" and
                                request.header("Connection", "").lower() != "keep-alive"))
        if response.chunked:
            headers.append(("Transfer-Encoding", "chunked"))
        elif not response.no_length and not response.has("Content-Length"):
            headers.append(("Content-Length", str(len(body))))
        if close and not response.has("Connection"):
            headers.append(("Connection", "close"))
        for name, value in headers:
            head += "%s: %s\r\n" % (name, value)
        head += "\r\n"
        out = head.encode("latin-1")
        if request.method == "HEAD" or response.status in (204, 304):
            conn.sendall(out)
            return not close
        if response.stall_after is not None:
            conn.sendall(out + body[:response.stall_after])
            self.release.wait()
            return False
        if response.chunked:
            conn.sendall(out)
            for at in range(0, len(body), 1000):
                piece = body[at:at + 1000]
                conn.sendall(b"%x\r\n" % len(piece) + piece + b"\r\n")
            conn.sendall(b"0\r\n\r\n")
        elif len(body) > 1048576:
            conn.sendall(out)
            view = memoryview(body)
            for at in range(0, len(body), response.chunk_size):
                conn.sendall(view[at:at + response.chunk_size])
        else:
            conn.sendall(out + body)
        return not close

    # -- routes ----------------------------------------------------------------------------

    def add_routes(self, routes):
        """Adds paths: a dict of path -> handler(request) -> Response.  A path that
        ends in "/" answers every path below it too.  Added paths win over the
        built-in ones."""
        with self.lock:
            for path, handler in routes.items():
                if path.endswith("/"):
                    self._prefix_routes.append((path, handler))
                else:
                    self._routes[path] = handler

    def _added_route(self, path):
        with self.lock:
            route = self._routes.get(path)
            if route is not None:
                return route
            for prefix, handler in self._prefix_routes:
                if path.startswith(prefix):
                    return handler
        return None

    def respond(self, request):
        added = self._added_route(request.path)
        if added is not None:
            return added(request)
        route = {
            "/r": self._generic, "/echo": self._echo, "/etag": self._etag,
            "/basic": self._basic, "/digest": self._digest, "/negotiate": self._negotiate,
            "/big": self._big, "/pac": self._pac,
        }.get(request.path)
        if route is None and request.path.startswith("/chain/"):
            route = self._chain
        if route is None:
            return Response(404, b"no such path")
        return route(request)

    def _generic(self, request):
        response = Response(int(request.arg("status", "200")))
        if request.arg("size") is not None:
            response.body = pattern(int(request.arg("size")))
        else:
            response.body = request.arg("body", "hello").encode("utf-8")
        for header in request.query.get("header", []):
            name, _, value = header.partition(":")
            response.headers.append((name, value.strip()))
        if request.arg("gzip") == "1":
            response.body = gzip.compress(response.body)
            response.headers.append(("Content-Encoding", "gzip"))
        keepalive = request.arg("keepalive")
        if keepalive:
            timeout, _, maximum = keepalive.partition(",")
            response.headers.append(("Keep-Alive", "timeout=%s, max=%s" % (timeout, maximum)))
        response.chunked = request.arg("chunked") == "1"
        response.no_length = request.arg("nolength") == "1"
        response.close = request.arg("close") == "1"
        response.http10 = request.arg("http10") == "1"
        response.delay = int(request.arg("delay", "0")) / 1000.0
        response.stall = request.arg("stall") == "1"
        response.drop = request.arg("drop") == "1"
        if request.arg("stallbody") is not None:
            response.stall_after = int(request.arg("stallbody"))
        return response

    def _echo(self, request):
        return Response(200, request.raw(), [("Content-Type", "application/octet-stream")])

    def _chain(self, request):
        left = int(request.path[len("/chain/"):])
        if left <= 0:
            return Response(200, b"end")
        return Response(302, b"", [("Location", str(left - 1))])

    def _etag(self, request):
        tag = request.arg("tag", '"v1"')
        modified = request.arg("lm", "Wed, 09 Jun 2021 10:18:14 GMT")
        headers = [("ETag", tag), ("Last-Modified", modified)]
        if request.arg("cc") is not None:
            headers.append(("Cache-Control", request.arg("cc")))
        if (request.header("If-None-Match") == tag or
                request.header("If-Modified-Since") == modified):
            return Response(304, b"", headers)
        return Response(200, request.arg("body", "fresh").encode(), headers)

    def _basic(self, request):
        user = request.arg("user", "user")
        password = request.arg("password", "password")
        realm = request.arg("realm", "test")
        token = base64.b64encode(("%s:%s" % (user, password)).encode("utf-8")).decode()
        if request.header("Authorization") == "Basic " + token:
            return Response(200, ("welcome " + user).encode("utf-8"))
        return Response(401, b"who are you?",
                        [("WWW-Authenticate", 'Basic realm="%s"' % realm)])

    def _digest(self, request):
        user = request.arg("user", "user")
        password = request.arg("password", "password")
        realm = request.arg("realm", "digest")
        nonce = "a1b2c3d4e5f60718293a4b5c6d7e8f90"
        given = request.header("Authorization", "")
        if given.startswith("Digest "):
            p = parse_auth_params(given[len("Digest "):])
            ha1 = digest_md5("%s:%s:%s" % (user, realm, password))
            ha2 = digest_md5("%s:%s" % (request.method, p.get("uri", "")))
            if p.get("qop") == "auth":
                wanted = digest_md5("%s:%s:%s:%s:%s:%s" % (ha1, p.get("nonce"), p.get("nc"),
                                                           p.get("cnonce"), "auth", ha2))
            else:
                wanted = digest_md5("%s:%s:%s" % (ha1, p.get("nonce"), ha2))
            if (p.get("username") == user and p.get("realm") == realm and
                    p.get("nonce") == nonce and p.get("uri") == request.target and
                    p.get("response") == wanted):
                return Response(200, ("welcome " + user).encode("utf-8"))
        challenge = 'Digest realm="%s", qop="auth", nonce="%s", opaque="0pq", algorithm=MD5' % (
            realm, nonce)
        return Response(401, b"who are you?", [("WWW-Authenticate", challenge)])

    def _negotiate(self, request):
        return Response(401, b"", [("WWW-Authenticate", "Negotiate")])

    def _big(self, request):
        response = Response(200)
        response.body = _big_body(int(request.arg("size", "0")))
        response.chunk_size = 1048576
        return response

    def _pac(self, request):
        if request.arg("direct") == "1":
            target = "DIRECT"
        else:
            target = "PROXY %s" % request.arg("proxy", "127.0.0.1:%d" % self.proxy.port)
        script = ("function FindProxyForURL(url, host) {\n"
                  "  if (isPlainHostName(host) && host != \"localhost\") return \"DIRECT\";\n"
                  "  return \"%s\";\n}\n" % target)
        return Response(200, script.encode(), [("Content-Type",
                                                "application/x-ns-proxy-autoconfig")])


_BIG_CACHE = {}


def _big_body(size):
    """Large bodies are made once per size."""
    body = _BIG_CACHE.get(size)
    if body is None:
        body = bytes(size)
        _BIG_CACHE.clear()
        _BIG_CACHE[size] = body
    return body


def _close(sock):
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    try:
        sock.close()
    except OSError:
        pass


def answer_commands(control):
    """Answers the control's commands read from stdin, one line each, until one
    says to stop or stdin closes."""
    for line in sys.stdin:
        reply, stop = control.handle(line.rstrip("\r\n"))
        print(reply, flush=True)
        if stop:
            break


def main(argv):
    from httpcontrol import HttpControl

    with HttpServer() as server:
        control = HttpControl(server)
        print(server.port, server.tls_port, server.proxy.port, server.auth_proxy.port,
              flush=True)
        answer_commands(control)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
