"""Map tile requests over the chat connection.

A "TILE" request names a tile with the headers "x", "y" and "z" (decimal).  The
server answers with a "RESPONSE" of the same "Mesg-Id": code 0 for a tile inside
the world (0 <= z <= 16, 0 <= x, y < 2^z), which accepts the request, else
NO_SUCH_TILE.  The tile itself would follow in a packet of its own, which no
client reads, so none is sent.  Every request is kept as (x, y, z), or None for
one whose headers do not read as numbers."""

import threading

from service import response_packet

OK = 0
NO_SUCH_TILE = 1


class Tiles:
    def __init__(self, server):
        self.server = server
        self._lock = threading.Lock()
        self.requests = []
        server.handlers[b"TILE"] = self._on_tile

    def _on_tile(self, server, conn, packet):
        s = conn.session
        if s is None or s.account is None:
            return
        try:
            x, y, z = (int(packet.get(name)) for name in (b"x", b"y", b"z"))
        except (TypeError, ValueError):
            x = y = z = None
        with self._lock:
            self.requests.append(None if z is None else (x, y, z))
        inside = z is not None and 0 <= z <= 16 and 0 <= x < 1 << z and 0 <= y < 1 << z
        s.send(response_packet(packet.get_u64(b"mesg-id"), OK if inside else NO_SUCH_TILE,
                               None, server.service.response_width))


def cmd_tileseen(controller, rest):
    """TILESEEN: OK <z>-<x>-<y> ... of every "TILE" so far ("?" for an unreadable one)."""
    tiles = controller.server.tiles
    with tiles._lock:
        requests = list(tiles.requests)
    return " ".join("?" if r is None else "%d-%d-%d" % (r[2], r[0], r[1]) for r in requests)
