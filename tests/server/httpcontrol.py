"""Line-based control of the HTTP test server, for tests in other languages.

Run `python3 httpserver.py`: the first line on stdout is
"<http port> <https port> <proxy port> <authenticating proxy port>".  Then one
command per line in, one reply line out: "OK ..." or "ERR <reason>".  Request
texts travel escaped on one line (control.escape).  Closing stdin (or QUIT)
stops the server.

  REQUESTS                    OK <n>: requests received so far
  REQUEST <i>                 OK <connection> <sequence> <raw request, escaped>
  WAITREQUESTS <ms> <n>       OK <n> once n requests arrived, else ERR
  CONNECTIONS                 OK <n>: connections accepted (plain and TLS)
  CLOSED <connection> <ms>    OK once that connection is closed, else ERR
  BREAK <n>                   the next n requests that arrive on a reused
                              connection are answered by closing it
  RELEASE                     stalled responses end (their connections close)
  PROXYREQUESTS proxy|authproxy        OK <n>
  PROXYREQUEST proxy|authproxy <i>     OK <raw head, escaped>
  CERT                        OK <path of the server's certificate (PEM)>
  ERRORS                      OK <n> <texts>: requests the server could not parse
  QUIT                        OK, then the server stops
"""

from control import escape


class HttpControl:
    def __init__(self, server):
        self.server = server

    def handle(self, line):
        """(reply line, stop flag) for one command line."""
        parts = line.split(" ")
        command, args = parts[0].upper(), parts[1:]
        if command == "QUIT":
            return "OK", True
        handler = getattr(self, "cmd_" + command.lower(), None)
        if handler is None:
            return "ERR unknown command %s" % command, False
        try:
            return handler(*args), False
        except (TypeError, ValueError, IndexError) as e:
            return "ERR %s" % e, False
        except TimeoutError as e:
            return "ERR %s" % e, False

    def cmd_requests(self):
        with self.server.lock:
            return "OK %d" % len(self.server.requests)

    def cmd_request(self, index):
        with self.server.lock:
            request = self.server.requests[int(index)]
        return "OK %d %d %s" % (request.connection, request.sequence, escape(request.raw()))

    def cmd_waitrequests(self, ms, count):
        requests = self.server.wait_for_requests(int(count), int(ms) / 1000.0)
        return "OK %d" % len(requests)

    def cmd_connections(self):
        with self.server.lock:
            return "OK %d" % self.server.connections

    def cmd_closed(self, connection, ms):
        if self.server.wait_for_closed(int(connection), int(ms) / 1000.0):
            return "OK"
        return "ERR connection %s still open" % connection

    def cmd_break(self, count):
        with self.server.lock:
            self.server.break_reused = int(count)
        return "OK"

    def cmd_release(self):
        self.server.release.set()
        return "OK"

    def _proxy(self, name):
        if name == "proxy":
            return self.server.proxy
        if name == "authproxy":
            return self.server.auth_proxy
        raise ValueError("no proxy %s" % name)

    def cmd_proxyrequests(self, name):
        proxy = self._proxy(name)
        with proxy._lock:
            return "OK %d" % len(proxy.requests)

    def cmd_proxyrequest(self, name, index):
        proxy = self._proxy(name)
        with proxy._lock:
            return "OK %s" % escape(proxy.requests[int(index)])

    def cmd_cert(self):
        return "OK %s" % self.server.cert_path

    def cmd_errors(self):
        with self.server.lock:
            return "OK %d %s" % (len(self.server.errors), escape(
                "; ".join(self.server.errors).encode()))
