"""Test chat server: a loopback TCP server speaking the chat packet framing,
with the chat service of service.py (login, profiles, messages, sessions).

Tests drive it through the Python API below, or, from C++, by running
`python3 chatserver.py` and using the line protocol of control.py on its
stdin/stdout (see README.md).
"""

import random
import socket
import sys
import threading
import time

import clientpackets
from avatars import Avatars
from client_commands import ClientCommands
from history import MessageHistory
from images import Images
from locations import LocationReports
from notifications import Notifications
from profiles import ProfileData
from provif import ProviderQueries
from requestshapes import RefusalLog, Refused
from tiles import Tiles
from webrequests import WebRequests
from webservices import WebServices
from framing import ProtocolError, Reassembler, StreamReader, frame_packet
from listener import Listener
from salsa20 import Salsa20
from service import ChatService



class Received:
    """A packet the server received, as delivered after reassembly."""

    def __init__(self, index, client_id, packet):
        self.index = index
        self.client_id = client_id
        self.packet = packet  # packet.chunks holds the raw text of each piece
        self.taken = False

    def __repr__(self):
        return "Received(#%d from %d: %r)" % (self.index, self.client_id, self.packet)


class ClientConnection:
    """One accepted client.  Its reader thread frames and reassembles what the
    client sends; sends come from the test's thread under a lock."""

    def __init__(self, server, client_id, sock):
        self.server = server
        self.id = client_id
        self.sock = sock
        self.cipher = None  # Salsa20 state for enciphered bodies; set by key
        self.packets_received = 0  # every chunk counts, as "PS" acknowledges
        self.session = None  # the chat session this link carries (service.py)
        self.login = {}  # progress of the login on this link (service.py)
        self.closed = threading.Event()
        self.last_sent = time.monotonic()  # when the server last wrote to the client
        self._stalled = None  # bytes waiting behind a stall; None while not stalled
        self._send_lock = threading.RLock()
        self._reader = StreamReader()
        self._reassembler = Reassembler()
        self._thread = threading.Thread(target=self._run, name="client-%d" % client_id,
                                        daemon=True)

    def set_key(self, key):
        """Keys the cipher of enciphered bodies (16 or 32 bytes), also for
        the chat session on this link."""
        self.cipher = Salsa20(key)
        if self.session is not None:
            self.session.cipher = self.cipher

    def send(self, packet, chunked=True, compressed=False, enciphered=False):
        """Writes a packet: compressed first (whole body), then chunked, then
        each chunk's body enciphered.  Inside a chat session the packet is
        numbered and kept for a resume (see service.py).  Returns the chunk
        texts sent."""
        session = self.session
        if session is not None:
            return session.send(packet, chunked=chunked, compressed=compressed,
                                enciphered=enciphered)
        return self.send_direct(packet, chunked, compressed, enciphered)

    def send_direct(self, packet, chunked=True, compressed=False, enciphered=False):
        """Writes a packet outside any session's numbering."""
        with self._send_lock:  # the cipher's IV and counter are shared state
            texts = self.frame(packet, chunked, compressed, enciphered)
            self.send_raw(b"".join(texts))
        return texts

    def frame(self, packet, chunked=True, compressed=False, enciphered=False):
        """The chunk texts of a packet, without writing them."""
        with self._send_lock:
            return self._frame(packet, chunked, compressed, enciphered)

    def _frame(self, packet, chunked, compressed, enciphered):
        if enciphered and self.cipher is None:
            raise ValueError("no key set for client %d" % self.id)
        return frame_packet(packet, self.server.next_message_id, self.server.draw_iv,
                            chunked=chunked, compressed=compressed,
                            cipher=self.cipher if enciphered else None)

    def send_raw(self, data):
        try:
            with self._send_lock:
                if self._stalled is not None:
                    self._stalled.append(data)
                    return
                self.sock.sendall(data)
                self.last_sent = time.monotonic()
        except OSError as e:
            raise ConnectionError("client %d: %s" % (self.id, e))

    def send_stalled(self, data, seconds):
        """Writes the first half of data, then nothing for `seconds`; the rest
        and whatever is sent meanwhile follow (unless the link closed)."""
        half = max(1, len(data) // 2)
        with self._send_lock:
            if self._stalled is not None:
                self._stalled.append(data)
                return
            self.send_raw(data[:half])
            self._stalled = [data[half:]]
        timer = threading.Timer(seconds, self._end_stall)
        timer.daemon = True
        timer.start()

    def _end_stall(self):
        with self._send_lock:
            rest, self._stalled = self._stalled or [], None
            if self.closed.is_set():
                return
            try:
                self.sock.sendall(b"".join(rest))
                self.last_sent = time.monotonic()
            except OSError:
                pass

    def drop(self):
        """Closes the connection from the server's side."""
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        self.closed.set()

    def _run(self):
        try:
            while True:
                data = self.sock.recv(65536)
                if not data:
                    break
                for packet, raw in self._reader.feed(data):
                    self.packets_received += 1
                    whole = self._reassembler.add(packet, raw)
                    if whole is not None:
                        self.server._deliver(self, whole)
        except ProtocolError as e:
            self.server.errors.append((self.id, str(e)))
        except OSError:
            pass
        finally:
            self.drop()
            self.server.service.on_closed(self)
            self.server._notify()


class ChatServer:
    """Listens on 127.0.0.1 on a kernel-chosen port.  Use as a context manager
    or call start() and stop()."""

    def __init__(self, seed=0, first_message_id=1000):
        self._rng = random.Random(seed)
        self._next_id = first_message_id
        self._lock = threading.Condition()
        self._clients = []
        self._received = []
        self.errors = []  # (client id, text) of protocol errors that dropped a client
        # Command line -> handler(server, client, packet); the login and the
        # session of later steps plug in here.  Every packet is recorded too.
        self.handlers = {}
        self._listener = None
        self._sock = None  # the listening socket, while listening
        self.port = 0
        # What the servers refused of the client's requests, told on stderr too
        # (requestshapes.py); the control channel's REFUSED hands them to the tests.
        self.refusals = RefusalLog("chat server")
        # Commands that a test of the framing makes up (TESTCOMMAND): read against no shape.
        self.test_commands = set()
        # Accounts, login, profiles, messages and sessions (service.py).
        self.service = ChatService(self)
        # "AVATAR" answers and the JSON packets (avatars.py).
        self.avatars = Avatars(self)
        # The answered client commands: contacts, blocking, groups (client_commands.py).
        self.client_commands = ClientCommands(self)
        # Tunnelled web requests and the account registration (webrequests.py).
        self.web_requests = WebRequests(self)
        # "MESG HIST" served from the kept messages (history.py).
        self.history = MessageHistory(self)
        # "GET IMAGE" answered with the pictures tests set (images.py).
        self.images = Images(self)
        # "TILE" requests accepted for tiles inside the world (tiles.py).
        self.tiles = Tiles(self)
        # The users' notices and their "notify" endpoints (notifications.py).
        self.notifications = Notifications(self)
        # The provisioning interface's "PROVIF QUERY" answers (provif.py).
        self.provider_queries = ProviderQueries(self)
        # The users' own profile data from "SUB PROFILE UPDATE" (profiles.py).
        self.profiles = ProfileData(self)
        # The users' location reports, "PLS LOC" and "PLS SUBMIT" (locations.py).
        self.locations = LocationReports(self)
        # The web API: groups, subscriptions, the store, message packs, statistics
        # (webservices.py).
        self.web_services = WebServices(self)

    # Lifecycle

    def start(self):
        self._listener = Listener(self._accepted, "accept").start()
        self._sock = self._listener.sock
        self.port = self._listener.port
        return self

    def stop(self):
        if self._listener is None or not self._listener.stop():
            return
        self.service.stop()
        for client in self.clients():
            client.drop()
            client._thread.join(5)
        self._listener = None
        self._sock = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # Ids and randomness

    def next_message_id(self):
        with self._lock:
            self._next_id += 1
            return self._next_id - 1

    def draw_iv(self):
        with self._lock:
            return bytes(self._rng.getrandbits(8) for _ in range(8))

    # Clients

    def clients(self):
        with self._lock:
            return list(self._clients)

    def client(self, client_id):
        with self._lock:
            for c in self._clients:
                if c.id == client_id:
                    return c
        raise KeyError("no client %d" % client_id)

    def wait_for_client(self, count=1, timeout=5.0):
        """Waits until `count` clients have connected in all; returns the
        count-th (1-based)."""
        with self._lock:
            if not self._lock.wait_for(lambda: len(self._clients) >= count, timeout):
                raise TimeoutError("client %d did not connect" % count)
            return self._clients[count - 1]

    # Packets

    def send(self, client, packet, chunked=True, compressed=False, enciphered=False):
        if isinstance(client, int):
            client = self.client(client)
        return client.send(packet, chunked=chunked, compressed=compressed,
                           enciphered=enciphered)

    def drop(self, client):
        if isinstance(client, int):
            client = self.client(client)
        client.drop()

    def received(self):
        with self._lock:
            return list(self._received)

    def expect(self, command=None, timeout=5.0, client=None, match=None):
        """Waits for the first packet not taken before that has the command
        (bytes or str; None for any), comes from `client` (id or object) if
        given, and satisfies match(packet) if given.  Marks it taken and
        returns its Received record; TimeoutError when none comes."""
        if isinstance(command, str):
            command = command.encode()
        if isinstance(client, ClientConnection):
            client = client.id

        def find():
            for r in self._received:
                if r.taken or (command is not None and r.packet.command != command):
                    continue
                if client is not None and r.client_id != client:
                    continue
                if match is not None and not match(r.packet):
                    continue
                return r
            return None

        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                r = find()
                if r is not None:
                    r.taken = True
                    return r
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError("no packet %r within %.1fs; last received: %r"
                                       % (command, timeout, self._received[-5:]))
                self._lock.wait(left)

    # Internals

    def _notify(self):
        with self._lock:
            self._lock.notify_all()

    def _accepted(self, sock):
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with self._lock:
            client = ClientConnection(self, len(self._clients) + 1, sock)
            self._clients.append(client)
            self._lock.notify_all()
        client._thread.start()

    def _deliver(self, client, packet):
        with self._lock:
            self._received.append(Received(len(self._received), client.id, packet))
            self._lock.notify_all()
        try:
            if packet.command not in self.test_commands:
                clientpackets.check(packet)
        except Refused as e:
            self.refusals.add("%r from client %d" % (packet.command.decode("latin-1"),
                                                      client.id), e)
            return
        handler = self.handlers.get(packet.command)
        if handler is not None:
            handler(self, client, packet)


def main(argv):
    import argparse

    from control import Controller

    parser = argparse.ArgumentParser(description="Loopback test chat server")
    parser.add_argument("--seed", type=int, default=0, help="seed of the IV source")
    parser.add_argument("--account", action="append", default=[], metavar="NAME:PASSWORD",
                        help="an account to host (repeatable)")
    args = parser.parse_args(argv)
    with ChatServer(seed=args.seed) as server:
        for given in args.account:
            name, colon, password = given.partition(":")
            if not colon:
                parser.error("--account takes NAME:PASSWORD")
            server.service.add_account(name, password)
        controller = Controller(server)
        print(server.port, flush=True)
        for line in sys.stdin:
            reply, stop = controller.handle(line.rstrip("\r\n"))
            print(reply, flush=True)
            if stop:
                break
        controller.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
