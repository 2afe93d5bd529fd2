"""The proxy of the HTTP test server: "CONNECT host:port" tunnels and
absolute-form requests ("GET http://127.0.0.1:port/path HTTP/1.1") to
127.0.0.1 only, optionally behind Basic proxy credentials."""

import base64
import socket
import threading

from listener import LOOPBACK, Listener
from proxy import _close, _pump

MAX_HEAD = 64 * 1024


class HttpProxy:
    """Records the head of every request it gets (`requests`, raw bytes).
    With credentials=(user, password) a request without the matching
    "Proxy-Authorization: Basic ..." gets 407 and the connection closes."""

    def __init__(self, server, credentials=None):
        self.server = server
        self.credentials = credentials
        self.requests = []
        self.port = 0
        self._listener = None
        self._lock = threading.Condition()
        self._open = []

    def start(self):
        self._listener = Listener(self._accepted, "http-proxy").start()
        self.port = self._listener.port
        return self

    def stop(self):
        if self._listener is None or not self._listener.stop():
            return
        with self._lock:
            for sock in self._open:
                _close(sock)
            self._open = []
        self._listener = None

    def wait_for_requests(self, count, timeout=5.0):
        with self._lock:
            if not self._lock.wait_for(lambda: len(self.requests) >= count, timeout):
                raise TimeoutError("proxy saw %d requests" % len(self.requests))
            return list(self.requests)

    def _accepted(self, sock):
        with self._lock:
            self._open.append(sock)
        threading.Thread(target=self._serve, args=(sock,), daemon=True).start()

    def _serve(self, client):
        try:
            while True:
                head, rest = _read_head(client)
                if head is None:
                    return
                with self._lock:
                    self.requests.append(head)
                    self._lock.notify_all()
                lines = head.decode("latin-1").split("\r\n")
                parts = lines[0].split(" ")
                if len(parts) != 3:
                    client.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
                    return
                if not self._authorised(lines[1:]):
                    client.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                                   b"Proxy-Authenticate: Basic realm=\"proxy\"\r\n"
                                   b"Content-Length: 0\r\nConnection: close\r\n\r\n")
                    return
                if parts[0] == "CONNECT":
                    self._tunnel(client, parts[1], rest)
                    return
                if not self._forward(client, parts, lines[1:], rest):
                    return
        except OSError:
            pass
        finally:
            _close(client)

    def _authorised(self, header_lines):
        if self.credentials is None:
            return True
        token = base64.b64encode(("%s:%s" % self.credentials).encode()).decode()
        for line in header_lines:
            name, colon, value = line.partition(":")
            if colon and name.strip().lower() == "proxy-authorization":
                return value.strip() == "Basic " + token
        return False

    def _target(self, authority):
        host, _, port = authority.rpartition(":")
        if host not in ("127.0.0.1", "localhost") or not port.isdigit():
            return None
        return (LOOPBACK, int(port))

    def _tunnel(self, client, authority, rest):
        target = self._target(authority)
        if target is None:
            client.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            return
        upstream = socket.create_connection(target, timeout=5)
        upstream.settimeout(None)
        with self._lock:
            self._open.append(upstream)
        client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        if rest:
            upstream.sendall(rest)
        pump = threading.Thread(target=_pump, args=(upstream, client), daemon=True)
        pump.start()
        _pump(client, upstream)
        pump.join(5)
        _close(upstream)

    def _forward(self, client, parts, header_lines, rest):
        """Passes one absolute-form request on with "Connection: close" and
        relays the answer; False when the client's connection is to close."""
        method, target, version = parts
        if not target.startswith("http://"):
            client.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
            return False
        authority, slash, path = target[len("http://"):].partition("/")
        address = self._target(authority)
        if address is None:
            client.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            return False
        length = 0
        kept = []
        for line in header_lines:
            name, _, value = line.partition(":")
            lower = name.strip().lower()
            if lower == "content-length":
                length = int(value.strip())
            if lower in ("proxy-authorization", "proxy-connection", "connection") or not line:
                continue
            kept.append(line)
        body = rest
        while len(body) < length:
            data = client.recv(65536)
            if not data:
                return False
            body += data
        head = "%s /%s %s\r\n%s\r\nConnection: close\r\n\r\n" % (
            method, path if slash else "", version, "\r\n".join(kept))
        upstream = socket.create_connection(address, timeout=10)
        with self._lock:
            self._open.append(upstream)
        try:
            upstream.sendall(head.encode("latin-1") + body[:length])
            while True:
                data = upstream.recv(65536)
                if not data:
                    break
                client.sendall(data)
        finally:
            _close(upstream)
        return False


def _read_head(sock):
    buf = b""
    while True:
        at = buf.find(b"\r\n\r\n")
        if at >= 0:
            return buf[:at + 4], buf[at + 4:]
        if len(buf) > MAX_HEAD:
            return None, b""
        data = sock.recv(65536)
        if not data:
            return None, b""
        buf += data
