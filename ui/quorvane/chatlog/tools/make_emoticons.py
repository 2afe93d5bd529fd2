#!/usr/bin/env python3
"""Draws the 44 emoticon pictures of the chat log (32 x 32 PNG) from simple shapes.

Run from this folder: python3 make_emoticons.py  (writes ../emoticons/*.png)."""
import math
import os
import struct
import zlib

SIZE = 32
SS = 4  # samples per pixel side
N = SIZE * SS


class Canvas:
    def __init__(self):
        self.px = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]

    def fill(self, inside, colour):
        """Paints colour where inside(x, y) (pixel coordinates, floats) holds, antialiased."""
        r, g, b, a = colour
        for py in range(SIZE):
            for px in range(SIZE):
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS):
                            hits += 1
                if hits:
                    cov = hits / (SS * SS) * a / 255.0
                    dr, dg, db, da = self.px[py][px]
                    da_f = da / 255.0
                    out_a = cov + da_f * (1 - cov)
                    if out_a <= 0:
                        continue
                    mix = lambda s, d: (s * cov + d * da_f * (1 - cov)) / out_a
                    self.px[py][px] = (round(mix(r, dr)), round(mix(g, dg)), round(mix(b, db)),
                                       round(out_a * 255))

    def png(self):
        raw = b"".join(b"\0" + b"".join(struct.pack("BBBB", *p) for p in row) for row in self.px)
        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data +
                    struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# Shapes as inside-tests.
def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r

def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1

def ring(cx, cy, r, w):
    return lambda x, y: (r - w / 2) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= (r + w / 2) ** 2

def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1

def polygon(points):
    def inside(x, y):
        c = False
        n = len(points)
        for i in range(n):
            x1, y1 = points[i]
            x2, y2 = points[(i + 1) % n]
            if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
                c = not c
        return c
    return inside

def seg_dist(x, y, a, b):
    (x1, y1), (x2, y2) = a, b
    dx, dy = x2 - x1, y2 - y1
    t = 0 if dx == dy == 0 else max(0, min(1, ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (x1 + t * dx), y - (y1 + t * dy))

def line(points, w):
    segs = list(zip(points, points[1:]))
    return lambda x, y: any(seg_dist(x, y, a, b) <= w / 2 for a, b in segs)

def arc(cx, cy, r, a0, a1, w, steps=24):
    pts = [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
            cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]
    return line(pts, w)

def heart(cx, cy, s):
    def inside(x, y):
        u = (x - cx) / s
        v = -(y - cy) / s + 0.25
        return (u * u + v * v - 1) ** 3 - u * u * v ** 3 <= 0
    return inside

def star(cx, cy, r1, r2, n=5, rot=-90):
    pts = []
    for i in range(2 * n):
        r = r1 if i % 2 == 0 else r2
        a = math.radians(rot + i * 180 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return polygon(pts)


YELLOW = (255, 206, 64, 255)
EDGE = (196, 132, 24, 255)
DARK = (70, 46, 20, 255)
RED = (214, 50, 58, 255)
PINK = (240, 120, 140, 255)
WHITE = (255, 255, 255, 255)
BLUE = (90, 150, 230, 255)
GREEN = (70, 160, 80, 255)


def face(c, colour=YELLOW, edge=EDGE):
    c.fill(disc(16, 16, 14.5), edge)
    c.fill(disc(16, 16, 13), colour)


def eyes(c, kind="dot"):
    if kind == "dot":
        c.fill(ellipse(11.5, 12.5, 1.8, 2.4), DARK)
        c.fill(ellipse(20.5, 12.5, 1.8, 2.4), DARK)
    elif kind == "wink":
        c.fill(ellipse(11.5, 12.5, 1.8, 2.4), DARK)
        c.fill(arc(20.5, 14, 2.6, 200, 340, 1.6), DARK)
    elif kind == "closed":
        c.fill(arc(11.5, 12, 2.6, 20, 160, 1.6), DARK)
        c.fill(arc(20.5, 12, 2.6, 20, 160, 1.6), DARK)
    elif kind == "happy":
        c.fill(arc(11.5, 14, 2.6, 200, 340, 1.6), DARK)
        c.fill(arc(20.5, 14, 2.6, 200, 340, 1.6), DARK)
    elif kind == "wide":
        for x in (11.5, 20.5):
            c.fill(disc(x, 12.5, 3), WHITE)
            c.fill(disc(x, 12.5, 1.5), DARK)
    elif kind == "angry":
        c.fill(line([(8, 9), (13.5, 11.5)], 1.6), DARK)
        c.fill(line([(24, 9), (18.5, 11.5)], 1.6), DARK)
        c.fill(ellipse(11.5, 14, 1.6, 2), DARK)
        c.fill(ellipse(20.5, 14, 1.6, 2), DARK)
    elif kind == "worried":
        c.fill(line([(8.5, 11), (13.5, 8.5)], 1.4), DARK)
        c.fill(line([(23.5, 11), (18.5, 8.5)], 1.4), DARK)
        c.fill(ellipse(11.5, 13.5, 1.7, 2.3), DARK)
        c.fill(ellipse(20.5, 13.5, 1.7, 2.3), DARK)


def smile(c, width=7, depth=5, y=17):
    c.fill(arc(16, y, width, 25, 155, 1.9), DARK)


def big_smile(c):
    c.fill(polygon([(9, 18), (23, 18), (21, 23), (16, 25.5), (11, 23)]), DARK)
    c.fill(polygon([(10.5, 18.8), (21.5, 18.8), (20.8, 20.3), (11.2, 20.3)]), WHITE)


def frown(c, y=25):
    c.fill(arc(16, y, 6, 205, 335, 1.9), DARK)


def flat_mouth(c):
    c.fill(line([(11, 21.5), (21, 21.5)], 1.9), DARK)


def o_mouth(c, r=3):
    c.fill(ellipse(16, 21.5, r - 0.6, r), DARK)


pictures = {}

def picture(name):
    def register(fn):
        pictures[name] = fn
        return fn
    return register


@picture("face-smile")
def _(c): face(c); eyes(c); smile(c)
@picture("face-smile-big")
def _(c): face(c); eyes(c); big_smile(c)
@picture("face-smile-grin")
def _(c): face(c); eyes(c, "happy"); big_smile(c)
@picture("face-smirk")
def _(c): face(c); eyes(c); c.fill(line([(11, 21), (17, 21.5), (21.5, 18.5)], 1.9), DARK)
@picture("face-laughing")
def _(c):
    face(c); eyes(c, "happy"); big_smile(c)
    c.fill(ellipse(6.5, 15, 1.4, 2.2), BLUE); c.fill(ellipse(25.5, 15, 1.4, 2.2), BLUE)
@picture("face-wink")
def _(c): face(c); eyes(c, "wink"); smile(c)
@picture("face-surprise")
def _(c): face(c); eyes(c, "wide"); o_mouth(c, 3.2)
@picture("face-raspberry")
def _(c):
    face(c); eyes(c); flat_mouth(c)
    c.fill(ellipse(17.5, 24, 3, 3.2), PINK); c.fill(line([(17.5, 22), (17.5, 26)], 0.8), RED)
@picture("face-cool")
def _(c):
    face(c); smile(c)
    c.fill(polygon([(6, 10), (26, 10), (25, 12), (21.5, 16), (17.5, 13), (14.5, 13), (10.5, 16), (7, 12)]), (30, 30, 40, 255))
@picture("face-angry")
def _(c): face(c, (240, 120, 60, 255), (180, 70, 30, 255)); eyes(c, "angry"); frown(c)
@picture("face-uncertain")
def _(c): face(c); eyes(c); c.fill(line([(10.5, 22), (13.5, 20), (16.5, 22), (19.5, 20), (22, 22)], 1.7), DARK)
@picture("face-embarrassed")
def _(c):
    face(c); eyes(c); flat_mouth(c)
    c.fill(ellipse(8.5, 17.5, 2.6, 1.6), PINK); c.fill(ellipse(23.5, 17.5, 2.6, 1.6), PINK)
@picture("face-sad")
def _(c): face(c); eyes(c); frown(c)
@picture("face-crying")
def _(c):
    face(c); eyes(c, "closed"); frown(c)
    c.fill(polygon([(9, 15), (10.8, 19), (9, 21), (7.2, 19)]), BLUE)
    c.fill(polygon([(23, 15), (24.8, 19), (23, 21), (21.2, 19)]), BLUE)
@picture("face-plain")
def _(c): face(c); eyes(c); flat_mouth(c)
@picture("face-angel")
def _(c):
    face(c); eyes(c); smile(c)
    c.fill(ring(16, 3.5, 6, 1.6) if False else (lambda x, y: 0.55 <= ((x - 16) / 7) ** 2 + ((y - 3.2) / 2.2) ** 2 <= 1.0), (250, 220, 90, 255))
@picture("face-worried")
def _(c): face(c); eyes(c, "worried"); c.fill(arc(16, 26, 5, 215, 325, 1.8), DARK)
@picture("face-glasses")
def _(c):
    face(c); smile(c)
    c.fill(ring(11, 12.5, 3.6, 1.4), DARK); c.fill(ring(21, 12.5, 3.6, 1.4), DARK)
    c.fill(line([(14.6, 12.5), (17.4, 12.5)], 1.2), DARK)
    c.fill(disc(11, 12.5, 1.2), DARK); c.fill(disc(21, 12.5, 1.2), DARK)
@picture("face-sick")
def _(c):
    face(c, (170, 215, 110, 255), (100, 150, 60, 255)); eyes(c, "closed")
    c.fill(line([(11, 21), (13.5, 19.5), (16, 21), (18.5, 19.5), (21, 21)], 1.7), DARK)
@picture("face-clown")
def _(c):
    face(c); eyes(c); smile(c); c.fill(disc(16, 16.5, 2.6), RED)
    c.fill(polygon([(9, 5.5), (23, 5.5), (16, -3)]), (110, 80, 200, 255))
@picture("face-yawn")
def _(c): face(c); eyes(c, "closed"); o_mouth(c, 4)
@picture("face-sleeping")
def _(c):
    face(c); eyes(c, "closed"); flat_mouth(c)
    c.fill(line([(22, 3), (27, 3), (22, 8), (27, 8)], 1.4), BLUE)
@picture("face-quiet")
def _(c):
    face(c); eyes(c); flat_mouth(c)
    for x in (12.5, 16, 19.5):
        c.fill(line([(x, 19.5), (x, 23.5)], 1.1), DARK)
@picture("heart")
def _(c): c.fill(heart(16, 16, 11.5), RED)
@picture("heart-broken")
def _(c):
    c.fill(heart(16, 16, 11.5), RED)
    c.fill(line([(16, 8), (13.5, 13), (18, 17), (14.5, 22), (16, 28)], 2.2), (0, 0, 0, 0) if False else WHITE)
@picture("face-star")
def _(c): c.fill(star(16, 16.5, 14, 6), (250, 200, 40, 255)); c.fill(star(16, 16.5, 10, 4.5), (255, 228, 110, 255))
@picture("face-hug-left")
def _(c):
    c.fill(disc(12, 9, 5), YELLOW)
    c.fill(line([(12, 14), (12, 24)], 3), BLUE)
    c.fill(line([(4, 17), (12, 16), (20, 19), (26, 16)], 2.4), YELLOW)
@picture("face-hug-right")
def _(c):
    c.fill(disc(20, 9, 5), YELLOW)
    c.fill(line([(20, 14), (20, 24)], 3), BLUE)
    c.fill(line([(28, 17), (20, 16), (12, 19), (6, 16)], 2.4), YELLOW)
@picture("face-kiss")
def _(c):
    face(c); eyes(c, "closed")
    c.fill(heart(19.5, 21.5, 3.5), RED)
@picture("rose")
def _(c):
    c.fill(line([(16, 16), (16, 30)], 2), GREEN)
    c.fill(polygon([(16, 23), (22, 20), (20, 25)]), GREEN)
    c.fill(disc(16, 11, 7.5), RED); c.fill(arc(16, 11, 4, 0, 300, 1.3), (150, 20, 30, 255))
@picture("rose-wilted")
def _(c):
    c.fill(line([(12, 30), (14, 20), (20, 14)], 2), (130, 120, 60, 255))
    c.fill(disc(22, 17, 6), (140, 70, 70, 255))
@picture("drink-beer")
def _(c):
    c.fill(rect(8, 9, 21, 29), (240, 170, 40, 255)); c.fill(ring(22.5, 18, 4, 2), (200, 200, 210, 255))
    c.fill(ellipse(14.5, 8.5, 7.5, 3.5), WHITE)
@picture("drink-martini")
def _(c):
    c.fill(polygon([(5, 6), (27, 6), (16, 18)]), (180, 220, 240, 255))
    c.fill(line([(16, 18), (16, 27)], 1.6), (150, 160, 170, 255))
    c.fill(line([(11, 28), (21, 28)], 1.8), (150, 160, 170, 255)); c.fill(disc(13, 9, 2), GREEN)
@picture("food-pizza")
def _(c):
    c.fill(polygon([(4, 6), (28, 6), (16, 30)]), (240, 190, 90, 255))
    c.fill(polygon([(4, 6), (28, 6), (27, 9), (5, 9)]), (190, 120, 50, 255))
    for x, y in ((12, 12), (19, 13), (16, 20)):
        c.fill(disc(x, y, 2), RED)
@picture("food")
def _(c):
    c.fill(disc(16, 17, 13), (235, 235, 240, 255)); c.fill(disc(16, 17, 9), WHITE)
    c.fill(line([(3, 4), (3, 30)], 1.4), (150, 160, 170, 255)); c.fill(line([(29, 4), (29, 30)], 1.4), (150, 160, 170, 255))
@picture("food-cake")
def _(c):
    c.fill(rect(5, 15, 27, 28), (240, 200, 150, 255)); c.fill(rect(5, 15, 27, 18), PINK)
    c.fill(rect(15, 7, 17, 15), (120, 170, 230, 255)); c.fill(ellipse(16, 5, 1.5, 2.5), (255, 170, 30, 255))
@picture("gift")
def _(c):
    c.fill(rect(5, 12, 27, 29), RED); c.fill(rect(14, 12, 18, 29), (250, 220, 90, 255))
    c.fill(rect(4, 10, 28, 14), (200, 40, 50, 255))
    c.fill(ellipse(12, 8, 4, 2.5), (250, 220, 90, 255)); c.fill(ellipse(20, 8, 4, 2.5), (250, 220, 90, 255))
@picture("face-devilish")
def _(c):
    face(c, (220, 60, 60, 255), (150, 30, 30, 255)); eyes(c, "angry"); smile(c)
    c.fill(polygon([(6, 8), (9, 0), (12, 5)]), (150, 30, 30, 255)); c.fill(polygon([(26, 8), (23, 0), (20, 5)]), (150, 30, 30, 255))
@picture("opinion-agree")
def _(c):
    c.fill(rect(4, 14, 9, 28), BLUE)
    c.fill(polygon([(11, 14), (17, 4), (20, 5), (19, 13), (27, 13), (28, 16), (25, 28), (11, 28)]), YELLOW)
@picture("opinion-disagree")
def _(c):
    c.fill(rect(4, 4, 9, 18), BLUE)
    c.fill(polygon([(11, 18), (17, 28), (20, 27), (19, 19), (27, 19), (28, 16), (25, 4), (11, 4)]), YELLOW)
@picture("opinion-okay")
def _(c):
    c.fill(disc(16, 16, 14), GREEN); c.fill(line([(9, 16.5), (14, 21.5), (23, 11)], 3), WHITE)
@picture("opinion-no")
def _(c):
    c.fill(disc(16, 16, 14), RED)
    c.fill(line([(10, 10), (22, 22)], 3), WHITE); c.fill(line([(22, 10), (10, 22)], 3), WHITE)
@picture("face-pirate")
def _(c):
    face(c); smile(c); c.fill(ellipse(11.5, 12.5, 1.8, 2.4), DARK)
    c.fill(disc(20.5, 12.5, 3.3), DARK); c.fill(line([(4, 7), (28, 16)], 1.2), DARK)
    c.fill(polygon([(3, 8), (29, 8), (24, 2), (8, 2)]), (40, 40, 50, 255))
@picture("face-ninja")
def _(c):
    face(c, (60, 60, 70, 255), (30, 30, 40, 255))
    c.fill(rect(4, 10, 28, 16), YELLOW)
    c.fill(ellipse(11.5, 13, 1.6, 1.8), DARK); c.fill(ellipse(20.5, 13, 1.6, 1.8), DARK)
    c.fill(line([(26, 13), (31, 10)], 1.6), RED)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "..", "emoticons")
    os.makedirs(out, exist_ok=True)
    for name, draw in pictures.items():
        c = Canvas()
        draw(c)
        with open(os.path.join(out, f"emoticon_default_32px-{name}.png"), "wb") as f:
            f.write(c.png())
    print(len(pictures), "pictures")


if __name__ == "__main__":
    main()
