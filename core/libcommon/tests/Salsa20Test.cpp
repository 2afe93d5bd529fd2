/*
 * Checks the Salsa20 code against known key streams, then its rules for state between calls, then
 * its vector kernels against the scalar one. A context is prepared by key setup and IV setup, and
 * each 64-byte block of output advances a counter held in input[8] and input[9]. Most of the call
 * tests compare a context that has been used in some special way with a plain run from block 0.
 * The kernel test instead feeds the same random start state to two kernels and compares bytes and
 * state.
 */
#include "core/libcommon/Salsa20.h"
#include "core/libcommon/Salsa20Kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Two digits make one byte, so "0D74" gives 0x0D and 0x74. An odd last digit is ignored, and a
// pair that does not start with a hex digit makes stoi throw.
Bytes fromHex(std::string_view hex) {
    Bytes bytes;
    for (std::size_t n = 0; n + 1 < hex.size(); n += 2) {
        bytes.push_back(uint8_t(std::stoi(std::string(hex.substr(n, 2)), nullptr, 16)));
    }
    return bytes;
}

Bytes keystream(const Bytes& key, uint32_t keyBits, const Bytes& iv, uint32_t length) {
    Salsa20Context context;
    Salsa20_KeySetup(context, key.data(), keyBits);
    // IV setup sets the block counter to zero, so the returned bytes start at block 0 of the
    // stream.
    Salsa20_IVSetup(context, iv.data());
    Bytes out(length);
    Salsa20_KeystreamBytes(context, out.data(), length);
    return out;
}

struct Vector {
    const char* name;
    const char* key;
    uint32_t keyBits;
    const char* iv;
    // Counted in bytes from the start of the key stream; stream holds the 64 bytes from there on
    // as hex.
    uint32_t offset;
    const char* stream;
};

// Published verified test vectors of the stream cipher (key stream at the given offset).
const Vector kVectors[] = {
    {"256-bit set 1 vector 0, bytes 0-63",
     "8000000000000000000000000000000000000000000000000000000000000000", 256, "0000000000000000", 0,
     "E3BE8FDD8BECA2E3EA8EF9475B29A6E7003951E1097A5C38D23B7A5FAD9F6844"
     "B22C97559E2723C7CBBD3FE4FC8D9A0744652A83E72A9C461876AF4D7EF1A117"},
    {"256-bit set 1 vector 0, bytes 448-511",
     "8000000000000000000000000000000000000000000000000000000000000000", 256, "0000000000000000",
     448,
     "696AFCFD0CDDCC83C7E77F11A649D79ACDC3354E9635FF137E929933A0BD6F53"
     "77EFA105A3A4266B7C0D089D08F1E855CC32B15B93784A36E56A76CC64BC8477"},
    {"256-bit set 6 vector 0, bytes 0-63",
     "0053A6F94C9FF24598EB3E91E4378ADD3083D6297CCF2275C81B6EC11467BA0D", 256, "0D74DB42A91077DE", 0,
     "F5FAD53F79F9DF58C4AEA0D0ED9A9601F278112CA7180D565B420A48019670EA"
     "F24CE493A86263F677B46ACE1924773D2BB25571E1AA8593758FC382B1280B71"},
    {"128-bit set 1 vector 0, bytes 0-63", "80000000000000000000000000000000", 128,
     "0000000000000000", 0,
     "4DFA5E481DA23EA09A31022050859936DA52FCEE218005164F267CB65F5CFD7F"
     "2B4F97E0FF16924A52DF269515110A07F9E460BC65EF95DA58F740B7D1DBB0AA"},
};

TEST(Salsa20Test, PublishedVectors) {
    for (const auto& v : kVectors) {
        SCOPED_TRACE(v.name);
        const Bytes expected = fromHex(v.stream);
        // The stream is produced from its start and the part before the offset is thrown away. For
        // offset 448 that means 512 bytes, of which the first seven blocks are skipped.
        const Bytes stream = keystream(fromHex(v.key), v.keyBits, fromHex(v.iv), v.offset + 64);
        EXPECT_EQ(Bytes(stream.begin() + v.offset, stream.end()), expected);
    }
}

// Every key size but 256 takes a 16-byte key (both halves the same).
TEST(Salsa20Test, KeySizesOtherThan256AreThe128BitCipher) {
    const Bytes key = fromHex("80000000000000000000000000000000");
    const Bytes iv(8, 0);
    // The call that asks for 64 bits is still given a full 16-byte key.
    EXPECT_EQ(keystream(key, 64, iv, 64), keystream(key, 128, iv, 64));
}

class Salsa20CallTest : public testing::Test {
protected:
    Salsa20CallTest() {
        // 100 bytes are one full block and 36 bytes of a second one, so the tests cross a block
        // boundary. The step of 7 is odd, so no value repeats within the 100 bytes and a shifted
        // result cannot match by chance.
        for (int n = 0; n < 100; ++n) {
            plain.push_back(uint8_t(n * 7 + 3));
        }
    }

    Salsa20Context fresh() const {
        Salsa20Context context;
        Salsa20_KeySetup(context, key.data(), 256);
        Salsa20_IVSetup(context, iv.data());
        return context;
    }

    // One context serves all the calls, so its counter carries over from one to the next. The
    // lengths must not add up to more than 100, as nothing checks them against the buffers; bytes
    // that are not reached stay zero.
    Bytes encryptInCalls(std::initializer_list<uint32_t> lengths) const {
        Salsa20Context context = fresh();
        Bytes out(plain.size());
        uint32_t at = 0;
        for (const uint32_t length : lengths) {
            Salsa20_EncryptBytes(context, plain.data() + at, out.data() + at, length);
            at += length;
        }
        return out;
    }

    const Bytes key = fromHex("0053A6F94C9FF24598EB3E91E4378ADD3083D6297CCF2275C81B6EC11467BA0D");
    const Bytes iv = fromHex("0D74DB42A91077DE");
    Bytes plain;
};

TEST_F(Salsa20CallTest, RoundTripWithFreshSetup) {
    const Bytes cipher = encryptInCalls({100});
    EXPECT_NE(cipher, plain);
    // Decryption has to start from the same key, IV and counter as encryption did, so it gets a
    // context of its own that stands at block 0.
    Salsa20Context context = fresh();
    Bytes back(cipher.size());
    Salsa20_DecryptBytes(context, cipher.data(), back.data(), uint32_t(cipher.size()));
    EXPECT_EQ(back, plain);
}

TEST_F(Salsa20CallTest, InPlace) {
    Bytes data = plain;
    Salsa20Context context = fresh();
    // Input and output are the same memory here, which must give the same bytes as separate
    // buffers.
    Salsa20_EncryptBytes(context, data.data(), data.data(), uint32_t(data.size()));
    EXPECT_EQ(data, encryptInCalls({100}));
}

// A call that ends inside a block leaves the counter past it: the next call starts on a
// fresh block.
TEST_F(Salsa20CallTest, EachCallStartsOnAFreshBlock) {
    const Bytes whole = encryptInCalls({100});
    // A first call of 64 bytes ends exactly on a block boundary, so nothing of the stream is lost.
    // A call of length 0 must not use up a block either.
    EXPECT_EQ(encryptInCalls({64, 36}), whole);
    EXPECT_EQ(encryptInCalls({64, 0, 36}), whole);

    // The first call takes 10 bytes of block 0 and drops the other 54, so the texts agree for 10
    // bytes and then part.
    const Bytes split = encryptInCalls({10, 90});
    EXPECT_NE(split, whole);
    EXPECT_TRUE(std::equal(split.begin(), split.begin() + 10, whole.begin()));
    // The second call used blocks 1 and 2 of the stream.
    const Bytes stream = keystream(key, 256, iv, 192);
    for (std::size_t n = 10; n < 100; ++n) {
        // Byte 10 of the text meets stream byte 64, the start of block 1, and byte 99 meets stream
        // byte 153 in block 2.
        ASSERT_EQ(split[n], plain[n] ^ stream[64 + n - 10]) << n;
    }

    Salsa20Context context = fresh();
    Bytes out(10);
    Salsa20_EncryptBytes(context, plain.data(), out.data(), 10);
    // Ten bytes count as a whole block in the low counter word.
    EXPECT_EQ(context.input[8], 1u);
}

// The login re-keys a running cipher: the IV and the block counter must survive.
TEST_F(Salsa20CallTest, KeySetupKeepsIvAndCounter) {
    const Bytes otherKey =
        fromHex("8000000000000000000000000000000000000000000000000000000000000000");
    Salsa20Context context = fresh();
    Bytes skipped(128);
    // 128 bytes move the counter to block 2, which is what must survive the new key.
    Salsa20_KeystreamBytes(context, skipped.data(), 128);
    Salsa20_KeySetup(context, otherKey.data(), 256);
    EXPECT_EQ(context.input[8], 2u);

    Bytes out(64);
    Salsa20_KeystreamBytes(context, out.data(), 64);
    // The other key's stream is produced from block 0. Its last 64 of 192 bytes are block 2, the
    // block the re-keyed context had to continue with.
    const Bytes expected = keystream(otherKey, 256, iv, 192);
    EXPECT_EQ(out, Bytes(expected.begin() + 128, expected.end()));
}

TEST_F(Salsa20CallTest, CounterCarriesIntoHighWord) {
    Salsa20Context context = fresh();
    // One more block wraps the low word to 0 and must add 1 to the high word, which IV setup had
    // left at 0.
    context.input[8] = 0xffffffffu;
    Bytes out(64);
    Salsa20_KeystreamBytes(context, out.data(), 64);
    EXPECT_EQ(context.input[8], 0u);
    EXPECT_EQ(context.input[9], 1u);
}

TEST_F(Salsa20CallTest, IvSetupResetsCounter) {
    Salsa20Context context = fresh();
    Bytes out(64);
    Salsa20_KeystreamBytes(context, out.data(), 64);
    // Without the reset, the second read would return block 1 instead of repeating block 0.
    Salsa20_IVSetup(context, iv.data());
    Bytes again(64);
    Salsa20_KeystreamBytes(context, again.data(), 64);
    EXPECT_EQ(again, out);
}

// The vector kernels give the scalar kernel's bytes and leave the same counter, for any
// length, alignment, key, IV and starting counter, including a counter whose low word wraps
// inside a group of blocks, and when enciphering in place.
TEST(Salsa20Kernels, EveryKernelMatchesTheScalarOne) {
    // The seed is fixed and the generator's sequence is set by the standard, so a failing trial
    // can be repeated.
    std::mt19937 random(1234);
    const auto bytes = [&random](std::size_t count) {
        Bytes out(count);
        for (auto& b : out) {
            b = uint8_t(random());
        }
        return out;
    };
    for (const salsa20::Kernel kernel :
         {salsa20::Kernel::Sse2, salsa20::Kernel::Avx2, salsa20::Kernel::Avx512}) {
        // A kernel that is not available is skipped, so a pass on one machine says nothing about
        // the kernels it lacks.
        if (!salsa20::KernelAvailable(kernel)) {
            continue;
        }
        SCOPED_TRACE(int(kernel));
        for (int trial = 0; trial < 300; ++trial) {
            // The first 40 trials walk through lengths 0, 37, 74 and so on up to 1443, which hit
            // many different tails. The others take a random length below 3000.
            const uint32_t length = trial < 40 ? uint32_t(trial * 37) : uint32_t(random() % 3000);
            const std::size_t inOffset = random() % 16;
            const std::size_t outOffset = random() % 16;
            const Bytes key = bytes(32);
            const Bytes iv = bytes(8);
            // The 16 spare bytes leave room for an offset of up to 15 without running past the
            // end.
            const Bytes plain = bytes(length + 16);

            Salsa20Context start;
            Salsa20_KeySetup(start, key.data(), trial % 2 == 0 ? 256 : 128);
            Salsa20_IVSetup(start, iv.data());
            // This must follow IV setup, which would clear the counter again. The low word starts
            // at most 8 below its maximum: with 3 subtracted, it is back at 0 after four blocks.
            if (trial % 3 == 0) {
                start.input[8] = 0xffffffffu - uint32_t(random() % 9);
                start.input[9] = uint32_t(random());
            }

            // Each run works on its own copy of start, so all three begin with the same key, IV
            // and counter.
            Salsa20Context scalar = start;
            Bytes expected(length + 16);
            salsa20::EncryptWith(salsa20::Kernel::Scalar, scalar, plain.data() + inOffset,
                                 expected.data() + outOffset, length);
            Salsa20Context vector = start;
            Bytes actual(length + 16);
            salsa20::EncryptWith(kernel, vector, plain.data() + inOffset, actual.data() + outOffset,
                                 length);
            // Whole buffers are compared, including the spare bytes around the output. Those start
            // as zero, so a kernel that writes too far is caught here as well.
            ASSERT_EQ(actual, expected) << "length " << length;
            ASSERT_TRUE(std::equal(std::begin(vector.input), std::end(vector.input),
                                   std::begin(scalar.input)));

            Salsa20Context inPlace = start;
            Bytes data(plain.begin() + long(inOffset), plain.begin() + long(inOffset + length));
            salsa20::EncryptWith(kernel, inPlace, data.data(), data.data(), length);
            // The in-place data begins at 0, while the scalar result begins at outOffset in its
            // buffer.
            ASSERT_TRUE(std::equal(data.begin(), data.end(), expected.begin() + long(outOffset)));
        }
    }
    // The kernel picked by default must be one that can be used on this machine.
    EXPECT_TRUE(salsa20::KernelAvailable(salsa20::ChosenKernel()));
}

} // namespace
