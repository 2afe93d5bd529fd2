"""Map pictures over HTTP: a fake static-map image service and a tile server.

    python3 tests/server/maps.py

prints the HTTP port on its first line, then takes one control command a line (those of
httpcontrol.py, and the ones below), answered on stdout; closing stdin stops it.

  GET /staticmap?center=LAT,LNG&zoom=Z&size=WxH&...
        a PNG of W x H pixels (each side 1 to 1024) of the made-up ground around the centre
        at that zoom, with its Content-Length; a request without a readable centre, zoom or
        size gets 400.
  GET /maps/api/staticmap?size=WxH&markers=icon:URL|LAT,LNG&zoom=Z&...
        the same picture around the marker's point, as the chat log's location items and a
        contact's location page ask for it, with a blue pin standing on the point (the
        marker's icon is not fetched: the pin is drawn in its place).
  GET /tiles/Z/X/Y.png
        the 256 x 256 PNG of that tile of the same ground, with its attribution notices in
        "Map-Notices"; tiles outside the world, and tiles marked missing, get 404.

  MISSING Z X Y        OK: that tile is answered with 404 from now on

The ground is drawn in world pixels (the spherical Mercator projection of 256-pixel tiles),
so a static picture and the tiles of the same view match: a pale land with a road every
128 pixels and a river.
"""

import math
import struct
import sys
import threading
import zlib

from httpcontrol import HttpControl
from httpserver import HttpServer, Response

NOTICES = "Demo map data,Quorvane test tiles"
LAND = (236, 232, 220)
ROAD = (255, 255, 255)
WATER = (170, 200, 228)
PIN = (40, 110, 210)
PIN_EDGE = (20, 60, 130)
PIN_HEAD_RADIUS = 8
PIN_HEIGHT = 24
MAX_SIDE = 1024


def png(width, height, row):
    """A PNG of width x height pixels; row(y) gives the bytes of one row of RGB pixels."""
    raw = b"".join(b"\0" + row(y) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def ground_row(left, top, width, y):
    """One row of the ground: world pixels left .. left + width - 1 of world row top + y."""
    wy = top + y
    river = 60 * math.sin(wy / 90.0)
    out = bytearray()
    for x in range(width):
        wx = left + x
        if abs((wx % 1024) - 512 - river) < 9:
            out += bytes(WATER)
        elif wx % 128 < 3 or wy % 128 < 3:
            out += bytes(ROAD)
        else:
            out += bytes(LAND)
    return bytes(out)


def world_pixel(latitude, longitude, zoom):
    """The point's pixel from the world's top left at the zoom."""
    size = 256 << zoom
    ppr = size / (2 * math.pi)
    sine = math.sin(math.radians(latitude))
    y = ppr / 2 * math.log((1 + sine) / (1 - sine))
    return size / 2 + math.radians(longitude) * ppr, size / 2 - y


def pin_colour(dx, dy):
    """The pin's colour at (dx, dy) from the point its tip stands on, or None off the pin: a
    round head above a tail narrowing to the point."""
    hy = dy + PIN_HEIGHT - PIN_HEAD_RADIUS
    head = dx * dx + hy * hy
    if head <= PIN_HEAD_RADIUS * PIN_HEAD_RADIUS:
        if head <= 9:
            return ROAD
        return PIN_EDGE if head > (PIN_HEAD_RADIUS - 1) ** 2 else PIN
    tail = PIN_HEIGHT - PIN_HEAD_RADIUS
    if -tail <= dy <= 0 and abs(dx) * tail <= -dy * (PIN_HEAD_RADIUS - 2):
        return PIN
    return None


def marked_row(row, width, y, point):
    """row with the pin of the point (x, y in the picture) drawn over it."""
    px, py = point
    if not py - PIN_HEIGHT <= y <= py:
        return row
    out = bytearray(row)
    for x in range(max(0, px - PIN_HEAD_RADIUS), min(width, px + PIN_HEAD_RADIUS + 1)):
        colour = pin_colour(x - px, y - py)
        if colour is not None:
            out[3 * x:3 * x + 3] = bytes(colour)
    return bytes(out)


def static_map(latitude, longitude, zoom, width, height, marked=False):
    cx, cy = world_pixel(latitude, longitude, zoom)
    left, top = int(round(cx - width / 2)), int(round(cy - height / 2))
    if not marked:
        return png(width, height, lambda y: ground_row(left, top, width, y))
    point = (int(round(cx)) - left, int(round(cy)) - top)
    return png(width, height,
               lambda y: marked_row(ground_row(left, top, width, y), width, y, point))


def tile(zoom, x, y):
    return png(256, 256, lambda row: ground_row(x * 256, y * 256, 256, row))


class MapPictures:
    def __init__(self):
        self._lock = threading.Lock()
        self.missing = set()

    def install(self, server):
        server.add_routes({"/staticmap": self._static_map, "/tiles/": self._tile,
                           "/maps/api/staticmap": self._marked_static_map})
        return self

    def _marked_static_map(self, request):
        return self._static_map(request, request.arg("markers", "").rpartition("|")[2])

    def _static_map(self, request, marker=None):
        try:
            latitude, longitude = (float(v) for v in
                                   (marker or request.arg("center", "")).split(","))
            zoom = int(request.arg("zoom", ""))
            width, height = (int(v) for v in request.arg("size", "").split("x"))
        except ValueError:
            return Response(400, b"bad static map request")
        if not (0 <= zoom <= 21 and 0 < width <= MAX_SIDE and 0 < height <= MAX_SIDE
                and -90 < latitude < 90):
            return Response(400, b"bad static map request")
        picture = static_map(latitude, longitude, zoom, width, height, marker is not None)
        return Response(200, picture,
                        [("Content-Type", "image/png")])

    def _tile(self, request):
        parts = request.path[len("/tiles/"):].split("/")
        try:
            zoom, x = int(parts[0]), int(parts[1])
            y = int(parts[2].removesuffix(".png"))
        except (ValueError, IndexError):
            return Response(404, b"no such tile")
        with self._lock:
            missing = (zoom, x, y) in self.missing
        if missing or not (0 <= zoom <= 16 and 0 <= x < 1 << zoom and 0 <= y < 1 << zoom):
            return Response(404, b"no such tile")
        return Response(200, tile(zoom, x, y),
                        [("Content-Type", "image/png"), ("Map-Notices", NOTICES)])


class MapControl(HttpControl):
    def __init__(self, server, pictures):
        super().__init__(server)
        self.pictures = pictures

    def cmd_missing(self, zoom, x, y):
        with self.pictures._lock:
            self.pictures.missing.add((int(zoom), int(x), int(y)))
        return "OK"


def main(argv):
    with HttpServer(extras=False) as server:
        control = MapControl(server, MapPictures().install(server))
        print(server.port, flush=True)
        for line in sys.stdin:
            reply, stop = control.handle(line.rstrip("\r\n"))
            print(reply, flush=True)
            if stop:
                break
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
