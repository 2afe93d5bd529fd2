"""Minimal HTTP CONNECT proxy for tests: tunnels to 127.0.0.1 targets only."""

import base64
import socket
import threading

from listener import LOOPBACK, Listener

MAX_REQUEST = 16 * 1024


class ConnectProxy:
    """Answers "CONNECT host:port HTTP/1.x" with 200 and relays bytes both
    ways.  With credentials=(user, password) a request without the matching
    "Proxy-Authorization: Basic ..." header gets 407.  Targets other than
    127.0.0.1 (or "localhost") get 403, so tests never leave the machine."""

    def __init__(self, credentials=None):
        self.credentials = credentials
        self.requests = []  # raw request text (through the empty line) of each client
        self.port = 0
        self._listener = None
        self._lock = threading.Condition()
        self._open = []

    def start(self):
        self._listener = Listener(self._accepted, "proxy").start()
        self.port = self._listener.port
        return self

    def stop(self):
        if self._listener is None or not self._listener.stop():
            return
        with self._lock:
            for s in self._open:
                _close(s)
        self._listener = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def wait_for_requests(self, count=1, timeout=5.0):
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
            request, rest = _read_request(client)
            if request is None:
                return
            with self._lock:
                self.requests.append(request)
                self._lock.notify_all()
            status, target = self._judge(request)
            if status != 200:
                client.sendall(status)
                return
            upstream = socket.create_connection(target, timeout=5)
            upstream.settimeout(None)
            with self._lock:
                self._open.append(upstream)
            client.sendall(b"HTTP/1.0 200 Connection established\r\n\r\n")
            if rest:
                upstream.sendall(rest)
            t = threading.Thread(target=_pump, args=(upstream, client), daemon=True)
            t.start()
            _pump(client, upstream)
            t.join(5)
        except OSError:
            pass
        finally:
            _close(client)

    def _judge(self, request):
        """(reply, None) for a refusal, (200, (host, port)) for a tunnel."""
        lines = [line.rstrip(b"\r") for line in request.split(b"\n")]
        parts = lines[0].split(b" ")
        if len(parts) != 3 or parts[0] != b"CONNECT" or not parts[2].startswith(b"HTTP/1."):
            return b"HTTP/1.0 400 Bad Request\r\n\r\n", None
        host, _, port = parts[1].rpartition(b":")
        if host not in (b"127.0.0.1", b"localhost") or not port.isdigit() or int(port) > 65535:
            return b"HTTP/1.0 403 Forbidden\r\n\r\n", None
        if self.credentials is not None:
            user, password = self.credentials
            token = base64.b64encode(("%s:%s" % (user, password)).encode())
            wanted = b"Basic " + token
            given = None
            for line in lines[1:]:
                name, colon, value = line.partition(b":")
                if colon and name.strip().lower() == b"proxy-authorization":
                    given = value.strip()
            if given != wanted:
                return (b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                        b"Proxy-Authenticate: Basic realm=\"test\"\r\n\r\n"), None
        return 200, (LOOPBACK, int(port))


def _read_request(sock):
    """The request through its empty line ("\\n\\n" or "\\r\\n\\r\\n"), and any
    bytes after it, which belong to the tunnel."""
    buf = b""
    while True:
        ends = [(buf.find(e), len(e)) for e in (b"\n\n", b"\r\n\r\n")]
        ends = [(i, n) for i, n in ends if i >= 0]
        if ends:
            i, n = min(ends)
            return buf[:i + n], buf[i + n:]
        if len(buf) > MAX_REQUEST:
            return None, b""
        data = sock.recv(4096)
        if not data:
            return None, b""
        buf += data


def _pump(src, dst):
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            dst.sendall(data)
    except OSError:
        pass
    try:
        dst.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def _close(sock):
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    try:
        sock.close()
    except OSError:
        pass
