#!/usr/bin/env python3
"""Draws flagstrip.png: one 16 x 11 cell per flag, in the cell order of the country table
(core/api/Countries.cpp). Flags are simplified to bands, crosses and discs; a country without
a design here gets a plain grey cell. Standard library only.

    python3 ui/common/images/tools/make_flagstrip.py
"""

import os
import re
import struct
import zlib

W, H = 16, 11
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", ".."))

C = {
    "red": (206, 17, 38), "white": (255, 255, 255), "blue": (0, 56, 168), "navy": (0, 36, 125),
    "green": (0, 122, 61), "yellow": (252, 209, 22), "black": (0, 0, 0), "orange": (255, 130, 0),
    "sky": (116, 172, 223), "maroon": (138, 21, 56), "gold": (255, 196, 0), "lgreen": (0, 158, 73),
}

# kind, colours: "h" horizontal bands, "v" vertical bands, "nordic" cross (field, cross[, inner]),
# "disc" (field, disc), "cross" (field, cross), "hx" horizontal with hoist triangle.
DESIGNS = {
    "AT": ("h", "red white red"), "AM": ("h", "red blue orange"), "BE": ("v", "black yellow red"),
    "BG": ("h", "white green red"), "BO": ("h", "red yellow green"), "CI": ("v", "orange white green"),
    "CO": ("h3", "yellow blue red"), "DE": ("h", "black red gold"), "EE": ("h", "blue black white"),
    "ES": ("h3", "red yellow red"), "FR": ("v", "blue white red"), "GA": ("h", "green yellow blue"),
    "GN": ("v", "red yellow green"), "HU": ("h", "red white green"), "ID": ("h", "red white"),
    "IE": ("v", "green white orange"), "IT": ("v", "green white red"), "LT": ("h", "yellow green red"),
    "LU": ("h", "red white sky"), "LV": ("h3", "maroon white maroon"), "MC": ("h", "red white"),
    "ML": ("v", "green yellow red"), "NG": ("v", "green white green"), "NL": ("h", "red white blue"),
    "PE": ("v", "red white red"), "PL": ("h", "white red"), "RO": ("v", "blue yellow red"),
    "RU": ("h", "white blue red"), "SL": ("h", "lgreen white blue"), "TD": ("v", "navy yellow red"),
    "UA": ("h", "blue yellow"), "YE": ("h", "red white black"), "SY": ("h", "red white black"),
    "EG": ("h", "red white black"), "IQ": ("h", "red white black"), "AR": ("h", "sky white sky"),
    "GT": ("v", "sky white sky"), "HN": ("h", "blue white blue"), "NI": ("h", "blue white blue"),
    "SV": ("h", "blue white blue"), "BW": ("h3", "sky black sky"), "GH": ("h", "red gold green"),
    "ET": ("h", "green yellow red"), "LY": ("h", "red black green"), "SI": ("h", "white blue red"),
    "SK": ("h", "white blue red"), "RS": ("h", "red blue white"), "HR": ("h", "red white blue"),
    "PY": ("h", "red white blue"), "TH": ("h5", "red white navy white red"), "YT": ("h", "white"),
    "BL": ("v", "blue white red"), "MF": ("h", "red white blue"), "RE": ("v", "blue white red"),
    "MQ": ("v", "blue white red"), "GP": ("v", "blue white red"), "GF": ("v", "blue white red"),
    "PM": ("v", "blue white red"), "NC": ("v", "blue white red"), "PF": ("h3", "red white red"),
    "DK": ("nordic", "red white"), "SE": ("nordic", "blue yellow"), "FI": ("nordic", "white blue"),
    "NO": ("nordic", "red white blue"), "IS": ("nordic", "blue white red"), "FO": ("nordic", "white blue red"),
    "AX": ("nordic", "blue yellow red"), "SJ": ("nordic", "red white blue"), "BV": ("nordic", "red white blue"),
    "JP": ("disc", "white red"), "BD": ("disc", "green red"), "PW": ("disc", "sky yellow"),
    "CH": ("cross", "red white"), "GE": ("cross", "white red"), "GB": ("cross", "blue red"),
    "GG": ("cross", "white red"), "IM": ("h", "red"), "JE": ("cross", "white red"),
    "CZ": ("hx", "white red blue"), "PH": ("hx", "blue red white"), "CU": ("hx", "blue white red"),
    "CN": ("h", "red"), "VN": ("disc", "red yellow"), "TR": ("disc", "red white"),
    "US": ("h7", "red white red white red white red"), "MY": ("h7", "red white red white red white red"),
    "LR": ("h7", "red white red white red white red"), "GR": ("h9", "blue white blue white blue white blue white blue"),
    "CA": ("v3", "red white red"), "MX": ("v", "green white red"), "BR": ("disc", "green yellow"),
    "IN": ("h", "orange white green"), "KE": ("h", "black red green"), "SD": ("hx", "red white black"),
    "AE": ("hx", "green white black"), "KW": ("hx", "green white black"), "JO": ("hx", "black white green"),
    "PS": ("hx", "black white green"), "SO": ("h", "sky"), "MG": ("hx", "white red green"),
    "BH": ("hx", "white red"), "QA": ("hx", "white maroon"), "SA": ("h", "green"), "UY": ("h9", "white blue white blue white blue white blue white"),
    "AU": ("h", "navy"), "NZ": ("h", "navy"), "TW": ("h", "red"), "KR": ("disc", "white red"),
    "LC": ("disc", "sky yellow"), "NE": ("h", "orange white green"), "TJ": ("h", "red white green"),
    "AF": ("v", "black red green"), "GM": ("h5", "red white blue white green"), "MU": ("h", "red blue yellow green"),
    "GW": ("hx", "yellow green red"), "BJ": ("hx", "yellow red green"), "BF": ("h", "red green"),
    "SN": ("v", "green yellow red"), "CM": ("v", "green red yellow"), "CG": ("h", "green yellow red"),
    "TO": ("h", "red"), "VA": ("v", "yellow white"), "SM": ("h", "white sky"), "MT": ("v", "white red"),
    "PA": ("h", "white red blue"), "LI": ("h", "blue red"), "AD": ("v", "blue yellow red"),
    "AL": ("h", "red"), "MK": ("disc", "red yellow"), "BY": ("h3", "red red green"),
    "MD": ("v", "blue yellow red"), "MN": ("v", "red blue red"), "KZ": ("h", "sky"),
    "UZ": ("h", "sky white green"), "TM": ("h", "green"), "KG": ("disc", "red yellow"),
    "AZ": ("h", "sky red green"), "IR": ("h", "green white red"), "IL": ("h5", "white blue white blue white"),
    "LB": ("h3", "red white red"), "PK": ("v3", "white green green"), "LK": ("h", "gold maroon"),
    "NP": ("h", "red"), "MM": ("h", "yellow green red"), "LA": ("h3", "red blue red"),
    "KH": ("h3", "blue red blue"), "SG": ("h", "red white"), "BN": ("h", "yellow"),
    "HK": ("h", "red"), "MO": ("h", "green"), "DZ": ("v", "green white"), "MA": ("h", "red"),
    "TN": ("disc", "red white"), "ZA": ("hx", "red white blue"), "ZW": ("h7", "green yellow red black red yellow green"),
    "ZM": ("h", "green"), "TZ": ("h", "green black blue"), "UG": ("h6", "black yellow red black yellow red"),
    "RW": ("h3", "sky yellow green"), "CV": ("h", "blue"), "ST": ("h3", "green yellow green"),
    "EC": ("h3", "yellow blue red"), "VE": ("h", "yellow blue red"), "CL": ("h", "white red"),
    "DO": ("cross", "blue white"), "JM": ("h", "green"), "TT": ("h", "red"), "BS": ("hx", "sky yellow sky"),
}


def cell(code):
    design = DESIGNS.get(code)
    px = [[(200, 200, 200)] * W for _ in range(H)]
    if design is None:
        for x in range(W):
            px[0][x] = px[H - 1][x] = (150, 150, 150)
        for y in range(H):
            px[y][0] = px[y][W - 1] = (150, 150, 150)
        return px
    kind, names = design
    cols = [C[n] for n in names.split()]
    if kind.startswith("h"):
        n = len(cols)
        weights = [1] * n
        if kind == "h3" and n == 3:
            weights = [1, 2, 1] if cols[0] == cols[2] else [2, 1, 1]
        total = sum(weights)
        bounds, acc = [], 0
        for wgt in weights:
            acc += wgt
            bounds.append(round(acc * H / total))
        for y in range(H):
            band = next(i for i, b in enumerate(bounds) if y < b)
            for x in range(W):
                px[y][x] = cols[band]
        if kind == "hx":
            # a triangle at the hoist in the last colour
            for y in range(H):
                reach = round(6 * (1 - abs(y - (H - 1) / 2) / ((H - 1) / 2)))
                for x in range(reach):
                    px[y][x] = cols[-1] if len(cols) > 2 else cols[0]
            return px
    elif kind.startswith("v"):
        n = len(cols)
        weights = [1, 2, 1] if kind == "v3" else [1] * n
        total = sum(weights)
        bounds, acc = [], 0
        for wgt in weights:
            acc += wgt
            bounds.append(round(acc * W / total))
        for x in range(W):
            band = next(i for i, b in enumerate(bounds) if x < b)
            for y in range(H):
                px[y][x] = cols[band]
    elif kind == "nordic":
        field, cross = cols[0], cols[1]
        inner = cols[2] if len(cols) > 2 else None
        for y in range(H):
            for x in range(W):
                on = 4 <= x <= 6 or 4 <= y <= 6
                core = x == 5 or y == 5
                px[y][x] = (inner if inner and core else cross) if on else field
    elif kind == "disc":
        field, disc = cols
        for y in range(H):
            for x in range(W):
                inside = (x - 7.5) ** 2 + (y - 5) ** 2 <= 10
                px[y][x] = disc if inside else field
    elif kind == "cross":
        field, cross = cols
        for y in range(H):
            for x in range(W):
                px[y][x] = cross if (6 <= x <= 9 or 4 <= y <= 6) else field
    return px


def png(width, height, rows):
    raw = b"".join(b"\x00" + bytes(v for p in row for v in (*p, 255)) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    source = open(os.path.join(ROOT, "core", "api", "Countries.cpp"), encoding="utf-8").read()
    cells = {}
    for code, index in re.findall(r'\{"([A-Z]{2})", (\d+),', source):
        cells.setdefault(int(index), code)
    count = max(cells) + 1
    rows = [[(0, 0, 0)] * (W * count) for _ in range(H)]
    for index in range(count):
        flag = cell(cells.get(index, ""))
        for y in range(H):
            rows[y][index * W:(index + 1) * W] = flag[y]
    out = os.path.join(HERE, "..", "icons", "flagstrip.png")
    with open(out, "wb") as f:
        f.write(png(W * count, H, rows))


if __name__ == "__main__":
    main()
