"""The listening socket of the test servers: loopback only, with each accepted
connection handed to a callback on the accepting thread."""

import socket
import threading

LOOPBACK = "127.0.0.1"


class Listener:
    """Listens on a free loopback port until stopped; on_accept(sock) gets
    every connection as it comes."""

    def __init__(self, on_accept, name):
        self._on_accept = on_accept
        self._name = name
        self.sock = None
        self._thread = None
        self.port = 0

    def start(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind((LOOPBACK, 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self._thread = threading.Thread(target=self._accept_loop, name=self._name, daemon=True)
        self._thread.start()
        return self

    def stop(self):
        """Stops accepting and waits for the accepting thread; False when it
        was not listening."""
        if self.sock is None:
            return False
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        self._thread.join(5)
        self.sock = None
        return True

    def _accept_loop(self):
        while True:
            try:
                sock, _ = self.sock.accept()
            except OSError:
                return
            self._on_accept(sock)
