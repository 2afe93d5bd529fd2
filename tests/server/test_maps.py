"""The map pictures on the HTTP test server: static maps of the asked size, tiles with their
notices, refusals, and the static picture lining up with the tiles of the same view."""

import http.client
import struct
import unittest
import zlib

import maps
from httpserver import HttpServer


def pixels(data):
    """(width, height, rows of RGB bytes) of one of our own PNGs."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = 1 + width * 3
    return width, height, [raw[y * stride + 1:(y + 1) * stride] for y in range(height)]


class MapsTest(unittest.TestCase):
    def setUp(self):
        self.server = HttpServer(extras=False).start()
        self.pictures = maps.MapPictures().install(self.server)

    def tearDown(self):
        self.server.stop()

    def get(self, target):
        c = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=5)
        c.request("GET", target)
        r = c.getresponse()
        body = r.read()
        c.close()
        return r.status, r.getheader("Content-Length"), r.getheader("Map-Notices"), body

    def test_a_static_map_has_the_asked_size_and_its_length(self):
        status, length, _, body = self.get(
            "/staticmap?center=52.520000,13.405000&zoom=12&size=300x200&format=png8"
            "&sensor=false&key=K")
        self.assertEqual(status, 200)
        self.assertEqual(int(length), len(body))
        width, height, _ = pixels(body)
        self.assertEqual((width, height), (300, 200))

    def test_a_location_items_static_map_is_drawn_around_its_marker(self):
        status, _, _, body = self.get(
            "/maps/api/staticmap?size=200x96&markers=icon:http://media.example/m.png%7C"
            "53.5529,9.9926&sensor=false&zoom=11&scale=1")
        self.assertEqual(status, 200)
        width, height, rows = pixels(body)
        self.assertEqual((width, height), (200, 96))
        self.assertEqual(self.get("/maps/api/staticmap?size=200x96&markers=icon:x&zoom=11")[0],
                         400)
        # The pin stands on the point, the picture's centre: its tail just above it, its head
        # higher up; the plain picture of the same view has ground there.
        plain = pixels(self.get("/staticmap?center=53.5529,9.9926&zoom=11&size=200x96")[3])[2]

        def at(picture, x, y):
            return tuple(picture[y][3 * x:3 * x + 3])

        for x, y in ((100, 46), (100, 48 - maps.PIN_HEIGHT + maps.PIN_HEAD_RADIUS + 5)):
            self.assertEqual(at(rows, x, y), maps.PIN, (x, y))
            self.assertNotEqual(at(plain, x, y), maps.PIN, (x, y))
        # Away from the pin both pictures are the same ground.
        self.assertEqual(rows[0], plain[0])
        self.assertEqual(rows[90], plain[90])

    def test_unreadable_or_oversized_static_maps_are_refused(self):
        for target in ("/staticmap?zoom=3&size=10x10", "/staticmap?center=1,2&zoom=x&size=9x9",
                       "/staticmap?center=1,2&zoom=3&size=2000x10",
                       "/staticmap?center=1,2&zoom=3&size=0x10"):
            self.assertEqual(self.get(target)[0], 400, target)

    def test_tiles_carry_their_notices_and_tiles_outside_the_world_are_missing(self):
        status, _, notices, body = self.get("/tiles/2/1/3.png")
        self.assertEqual(status, 200)
        self.assertEqual(notices, maps.NOTICES)
        self.assertEqual(pixels(body)[:2], (256, 256))
        for target in ("/tiles/2/4/0.png", "/tiles/17/0/0.png", "/tiles/a/b/c.png"):
            self.assertEqual(self.get(target)[0], 404, target)
        maps.MapControl(self.server, self.pictures).handle("MISSING 2 1 3")
        self.assertEqual(self.get("/tiles/2/1/3.png")[0], 404)

    def test_a_static_map_lines_up_with_the_tiles_of_its_view(self):
        # Zoom 1: the world is 512 pixels; its centre (0, 0) is the corner of four tiles.
        _, _, _, picture = self.get("/staticmap?center=0,0&zoom=1&size=512x512")
        _, _, _, tile = self.get("/tiles/1/1/0.png")
        _, _, rows = pixels(picture)
        _, _, tile_rows = pixels(tile)
        self.assertEqual(rows[100][256 * 3:512 * 3], tile_rows[100])


if __name__ == "__main__":
    unittest.main()
