import unittest

from salsa20 import Salsa20, quarterround


class Salsa20Test(unittest.TestCase):
    def test_quarterround_vectors(self):
        cases = [
            ((0, 0, 0, 0), (0, 0, 0, 0)),
            ((1, 0, 0, 0), (0x08008145, 0x00000080, 0x00010200, 0x20500000)),
            ((0, 1, 0, 0), (0x88000100, 0x00000001, 0x00000200, 0x00402000)),
            ((0xE7E8C006, 0xC4F9417D, 0x6479B4B2, 0x68C67137),
             (0xE876D72B, 0x9361DFD5, 0xF1460244, 0x948541A3)),
        ]
        for given, wanted in cases:
            self.assertEqual(quarterround(*given), wanted)

    def test_published_key_streams(self):
        # Set 1, vector 0 of the published Salsa20/20 test vectors: first key
        # bit set, IV zero.
        cases = [
            (bytes([0x80]) + bytes(15),
             "4DFA5E481DA23EA09A31022050859936DA52FCEE218005164F267CB65F5CFD7F"
             "2B4F97E0FF16924A52DF269515110A07F9E460BC65EF95DA58F740B7D1DBB0AA"),
            (bytes([0x80]) + bytes(31),
             "E3BE8FDD8BECA2E3EA8EF9475B29A6E7003951E1097A5C38D23B7A5FAD9F6844"
             "B22C97559E2723C7CBBD3FE4FC8D9A0744652A83E72A9C461876AF4D7EF1A117"),
        ]
        for key, stream in cases:
            with self.subTest(bits=len(key) * 8):
                self.assertEqual(Salsa20(key, bytes(8)).keystream(64).hex().upper(), stream)

    def test_each_call_starts_on_a_fresh_block(self):
        key, iv, data = bytes(range(16)), b"12345678", bytes(range(100))
        whole = Salsa20(key, iv).encrypt(data)
        c = Salsa20(key, iv)
        self.assertEqual(c.encrypt(data[:64]) + c.encrypt(data[64:]), whole)
        c = Salsa20(key, iv)
        self.assertNotEqual(c.encrypt(data[:10]) + c.encrypt(data[10:]), whole)
        self.assertEqual(Salsa20(key, iv).decrypt(whole), data)

    def test_counter_carries_into_high_word(self):
        c = Salsa20(bytes(16), bytes(8))
        c.state[8] = 0xFFFFFFFF
        c.encrypt(b"x")
        self.assertEqual((c.state[8], c.state[9]), (0, 1))

    def test_bad_sizes_are_refused(self):
        with self.assertRaises(ValueError):
            Salsa20(bytes(15))
        with self.assertRaises(ValueError):
            Salsa20(bytes(16), bytes(7))


if __name__ == "__main__":
    unittest.main()
