"""Packet framing on the chat connection: the streaming reader, reassembly of
chunked packets, and the writer that chunks, compresses and enciphers."""

import zlib

from packet import MAX_BODY, Packet, parse_header_line, strip_line

CHUNK_SIZE = 512
MAX_LINE = 64 * 1024
MAX_HEAD = 256 * 1024  # command and header lines of one packet together
MESSAGE_COMMANDS = (b"MESG", b"BRIDGE MESG")


class ProtocolError(Exception):
    """The peer sent something the server will not take; it drops the link."""


class StreamReader:
    """Cuts a byte stream into packets, however the bytes arrive."""

    def __init__(self):
        self._buf = bytearray()
        self._current = None  # packet being read, None while a command is due
        self._in_body = False
        self._length = 0
        self._start = 0  # offset of the packet's first byte in _buf
        self._pos = 0  # offset of the first byte not yet read
        self._body_start = 0

    def feed(self, data):
        """Adds bytes; returns a list of (packet, raw bytes) completed by them."""
        self._buf += data
        done = []
        pos = self._pos
        while True:
            if not self._in_body:
                nl = self._buf.find(b"\n", pos)
                if nl < 0:
                    if len(self._buf) - pos > MAX_LINE:
                        raise ProtocolError("line longer than %d bytes" % MAX_LINE)
                    break
                if nl - self._start > MAX_HEAD:
                    raise ProtocolError("header block longer than %d bytes" % MAX_HEAD)
                line = strip_line(bytes(self._buf[pos:nl]))
                pos = nl + 1
                if self._current is None:
                    self._current = Packet(line, crlf=self._buf[nl - 1:nl] == b"\r")
                    continue
                if line:
                    name, value = parse_header_line(line)
                    self._current.set(name, value)
                    continue
                self._length = self._current.get_int(b"content-length")
                if self._length < 0 or self._length > MAX_BODY:
                    raise ProtocolError("bad content-length %d" % self._length)
                self._in_body = True
                self._body_start = pos
            if len(self._buf) - self._body_start < self._length:
                break
            end = self._body_start + self._length
            self._current.body = bytes(self._buf[self._body_start:end])
            done.append((self._current, bytes(self._buf[self._start:end])))
            self._current, self._in_body = None, False
            pos = self._start = end
        # Drop what has been consumed; keep a half-read packet from its start.
        del self._buf[:self._start]
        self._pos = pos - self._start
        self._body_start -= self._start
        self._start = 0
        return done


class Reassembler:
    """Joins chunks of non-message packets.  Message chunks ("MESG", "BRIDGE
    MESG") pass through one by one, as the receiving side joins those itself."""

    def __init__(self):
        self.partial = {}

    def add(self, packet, raw=b""):
        """Returns the packet to deliver, or None while chunks are missing.
        A delivered packet carries .chunks, the raw text of its pieces."""
        total = packet.get_u64(b"total-length")
        if total <= len(packet.body) and not packet.has(b"correlation-id"):
            packet.chunks = [raw]
            return packet
        if packet.command in MESSAGE_COMMANDS:
            packet.chunks = [raw]
            return packet
        corr = packet.get_u64(b"correlation-id")
        if corr == 0:
            key = packet.get_u64(b"mesg-id")
            entry = packet.copy()
            entry.chunks = [raw]
            self.partial[key] = entry
        else:
            key = corr
            entry = self.partial.get(key)
            if entry is None:
                return None  # continuation of an unknown packet
            entry.body += packet.body
            entry.set(b"ps", packet.get_int(b"ps"))
            entry.chunks.append(raw)
        if packet.has(b"last") and key in self.partial:
            return self.partial.pop(key)
        return None


def compress(packet):
    """zlib-compresses the body in place, marking "Compression" 1 and the
    uncompressed size in "os"."""
    packet.set(b"compression", 1)
    packet.set(b"os", len(packet.body))
    packet.body = zlib.compress(packet.body)


def inflate(packet):
    """Undoes compress() when "Compression" is 1; a bad stream or a size
    other than "os" raises ProtocolError."""
    if packet.get_int(b"compression") != 1:
        return
    size = packet.get_int(b"os")
    if size < 0 or size > MAX_BODY:
        raise ProtocolError("bad os %d" % size)
    try:
        body = zlib.decompress(packet.body)
    except zlib.error as e:
        raise ProtocolError("bad compressed body: %s" % e)
    if len(body) != size:
        raise ProtocolError("inflated %d bytes, os says %d" % (len(body), size))
    packet.body = body


def encipher(packet, cipher, iv):
    """Enciphers the body behind the 8-byte IV prefix, with "IV" 8."""
    if not packet.body:
        return
    cipher.iv_setup(iv)
    packet.body = bytes(iv) + cipher.encrypt(packet.body)
    packet.set(b"iv", len(iv))


def decipher(packet, cipher):
    """Reverses encipher(): the "IV" header gives the prefix length."""
    n = packet.get_int(b"iv")
    if n != 8 or len(packet.body) < n:
        raise ProtocolError("bad IV prefix")
    cipher.iv_setup(packet.body[:n])
    return cipher.decrypt(packet.body[n:])


def write_packet(packet, next_id, chunkable=True, cipher=None, draw_iv=None):
    """Text of a packet as the chat connection writes it: a chunkable packet
    below 512 body bytes gets "Last" 1; a longer one goes out in 512-byte
    chunks tied by "Mesg-Id", "Correlation-Id", "Total-Length" and "Last".
    With a cipher each chunk's body is enciphered behind a fresh IV from
    draw_iv().  next_id() gives the "Mesg-Id" of each continuation.
    The packet is changed in place (it ends as the last chunk).  Returns the
    list of chunk texts."""
    def finish():
        if cipher is not None:
            encipher(packet, cipher, draw_iv())
        return packet.serialise()

    full = packet.body
    if len(full) < CHUNK_SIZE or not chunkable:
        if chunkable and not packet.has(b"last"):
            packet.set(b"last", 1)
        return [finish()]
    out = []
    first_id, offset = 0, 0
    while offset < len(full):
        packet.body = full[offset:offset + CHUNK_SIZE]
        if first_id == 0:
            first_id = packet.get_u64(b"mesg-id")
            packet.set(b"total-length", len(full))
        else:
            packet.remove(b"total-length")
            packet.set(b"mesg-id", next_id())
            packet.set(b"correlation-id", first_id)
        offset += CHUNK_SIZE
        if offset >= len(full):
            packet.set(b"last", 1)
        out.append(finish())
    return out


def frame_packet(packet, next_id, draw_iv, chunked=True, compressed=False, cipher=None):
    """The chunk texts of a packet as the server sends it: the body is
    compressed first (whole), then chunked, then each chunk enciphered when
    a cipher is given.  The caller's packet is left unchanged."""
    packet = packet.copy()
    if compressed:
        compress(packet)
    return write_packet(packet, next_id, chunkable=chunked, cipher=cipher, draw_iv=draw_iv)
