import os
import socket
import subprocess
import sys
import unittest

from chatserver import ChatServer
from control import Controller, escape, packet_from_text, unescape
from framing import StreamReader, decipher, inflate, write_packet
from packet import Packet
from proxy import ConnectProxy
from salsa20 import Salsa20

TIMEOUT = 5.0
HERE = os.path.dirname(os.path.abspath(__file__))


class FakeClient:
    """The client side of a test: a raw socket plus the reader."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
        self.reader = StreamReader()
        self.pending = []

    def read_packets(self, n):
        while len(self.pending) < n:
            data = self.sock.recv(65536)
            if not data:
                raise ConnectionError("closed")
            self.pending += self.reader.feed(data)
        out, self.pending = self.pending[:n], self.pending[n:]
        return out

    def closed_by_server(self):
        return self.sock.recv(1) == b""

    def close(self):
        self.sock.close()


class ServerTest(unittest.TestCase):
    def setUp(self):
        self.server = ChatServer(seed=1).start()
        self.addCleanup(self.server.stop)
        self.client = FakeClient(self.server.port)
        self.addCleanup(self.client.close)
        self.conn = self.server.wait_for_client(1, TIMEOUT)

    def test_listens_on_loopback_only(self):
        self.assertEqual(self.server._sock.getsockname()[0], "127.0.0.1")
        self.assertNotEqual(self.server.port, 0)

    def test_receives_whole_chunked_and_message_packets(self):
        ids = iter(range(2, 100))
        texts = (write_packet(Packet("URL", {"Mesg-Id": 1}, bytes(700)), lambda: next(ids))
                 + write_packet(Packet("MESG", {"Mesg-Id": 7}, b"m" * 600), lambda: next(ids))
                 + write_packet(Packet("PING", {"PS": 3}), lambda: next(ids)))
        self.client.sock.sendall(b"".join(texts))
        ping = self.server.expect("PING", TIMEOUT)
        url = self.server.expect("URL", TIMEOUT)
        first = self.server.expect("MESG", TIMEOUT)
        second = self.server.expect("MESG", TIMEOUT)
        self.assertEqual((url.packet.body, url.packet.chunks), (bytes(700), texts[:2]))
        self.assertEqual((first.packet.body, second.packet.body), (b"m" * 512, b"m" * 88))
        self.assertEqual(ping.packet.get("ps"), b"3")
        self.assertEqual(self.conn.packets_received, 5)
        with self.assertRaises(TimeoutError):
            self.server.expect("URL", 0.05)

    def test_sends_chunked_compressed_enciphered(self):
        key = bytes(range(16))
        self.conn.set_key(key)
        body = b"profile data " * 100
        sent = self.server.send(1, Packet("SUB PROFILE", {"Mesg-Id": 5}, body),
                                compressed=True, enciphered=True)
        got = self.client.read_packets(len(sent))
        self.assertEqual([raw for _, raw in got], sent)
        joined = b"".join(decipher(p, Salsa20(key)) for p, _ in got)
        whole = Packet("SUB PROFILE", got[0][0].headers, joined)
        inflate(whole)
        self.assertEqual(whole.body, body)

        self.server.send(1, Packet("X", {}, b"a" * 600), chunked=False)
        p, raw = self.client.read_packets(1)[0]
        self.assertEqual(raw, b"X\ncontent-length: 600\n\n" + b"a" * 600)

    def test_drop_and_bad_input(self):
        self.server.drop(1)
        self.assertTrue(self.client.closed_by_server())
        other = FakeClient(self.server.port)
        self.addCleanup(other.close)
        self.server.wait_for_client(2, TIMEOUT)
        other.sock.sendall(b"X\ncontent-length: -4\n\n")
        self.assertTrue(other.closed_by_server())
        self.assertEqual(self.server.errors, [(2, "bad content-length -4")])

    def test_handlers_see_packets(self):
        seen = []
        self.server.handlers[b"LOGON"] = lambda server, client, p: seen.append(client.id)
        self.client.sock.sendall(b"LOGON\nprotocol-version: 2.0\napp-type: linux\nname: a\n"
                                 b"operator: OSX_CLIENT\ncapabilities: 786437\nlast: 1\n\n")
        self.server.expect("LOGON", TIMEOUT)
        self.assertEqual(seen, [1])


class ControlTest(unittest.TestCase):
    def test_escape_round_trip(self):
        data = bytes(range(256))
        self.assertEqual(unescape(escape(data)), data)
        self.assertEqual(escape(b"A\r\nb\\ \x00"), "A\\r\\nb\\\\ \\x00")
        for bad in ("\\", "\\q", "\\x4"):
            with self.assertRaises(ValueError):
                unescape(bad)

    def test_packet_from_text(self):
        p = packet_from_text(b"MESG\r\nMesg-Id: 4\r\ncontent-length: 99\r\n\r\nhello")
        self.assertEqual((p.command, p.headers, p.body, p.crlf),
                         (b"MESG", {b"mesg-id": b"4"}, b"hello", True))

    def test_commands(self):
        with ChatServer() as server:
            control = Controller(server)
            self.addCleanup(control.close)
            client = FakeClient(server.port)
            self.addCleanup(client.close)
            self.assertEqual(control.handle("WAITCLIENT 5000"), ("OK 1", False))
            self.assertEqual(control.handle("CLIENTS"), ("OK 1", False))
            self.assertEqual(control.handle("SEND 1 chunked RESPONSE\\nMesg-Id: 3\\n\\n" + "a" * 600),
                             ("OK 2", False))
            got = client.read_packets(2)
            self.assertEqual(got[1][0].get("correlation-id"), b"3")
            self.assertEqual(control.handle("KEY 1 " + "00" * 16), ("OK", False))
            self.assertEqual(control.handle("SEND 1 enciphered,plain X\\n\\nabc"), ("OK 1", False))
            self.assertEqual(client.read_packets(1)[0][0].get("iv"), b"8")
            client.sock.sendall(b"BRIDGE MESG\nlast: 1\n\n")
            self.assertEqual(control.handle("EXPECT 5000 BRIDGE MESG"),
                             ("OK 1 BRIDGE MESG\\nlast: 1\\n\\n", False))
            client.sock.sendall(b"A\ncontent-length: 2\n\nhi")
            self.assertEqual(control.handle("EXPECT 5000"),
                             ("OK 1 A\\ncontent-length: 2\\n\\nhi", False))
            self.assertEqual(control.handle("COUNT"), ("OK 2", False))
            self.assertEqual(control.handle("GET 1"), ("OK 1 A\\ncontent-length: 2\\n\\nhi", False))
            self.assertTrue(control.handle("EXPECT 10 A")[0].startswith("ERR no packet b'A'"))
            for bad in ("NOPE", "SEND 1 loud X\\n\\n", "SEND 9 plain X\\n\\n", "GET 5", "DROP x",
                        "KEY 1 abc", "PROXY nocolon", "SEND 1 enciphered"):
                with self.subTest(bad=bad):
                    self.assertTrue(control.handle(bad)[0].startswith("ERR "))
            reply, _ = control.handle("PROXY u:p")
            self.assertTrue(reply.startswith("OK ") and int(reply[3:]) > 0)
            self.assertEqual(control.handle("DROP 1"), ("OK", False))
            self.assertTrue(client.closed_by_server())
            self.assertEqual(control.handle("CLIENTS"), ("OK", False))
            self.assertEqual(control.handle("QUIT"), ("OK", True))

    def test_main_prints_port_then_serves_stdin(self):
        proc = subprocess.Popen([sys.executable, os.path.join(HERE, "chatserver.py")],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            port = int(proc.stdout.readline())
            client = FakeClient(port)
            self.addCleanup(client.close)
            proc.stdin.write("WAITCLIENT 5000\nSEND 1 plain BYE\\n\\n\n")
            proc.stdin.flush()
            self.assertEqual(proc.stdout.readline(), "OK 1\n")
            self.assertEqual(proc.stdout.readline(), "OK 1\n")
            self.assertEqual(client.read_packets(1)[0][1], b"BYE\n\n")
            proc.stdin.close()  # closing stdin stops the server
            self.assertEqual(proc.wait(TIMEOUT), 0)
        finally:
            if proc.poll() is None:
                proc.kill()
            proc.wait()
            proc.stdout.close()


class ProxyTest(unittest.TestCase):
    def connect(self, proxy, request):
        sock = socket.create_connection(("127.0.0.1", proxy.port), timeout=TIMEOUT)
        self.addCleanup(sock.close)
        sock.sendall(request)
        reply = b""
        while b"\r\n\r\n" not in reply:
            data = sock.recv(4096)
            if not data:
                break
            reply += data
        return sock, reply

    def test_tunnel_to_chat_server(self):
        with ChatServer() as server, ConnectProxy() as proxy:
            target = ("CONNECT 127.0.0.1:%d HTTP/1.0\n\n" % server.port).encode()
            sock, reply = self.connect(proxy, target + b"PING\nlast: 1\n\n")
            self.assertEqual(reply, b"HTTP/1.0 200 Connection established\r\n\r\n")
            self.assertEqual(server.expect("PING", TIMEOUT).packet.get("last"), b"1")
            server.send(1, Packet("PONG"))
            self.assertEqual(sock.recv(100), b"PONG\nlast: 1\n\n")
            self.assertEqual(proxy.requests, [target])

    def test_refusals(self):
        with ChatServer() as server, ConnectProxy(("user", "pw")) as proxy:
            line = "CONNECT 127.0.0.1:%d HTTP/1.0\n" % server.port
            cases = [
                (line + "\n", b"407"),
                (line + "Proxy-Authorization: Basic dXNlcjp4\n\n", b"407"),  # user:x
                ("CONNECT 192.0.2.1:443 HTTP/1.0\nProxy-Authorization: Basic dXNlcjpwdw==\n\n",
                 b"403"),
                ("GET / HTTP/1.0\n\n", b"400"),
                (line + "Proxy-Authorization: Basic dXNlcjpwdw==\n\n", b"200"),  # user:pw
            ]
            for request, status in cases:
                with self.subTest(request=request):
                    _, reply = self.connect(proxy, request.encode())
                    self.assertEqual(reply.split(b" ")[1], status)
            # Only the accepted request reached the server.
            self.assertEqual(server.wait_for_client(1, TIMEOUT).id, 1)
            self.assertEqual(len(server.clients()), 1)


if __name__ == "__main__":
    unittest.main()
