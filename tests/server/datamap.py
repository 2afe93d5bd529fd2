"""DataMap: text keys to byte values, in the binary form carried in bodies.

Each entry is the key, a zero byte, a 16-bit big-endian length and the value.
Entries are written in case-insensitive key order; a value over 65535 bytes
is written as several entries of one key, which the reader joins again.  The
reader stops at the end of the data or at a zero byte where a key would start.
"""

import struct

PIECE = 65535


class DataMapError(ValueError):
    """Truncated binary form: a key without room for its length, or a value
    running past the end of the data."""


def _b(v):
    if isinstance(v, bytes):
        return v
    if isinstance(v, (bytearray, memoryview)):
        return bytes(v)
    if isinstance(v, bool):
        return b"1" if v else b"0"
    if isinstance(v, int):
        return str(v).encode()
    if isinstance(v, str):
        return v.encode("utf-8")
    if isinstance(v, (dict, DataMap)):
        return encode(v)
    raise TypeError("no DataMap value for %r" % (v,))


def _fold(key):
    """The comparison key of the C library's strcasecmp: ASCII letters fold
    to lower case, every other byte compares as itself."""
    return key.lower()


def encode_entry(key, value):
    """One key's entries: pieces of 65535 bytes and a last piece with the
    rest (an empty value is one entry of length 0)."""
    key, value = _b(key), _b(value)
    if not key or b"\0" in key:
        raise ValueError("DataMap keys are non-empty and hold no zero byte: %r" % key)
    out = []
    pos = 0
    while True:
        piece = value[pos:pos + PIECE]
        out.append(key + b"\0" + struct.pack(">H", len(piece)) + piece)
        pos += PIECE
        if pos >= len(value):
            break
    return b"".join(out)


def encode_entries(pairs):
    """Entries in the order given (a contact record is read as such a run)."""
    return b"".join(encode_entry(k, v) for k, v in pairs)


def encode(mapping):
    """Binary form of a mapping (dict or DataMap); values may be bytes, text,
    integers (decimal) or nested mappings (their own binary form).  Keys that
    differ only in letter case are one key, so they are refused."""
    items = mapping.items()
    seen = {}
    for key, _ in items:
        folded = _fold(_b(key))
        if folded in seen:
            raise ValueError("keys %r and %r are one DataMap key" % (seen[folded], key))
        seen[folded] = key
    ordered = sorted(((_b(k), v) for k, v in items), key=lambda kv: _fold(kv[0]))
    return encode_entries(ordered)


def parse_entries(data):
    """The raw run of (key, value) entries up to the end or a zero byte where
    a key starts, without joining.  DataMapError on a truncated entry."""
    data = bytes(data)
    out = []
    pos, n = 0, len(data)
    while pos < n and data[pos] != 0:
        zero = data.find(b"\0", pos)
        if zero < 0 or zero + 3 > n:
            raise DataMapError("entry at %d has no room for its length" % pos)
        key = data[pos:zero]
        (length,) = struct.unpack(">H", data[zero + 1:zero + 3])
        start = zero + 3
        if start + length > n:
            raise DataMapError("value of %r runs past the end" % key)
        out.append((key, data[start:start + length]))
        pos = start + length
    return out


class DataMap:
    """Case-insensitive keys (spelled as first set), byte values."""

    def __init__(self, items=None):
        self._entries = {}  # folded key -> [key, value]
        for k, v in (items.items() if isinstance(items, (dict, DataMap)) else items or ()):
            self.set(k, v)

    @classmethod
    def parse(cls, data):
        """Reads a binary form: adjacent entries with byte-equal keys join;
        any other repeat of a key replaces its value (keeping the first
        spelling).  DataMapError on a truncated entry."""
        m = cls()
        previous = None
        for key, value in parse_entries(data):
            if previous is not None and key == previous:
                m._entries[_fold(key)][1] += value
            else:
                entry = m._entries.get(_fold(key))
                if entry is None:
                    m._entries[_fold(key)] = [key, value]
                else:
                    entry[1] = value
            previous = key
        return m

    def set(self, key, value):
        key = _b(key)
        entry = self._entries.get(_fold(key))
        if entry is None:
            self._entries[_fold(key)] = [key, _b(value)]
        else:
            entry[1] = _b(value)

    def get(self, key, default=None):
        entry = self._entries.get(_fold(_b(key)))
        return default if entry is None else entry[1]

    def map(self, key):
        """The nested DataMap held under key (empty when absent)."""
        value = self.get(key)
        return DataMap.parse(value) if value else DataMap()

    def remove(self, key):
        self._entries.pop(_fold(_b(key)), None)

    def items(self):
        return [(e[0], e[1]) for _, e in sorted(self._entries.items())]

    def keys(self):
        return [k for k, _ in self.items()]

    def __contains__(self, key):
        return _fold(_b(key)) in self._entries

    def __len__(self):
        return len(self._entries)

    def __eq__(self, other):
        return isinstance(other, DataMap) and self.items() == other.items()

    def __repr__(self):
        return "DataMap(%r)" % dict(self.items())

    def serialise(self):
        return encode(self)
