"""The HTTP test server itself: keep-alive, chunked and gzip bodies, challenges,
the proxies and the control channel."""

import base64
import gzip
import http.client
import socket
import ssl
import unittest

from httpcontrol import HttpControl
from httpserver import HttpServer, parse_auth_params, digest_md5


def raw_exchange(port, data, read_until_close=True):
    with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
        s.sendall(data)
        out = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return out
            out += chunk
            if not read_until_close and b"\r\n\r\n" in out:
                return out


class HttpServerTest(unittest.TestCase):
    def setUp(self):
        self.server = HttpServer().start()

    def tearDown(self):
        self.server.stop()

    def connection(self):
        return http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=5)

    def test_keep_alive_serves_several_requests_on_one_connection(self):
        c = self.connection()
        for body in ("one", "two"):
            c.request("GET", "/r?body=" + body)
            self.assertEqual(c.getresponse().read(), body.encode())
        c.close()
        requests = self.server.wait_for_requests(2)
        self.assertEqual([(r.connection, r.sequence) for r in requests], [(1, 1), (1, 2)])

    def test_chunked_gzip_and_keep_alive_limits(self):
        c = self.connection()
        c.request("GET", "/r?body=zipped&gzip=1&chunked=1&keepalive=5,3")
        response = c.getresponse()
        self.assertEqual(response.getheader("Transfer-Encoding"), "chunked")
        self.assertEqual(response.getheader("Keep-Alive"), "timeout=5, max=3")
        self.assertEqual(gzip.decompress(response.read()), b"zipped")

    def test_conditional_requests_get_304(self):
        c = self.connection()
        c.request("GET", "/etag", headers={"If-None-Match": '"v1"'})
        response = c.getresponse()
        response.read()
        self.assertEqual(response.status, 304)
        c.request("GET", "/etag?tag=%22v2%22", headers={"If-None-Match": '"v1"'})
        self.assertEqual(c.getresponse().status, 200)

    def test_basic_and_digest_challenges(self):
        c = self.connection()
        c.request("GET", "/basic")
        response = c.getresponse()
        response.read()
        self.assertEqual(response.status, 401)
        self.assertEqual(response.getheader("WWW-Authenticate"), 'Basic realm="test"')
        token = base64.b64encode(b"user:password").decode()
        c.request("GET", "/basic", headers={"Authorization": "Basic " + token})
        self.assertEqual(c.getresponse().read(), b"welcome user")

        c.request("GET", "/digest")
        response = c.getresponse()
        response.read()
        challenge = parse_auth_params(response.getheader("WWW-Authenticate")[len("Digest "):])
        ha1 = digest_md5("user:digest:password")
        ha2 = digest_md5("GET:/digest")
        answer = digest_md5("%s:%s:00000001:abc:auth:%s" % (ha1, challenge["nonce"], ha2))
        header = ('Digest username="user", realm="digest", nonce="%s", uri="/digest", '
                  'response="%s", qop=auth, nc=00000001, cnonce="abc"' % (challenge["nonce"], answer))
        c.request("GET", "/digest", headers={"Authorization": header})
        self.assertEqual(c.getresponse().read(), b"welcome user")

    def test_reused_connections_can_be_broken_on_command(self):
        self.server.break_reused = 1
        c = self.connection()
        c.request("GET", "/r")
        c.getresponse().read()
        c.request("GET", "/r")
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
            c.getresponse()

    def test_tls_with_a_certificate_made_at_start(self):
        context = ssl.create_default_context(cafile=self.server.cert_path)
        c = http.client.HTTPSConnection("127.0.0.1", self.server.tls_port, context=context,
                                        timeout=5)
        c.request("GET", "/r?body=secure")
        self.assertEqual(c.getresponse().read(), b"secure")

    def test_proxies_tunnel_forward_and_ask_for_credentials(self):
        target = "127.0.0.1:%d" % self.server.port
        reply = raw_exchange(self.server.proxy.port,
                             ("GET http://%s/r?body=forwarded HTTP/1.1\r\nHost: %s\r\n\r\n"
                              % (target, target)).encode())
        self.assertTrue(reply.startswith(b"HTTP/1.1 200"))
        self.assertTrue(reply.endswith(b"forwarded"))
        reply = raw_exchange(self.server.auth_proxy.port,
                             ("CONNECT %s HTTP/1.1\r\n\r\n" % target).encode())
        self.assertTrue(reply.startswith(b"HTTP/1.1 407"))
        self.assertIn(b'Proxy-Authenticate: Basic realm="proxy"', reply)
        token = base64.b64encode(b"puser:ppass").decode()
        with socket.create_connection(("127.0.0.1", self.server.auth_proxy.port), timeout=5) as s:
            s.sendall(("CONNECT %s HTTP/1.1\r\nProxy-Authorization: Basic %s\r\n\r\n"
                       % (target, token)).encode())
            self.assertTrue(s.recv(1024).startswith(b"HTTP/1.1 200"))
            s.sendall(b"GET /r?body=tunnelled HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            reply = b""
            while True:
                data = s.recv(65536)
                if not data:
                    break
                reply += data
            self.assertTrue(reply.endswith(b"tunnelled"))

    def test_control_channel(self):
        control = HttpControl(self.server)
        c = self.connection()
        c.request("POST", "/echo", body=b"a\nb")
        c.getresponse().read()
        self.assertEqual(control.handle("REQUESTS"), ("OK 1", False))
        reply, _ = control.handle("REQUEST 0")
        self.assertTrue(reply.startswith("OK 1 1 POST /echo HTTP/1.1\\r\\n"))
        self.assertTrue(reply.endswith("\\r\\n\\r\\na\\nb"))
        self.assertEqual(control.handle("CONNECTIONS"), ("OK 1", False))
        self.assertEqual(control.handle("QUIT"), ("OK", True))
        self.assertTrue(control.handle("NOPE")[0].startswith("ERR"))


if __name__ == "__main__":
    unittest.main()
