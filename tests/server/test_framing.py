import itertools
import unittest
import zlib

from framing import (ProtocolError, Reassembler, StreamReader, compress, decipher, inflate,
                     write_packet)
from packet import Packet, atoi32, atou64
from salsa20 import Salsa20


def body_of(n):
    return bytes(i % 251 for i in range(n))


def write(packet, **kw):
    counter = itertools.count(41)
    return write_packet(packet, lambda: next(counter), **kw)


class TextFormTest(unittest.TestCase):
    def test_serialise(self):
        p = Packet("P", {"PS": 7, "Mesg-Id": "12"})
        self.assertEqual(p.serialise(), b"P\nmesg-id: 12\nps: 7\n\n")
        p.body = b"abc"
        self.assertEqual(p.serialise(), b"P\ncontent-length: 3\nmesg-id: 12\nps: 7\n\nabc")
        p.body = b""  # an emptied body keeps the old length, as the client's writer does
        self.assertEqual(p.serialise(), b"P\ncontent-length: 3\nmesg-id: 12\nps: 7\n\n")
        self.assertEqual(Packet("BYE", crlf=True).serialise(), b"BYE\r\n\r\n")
        p = Packet("X", {"Name": "a\nb", "Empty": ""})
        self.assertEqual((p.get("NAME"), p.has("empty")), (b"a", True))
        self.assertEqual(p.serialise(), b"X\nname: a\n\n")

    def test_numbers(self):
        for text, want in [(" -5", -5), ("12x", 12), ("x", 0), ("", 0), ("2147483648", -2147483648)]:
            self.assertEqual(atoi32(text), want, text)
        for text, want in [("123abc", 123), ("-5", 0), (" 5", 0), ("18446744073709551617", 1)]:
            self.assertEqual(atou64(text), want, text)


class StreamReaderTest(unittest.TestCase):
    def test_packets_split_anyhow_and_joined(self):
        stream = (b"MESG\r\nMesg-Id: 5\r\n\r\n"
                  b"A\ncontent-length: 5\nX-Foo:  bar\nplain\n\nabcde"
                  b"B\ncontent-length: 0\n\n"
                  b"\nC\n\n")  # a stray empty line is read as an empty command
        for step in (1, 3, len(stream)):
            reader, got = StreamReader(), []
            for i in range(0, len(stream), step):
                got += reader.feed(stream[i:i + step])
            with self.subTest(step=step):
                self.assertEqual([p.command for p, _ in got], [b"MESG", b"A", b"B", b""])
                mesg, a, b, stray = (p for p, _ in got)
                self.assertEqual(stray.headers, {b"c": b"C"})
                self.assertEqual((mesg.headers, mesg.crlf), ({b"mesg-id": b"5"}, True))
                self.assertEqual((a.body, a.get("x-foo"), a.get("plain")),
                                 (b"abcde", b" bar", b"plain"))
                self.assertEqual(got[1][1], b"A\ncontent-length: 5\nX-Foo:  bar\nplain\n\nabcde")
                self.assertEqual(b.body, b"")

    def test_bad_lengths_are_refused(self):
        for text in (b"A\ncontent-length: -1\n\n", b"A\ncontent-length: 99999999999\n\n",
                     b"A" * (70 * 1024), b"A\n" + b"h: v\n" * 60000):
            with self.subTest(text=text[:30]), self.assertRaises(ProtocolError):
                StreamReader().feed(text)


class WriterTest(unittest.TestCase):
    def test_chunk_splitting_byte_for_byte(self):
        def head(extra):
            return b"URL\n" + extra + b"\n"
        cases = {
            0: [head(b"last: 1\nmesg-id: 40\n")],
            511: [head(b"content-length: 511\nlast: 1\nmesg-id: 40\n") + body_of(511)],
            512: [head(b"content-length: 512\nlast: 1\nmesg-id: 40\ntotal-length: 512\n")
                  + body_of(512)],
            1024: [head(b"content-length: 512\nmesg-id: 40\ntotal-length: 1024\n")
                   + body_of(1024)[:512],
                   head(b"content-length: 512\ncorrelation-id: 40\nlast: 1\nmesg-id: 41\n")
                   + body_of(1024)[512:]],
            1100: [head(b"content-length: 512\nmesg-id: 40\ntotal-length: 1100\n")
                   + body_of(1100)[:512],
                   head(b"content-length: 512\ncorrelation-id: 40\nmesg-id: 41\n")
                   + body_of(1100)[512:1024],
                   head(b"content-length: 76\ncorrelation-id: 40\nlast: 1\nmesg-id: 42\n")
                   + body_of(1100)[1024:]],
        }
        for n, chunks in cases.items():
            with self.subTest(n=n):
                self.assertEqual(write(Packet("URL", {"Mesg-Id": 40}, body_of(n))), chunks)

    def test_unchunkable_and_existing_last(self):
        self.assertEqual(write(Packet("X", {}, b"a" * 600), chunkable=False),
                         [b"X\ncontent-length: 600\n\n" + b"a" * 600])
        self.assertEqual(write(Packet("X", {"Last": 7})), [b"X\nlast: 7\n\n"])

    def test_no_mesg_id_sends_every_chunk_as_a_first_chunk(self):
        chunks = write(Packet("X", {}, body_of(600)))
        self.assertEqual([c.split(b"\n\n")[0] for c in chunks],
                         [b"X\ncontent-length: 512\ntotal-length: 600",
                          b"X\ncontent-length: 88\nlast: 1\ntotal-length: 600"])

    def test_enciphered_chunks(self):
        key, ivs = bytes(range(16)), iter([b"IVIVIV01", b"IVIVIV02"])
        small = write(Packet("X", {}, b"0123456789"), cipher=Salsa20(key),
                      draw_iv=lambda: next(ivs))[0]
        self.assertTrue(small.startswith(b"X\ncontent-length: 18\niv: 8\nlast: 1\n\nIVIVIV01"))
        p = Packet()
        p.set("iv", 8)
        p.body = small.split(b"\n\n", 1)[1]
        self.assertEqual(decipher(p, Salsa20(key)), b"0123456789")

        body, ivs = body_of(600), iter([b"AAAAAAAA", b"BBBBBBBB"])
        reader, reassembler = StreamReader(), Reassembler()
        out = None
        for chunk in write(Packet("URL", {"Mesg-Id": 9}, body), cipher=Salsa20(key),
                           draw_iv=lambda: next(ivs)):
            for p, raw in reader.feed(chunk):
                # Every chunk carries its own IV; "total-length" counts plain bytes.
                p.body = decipher(p, Salsa20(key))
                out = reassembler.add(p, raw) or out
        self.assertEqual((out.body, out.get("total-length")), (body, b"600"))


class ReassemblyTest(unittest.TestCase):
    def feed(self, texts):
        reader, reassembler, out = StreamReader(), Reassembler(), []
        for t in texts:
            for p, raw in reader.feed(t):
                whole = reassembler.add(p, raw)
                if whole is not None:
                    out.append(whole)
        return out, reassembler

    def test_chunks_rejoin_to_the_first_chunks_headers(self):
        body = body_of(1100)
        chunks = write(Packet("URL", {"Mesg-Id": 40, "PS": 3}, body))
        chunks[2] = chunks[2].replace(b"ps: 3", b"ps: 9")
        out, reassembler = self.feed(chunks)
        self.assertEqual(len(out), 1)
        self.assertEqual((out[0].body, out[0].get("mesg-id"), out[0].get("ps")),
                         (body, b"40", b"9"))
        self.assertEqual(out[0].chunks, chunks)
        self.assertEqual(reassembler.partial, {})

    def test_message_chunks_pass_through(self):
        for command in ("MESG", "BRIDGE MESG"):
            chunks = write(Packet(command, {"Mesg-Id": 40}, body_of(1024)))
            out, _ = self.feed(chunks)
            self.assertEqual([p.body for p in out], [body_of(1024)[:512], body_of(1024)[512:]])

    def test_whole_and_orphan_packets(self):
        out, reassembler = self.feed([
            b"A\ncontent-length: 3\ntotal-length: 3\n\nabc",  # whole, delivered directly
            b"B\ncontent-length: 1\ncorrelation-id: 77\nlast: 1\nmesg-id: 2\n\nx",  # orphan
        ])
        self.assertEqual([p.command for p in out], [b"A"])
        self.assertEqual(reassembler.partial, {})


class CompressionTest(unittest.TestCase):
    def test_round_trip(self):
        p = Packet("X", {}, b"hello " * 200)
        compress(p)
        self.assertEqual((p.get("compression"), p.get("os")), (b"1", b"1200"))
        self.assertEqual(zlib.decompress(p.body), b"hello " * 200)
        inflate(p)
        self.assertEqual(p.body, b"hello " * 200)

    def test_bad_bodies_are_refused(self):
        for headers, body in [({"Compression": 1, "os": 5}, b"junk"),
                              ({"Compression": 1, "os": 4}, zlib.compress(b"abc"))]:
            with self.assertRaises(ProtocolError):
                inflate(Packet("X", headers, body))
        p = Packet("X", {"Compression": 2}, b"raw")
        inflate(p)
        self.assertEqual(p.body, b"raw")


if __name__ == "__main__":
    unittest.main()
