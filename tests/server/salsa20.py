"""Salsa20/20 stream cipher with the ECRYPT state layout.

The test server enciphers packet bodies the way the client deciphers them, so
this is written from the published algorithm and checked against published
vectors in test_salsa20.py.  Block-counter rule between calls: a call that ends
inside a 64-byte block leaves the counter past that block, so every call starts
on a fresh block.
"""

import struct

_MASK = 0xFFFFFFFF
_SIGMA = b"expand 32-byte k"
_TAU = b"expand 16-byte k"


def _rotl(v, c):
    return ((v << c) & _MASK) | (v >> (32 - c))


def quarterround(y0, y1, y2, y3):
    z1 = y1 ^ _rotl((y0 + y3) & _MASK, 7)
    z2 = y2 ^ _rotl((z1 + y0) & _MASK, 9)
    z3 = y3 ^ _rotl((z2 + z1) & _MASK, 13)
    z0 = y0 ^ _rotl((z3 + z2) & _MASK, 18)
    return z0, z1, z2, z3


def _block(state):
    x = list(state)
    for _ in range(10):
        # Column round.
        x[0], x[4], x[8], x[12] = quarterround(x[0], x[4], x[8], x[12])
        x[5], x[9], x[13], x[1] = quarterround(x[5], x[9], x[13], x[1])
        x[10], x[14], x[2], x[6] = quarterround(x[10], x[14], x[2], x[6])
        x[15], x[3], x[7], x[11] = quarterround(x[15], x[3], x[7], x[11])
        # Row round.
        x[0], x[1], x[2], x[3] = quarterround(x[0], x[1], x[2], x[3])
        x[5], x[6], x[7], x[4] = quarterround(x[5], x[6], x[7], x[4])
        x[10], x[11], x[8], x[9] = quarterround(x[10], x[11], x[8], x[9])
        x[15], x[12], x[13], x[14] = quarterround(x[15], x[12], x[13], x[14])
    return struct.pack("<16I", *(((a + b) & _MASK) for a, b in zip(x, state)))


class Salsa20:
    """Sixteen state words: constants at 0/5/10/15, key at 1-4 and 11-14,
    IV at 6-7, block counter at 8-9."""

    def __init__(self, key=None, iv=None):
        self.state = [0] * 16
        if key is not None:
            self.key_setup(key)
        if iv is not None:
            self.iv_setup(iv)

    def key_setup(self, key):
        """A 32-byte key is a 256-bit key; a 16-byte key fills both halves."""
        key = bytes(key)
        if len(key) == 32:
            constants, k2 = _SIGMA, key[16:]
        elif len(key) == 16:
            constants, k2 = _TAU, key
        else:
            raise ValueError("Salsa20 key must be 16 or 32 bytes")
        c = struct.unpack("<4I", constants)
        s = self.state
        s[1:5] = struct.unpack("<4I", key[:16])
        s[11:15] = struct.unpack("<4I", k2)
        s[0], s[5], s[10], s[15] = c

    def iv_setup(self, iv):
        iv = bytes(iv)
        if len(iv) != 8:
            raise ValueError("Salsa20 IV must be 8 bytes")
        self.state[6:8] = struct.unpack("<2I", iv)
        self.state[8] = 0
        self.state[9] = 0

    def _advance(self):
        self.state[8] = (self.state[8] + 1) & _MASK
        if self.state[8] == 0:
            self.state[9] = (self.state[9] + 1) & _MASK

    def encrypt(self, data):
        data = bytes(data)
        out = bytearray(len(data))
        for pos in range(0, len(data), 64):
            ks = _block(self.state)
            self._advance()
            piece = data[pos:pos + 64]
            out[pos:pos + len(piece)] = bytes(a ^ b for a, b in zip(piece, ks))
        return bytes(out)

    decrypt = encrypt

    def keystream(self, length):
        return self.encrypt(bytes(length))
