/*
 * Computes MD5 digests, in pieces or in one call. MD5Init sets the starting state, MD5Update cuts
 * the input into 64-byte blocks and runs transform on the full ones, and MD5Final sends the
 * padding through MD5Update before it reads the state out as the digest. The byte count in the
 * context also tells how full its buffer is, so the two must change together. MD5Final zeroes the
 * context, which therefore needs MD5Init before the next message.
 */
#include "core/libcommon/Md5.h"

#include "core/libcommon/ByteOrder.h"

#include <cstring>

namespace {

// The round functions, written so that the work not waiting on b (the word made last) can
// start early: each step adds the message word and constant first.
struct F {
    // Picks y where a bit of x is 1 and z where it is 0: with 1 the two z terms cancel and leave
    // y, with 0 the mask leaves z alone.
    static uint32_t apply(uint32_t x, uint32_t y, uint32_t z) { return ((y ^ z) & x) ^ z; }
};
struct G {
    // (x & z) | (y & ~z): the two halves never share a bit, so they add; y & ~z does not wait
    // on x.
    static uint32_t apply(uint32_t x, uint32_t y, uint32_t z) { return (y & ~z) + (x & z); }
};
struct H {
    static uint32_t apply(uint32_t x, uint32_t y, uint32_t z) { return (y ^ z) ^ x; }
};
struct I {
    static uint32_t apply(uint32_t x, uint32_t y, uint32_t z) { return (x | ~z) ^ y; }
};

// Changes the register passed as a and reads the other three. The calls in transform rotate the
// registers (a, d, c, b), so the one just written arrives as b of the next step. Sums wrap modulo
// 2^32, which MD5 relies on.
template <typename Fn>
inline void step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t word, int shift,
                 uint32_t constant) {
    a += word + constant;
    a += Fn::apply(b, c, d);
    a = b + fwk::RotateLeft32(a, shift);
}

void transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16] = {};
    for (int n = 0; n < 16; ++n) {
        x[n] = fwk::LoadLittleEndian32(block + 4 * n);
    }
    uint32_t a = state[0];
    uint32_t b = state[1];
    uint32_t c = state[2];
    uint32_t d = state[3];

    step<F>(a, b, c, d, x[0], 7, 0xd76aa478);
    step<F>(d, a, b, c, x[1], 12, 0xe8c7b756);
    step<F>(c, d, a, b, x[2], 17, 0x242070db);
    step<F>(b, c, d, a, x[3], 22, 0xc1bdceee);
    step<F>(a, b, c, d, x[4], 7, 0xf57c0faf);
    step<F>(d, a, b, c, x[5], 12, 0x4787c62a);
    step<F>(c, d, a, b, x[6], 17, 0xa8304613);
    step<F>(b, c, d, a, x[7], 22, 0xfd469501);
    step<F>(a, b, c, d, x[8], 7, 0x698098d8);
    step<F>(d, a, b, c, x[9], 12, 0x8b44f7af);
    step<F>(c, d, a, b, x[10], 17, 0xffff5bb1);
    step<F>(b, c, d, a, x[11], 22, 0x895cd7be);
    step<F>(a, b, c, d, x[12], 7, 0x6b901122);
    step<F>(d, a, b, c, x[13], 12, 0xfd987193);
    step<F>(c, d, a, b, x[14], 17, 0xa679438e);
    step<F>(b, c, d, a, x[15], 22, 0x49b40821);

    // Each round reads all sixteen words once, in its own order. Here the index starts at 1 and
    // advances by 5 modulo 16 (1, 6, 11, 0); the next round starts at 5 and advances by 3, the
    // last starts at 0 and advances by 7.
    step<G>(a, b, c, d, x[1], 5, 0xf61e2562);
    step<G>(d, a, b, c, x[6], 9, 0xc040b340);
    step<G>(c, d, a, b, x[11], 14, 0x265e5a51);
    step<G>(b, c, d, a, x[0], 20, 0xe9b6c7aa);
    step<G>(a, b, c, d, x[5], 5, 0xd62f105d);
    step<G>(d, a, b, c, x[10], 9, 0x02441453);
    step<G>(c, d, a, b, x[15], 14, 0xd8a1e681);
    step<G>(b, c, d, a, x[4], 20, 0xe7d3fbc8);
    step<G>(a, b, c, d, x[9], 5, 0x21e1cde6);
    step<G>(d, a, b, c, x[14], 9, 0xc33707d6);
    step<G>(c, d, a, b, x[3], 14, 0xf4d50d87);
    step<G>(b, c, d, a, x[8], 20, 0x455a14ed);
    step<G>(a, b, c, d, x[13], 5, 0xa9e3e905);
    step<G>(d, a, b, c, x[2], 9, 0xfcefa3f8);
    step<G>(c, d, a, b, x[7], 14, 0x676f02d9);
    step<G>(b, c, d, a, x[12], 20, 0x8d2a4c8a);

    step<H>(a, b, c, d, x[5], 4, 0xfffa3942);
    step<H>(d, a, b, c, x[8], 11, 0x8771f681);
    step<H>(c, d, a, b, x[11], 16, 0x6d9d6122);
    step<H>(b, c, d, a, x[14], 23, 0xfde5380c);
    step<H>(a, b, c, d, x[1], 4, 0xa4beea44);
    step<H>(d, a, b, c, x[4], 11, 0x4bdecfa9);
    step<H>(c, d, a, b, x[7], 16, 0xf6bb4b60);
    step<H>(b, c, d, a, x[10], 23, 0xbebfbc70);
    step<H>(a, b, c, d, x[13], 4, 0x289b7ec6);
    step<H>(d, a, b, c, x[0], 11, 0xeaa127fa);
    step<H>(c, d, a, b, x[3], 16, 0xd4ef3085);
    step<H>(b, c, d, a, x[6], 23, 0x04881d05);
    step<H>(a, b, c, d, x[9], 4, 0xd9d4d039);
    step<H>(d, a, b, c, x[12], 11, 0xe6db99e5);
    step<H>(c, d, a, b, x[15], 16, 0x1fa27cf8);
    step<H>(b, c, d, a, x[2], 23, 0xc4ac5665);

    step<I>(a, b, c, d, x[0], 6, 0xf4292244);
    step<I>(d, a, b, c, x[7], 10, 0x432aff97);
    step<I>(c, d, a, b, x[14], 15, 0xab9423a7);
    step<I>(b, c, d, a, x[5], 21, 0xfc93a039);
    step<I>(a, b, c, d, x[12], 6, 0x655b59c3);
    step<I>(d, a, b, c, x[3], 10, 0x8f0ccc92);
    step<I>(c, d, a, b, x[10], 15, 0xffeff47d);
    step<I>(b, c, d, a, x[1], 21, 0x85845dd1);
    step<I>(a, b, c, d, x[8], 6, 0x6fa87e4f);
    step<I>(d, a, b, c, x[15], 10, 0xfe2ce6e0);
    step<I>(c, d, a, b, x[6], 15, 0xa3014314);
    step<I>(b, c, d, a, x[13], 21, 0x4e0811a1);
    step<I>(a, b, c, d, x[4], 6, 0xf7537e82);
    step<I>(d, a, b, c, x[11], 10, 0xbd3af235);
    step<I>(c, d, a, b, x[2], 15, 0x2ad7d2bb);
    step<I>(b, c, d, a, x[9], 21, 0xeb86d391);

    // Added to the old state, not stored over it; without the sum the steps could be run backwards
    // from the result.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// text must have room for 33 bytes. The high half of a byte comes first, so 0x4f gives "4f".
void writeHex(const uint8_t digest[kMD5DigestSize], char* text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t n = 0; n < kMD5DigestSize; ++n) {
        text[2 * n] = kDigits[digest[n] >> 4];
        text[2 * n + 1] = kDigits[digest[n] & 0x0f];
    }
    text[2 * kMD5DigestSize] = '\0';
}

} // namespace

void MD5Init(MD5Context& context) {
    context.count[0] = 0;
    context.count[1] = 0;
    context.state[0] = 0x67452301;
    context.state[1] = 0xefcdab89;
    context.state[2] = 0x98badcfe;
    context.state[3] = 0x10325476;
}

void MD5Update(MD5Context& context, const void* data, std::size_t length) {
    // An empty string_view may hold a null pointer; returning here keeps it away from memcpy.
    if (length == 0) {
        return;
    }
    const auto* input = static_cast<const uint8_t*>(data);
    // The halves are joined so that the carry crosses between them: 0xffffffff bytes and one more
    // give count {0, 1}.
    const uint64_t before = (uint64_t(context.count[1]) << 32) | context.count[0];
    const uint64_t after = before + length;
    context.count[0] = uint32_t(after);
    context.count[1] = uint32_t(after >> 32);

    // Taken from before, since the buffer still holds what earlier calls left. With 60 bytes held
    // and 10 arriving, room is 4: those complete a block and the other 6 go to the start of the
    // buffer.
    std::size_t used = std::size_t(before % 64);
    if (used != 0) {
        const std::size_t room = 64 - used;
        // Input that exactly fills the room must go on to transform, because a count divisible by
        // 64 stands for an empty buffer.
        if (length < room) {
            std::memcpy(context.buffer + used, input, length);
            return;
        }
        std::memcpy(context.buffer + used, input, room);
        transform(context.state, context.buffer);
        input += room;
        length -= room;
    }
    while (length >= 64) {
        transform(context.state, input);
        input += 64;
        length -= 64;
    }
    if (length != 0) {
        std::memcpy(context.buffer, input, length);
    }
}

void MD5Final(MD5Context& context, std::span<uint8_t, kMD5DigestSize> digest) {
    // Length and fill are read before the padding goes through MD5Update, which advances count and
    // would make the padding part of the length.
    const uint64_t bits = ((uint64_t(context.count[1]) << 32) | context.count[0]) * 8;
    const std::size_t used = context.count[0] % 64;
    // A single 0x80 byte, zeroes up to 56 bytes into a block, then the length.
    const std::size_t padding = used < 56 ? 56 - used : 120 - used;
    // 72 bytes cover the longest case, used = 56: 64 of padding and 8 of length. With used = 3, 53
    // + 8 bytes end the block at 64; with used = 60, 60 + 8 end the second at 128.
    uint8_t tail[72] = {0x80};
    for (int n = 0; n < 8; ++n) {
        tail[padding + n] = uint8_t(bits >> (8 * n));
    }
    MD5Update(context, tail, padding + 8);
    for (int n = 0; n < 4; ++n) {
        fwk::StoreLittleEndian32(digest.data() + 4 * n, context.state[n]);
    }
    // The context held message bytes; leave nothing of them behind.
    context = MD5Context{};
}

void MD5Digest(const void* data, int length, std::span<uint8_t, kMD5DigestSize> digest) {
    MD5Context context;
    MD5Init(context);
    // A negative length converted to size_t would become a huge one, so zero and below skip
    // straight to the digest of the empty message.
    if (length > 0) {
        MD5Update(context, data, std::size_t(length));
    }
    MD5Final(context, digest);
}

bool MD5HexDigest(const void* data, int length, char* text, std::size_t size) {
    if (text == nullptr || size == 0) {
        return false;
    }
    text[0] = '\0';
    if (size < kMD5HexSize) {
        return false;
    }
    uint8_t digest[kMD5DigestSize] = {};
    MD5Digest(data, length, digest);
    writeHex(digest, text);
    return true;
}

std::string MD5HexDigest(std::string_view data) {
    MD5Context context;
    MD5Init(context);
    MD5Update(context, data.data(), data.size());
    uint8_t digest[kMD5DigestSize] = {};
    MD5Final(context, digest);
    char text[kMD5HexSize] = {};
    writeHex(digest, text);
    return std::string(text, kMD5HexSize - 1);
}
