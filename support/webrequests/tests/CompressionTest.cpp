/*
 * Checks compression and decompression in memory, piece by piece and from file to file. The
 * compressor's output is judged by zlib directly as well as by the project's own decompressor, so
 * a mistake that both sides share would still show. The failure tests pin exact error texts and
 * codes, including zlib's own numbers, and which side effects a failed call leaves on the
 * destination file. The data comes from fixed seeds, so a failure repeats.
 */
#include "support/webrequests/CompressionCompressor.h"
#include "support/webrequests/CompressionDecompressor.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace webrequests {
namespace {

// Taken from the compressor itself, so the sizes tested around a chunk's edge follow when the
// chunk size changes.
constexpr std::size_t kChunk = WRDataCompressor::kFileChunkSize;

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Text that compresses well but is not one repeated byte.
Bytes mixedBytes(std::size_t size, unsigned seed = 1) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Eight equally likely letters carry three bits each, so the data shrinks to roughly three
        // eighths of its size and no further.
        bytes[i] = static_cast<std::uint8_t>('a' + random() % 8);
    }
    return bytes;
}

// All 256 byte values are equally likely, so deflate finds nothing to save and the output is
// slightly larger than the input.
Bytes randomBytes(std::size_t size) {
    std::mt19937 random(7);
    Bytes bytes(size);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

// zlib itself, as an independent judge: the data must be one complete stream (gzip only when
// asked) and inflate to exactly the expected bytes.
::testing::AssertionResult completeStream(const Bytes& compressed, const Bytes& expected,
                                          int windowBits = 15 + 16) {
    // In zlib's terms 15 is the largest window and adding 16 accepts the gzip wrapper only, so a
    // stream with a zlib header fails by default.
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK) {
        return ::testing::AssertionFailure() << "inflateInit2";
    }
    // The spare 64 bytes let a stream that is slightly too long finish and be reported as
    // different content. They also keep the buffer from being empty when nothing is expected.
    Bytes out(expected.size() + 64);
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // All the input and all the room are given at once, so one call must reach the end. Any other
    // result means a cut or damaged stream, or one with far more content than expected.
    const int result = inflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    const uInt left = stream.avail_in;
    inflateEnd(&stream);
    if (result != Z_STREAM_END) {
        return ::testing::AssertionFailure() << "stream incomplete, inflate gave " << result;
    }
    // inflate stops at the end of the first stream, so a second stream or stray bytes behind it
    // show up only as unread input.
    if (left != 0) {
        return ::testing::AssertionFailure() << left << " bytes after the stream";
    }
    if (out != expected) {
        return ::testing::AssertionFailure() << "content differs";
    }
    return ::testing::AssertionSuccess();
}

Bytes zlibWrapped(const Bytes& data) {
    // compressBound gives the worst case, so compress2 cannot run out of room. The variable goes
    // in as the capacity and comes back as the length used.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6), Z_OK);
    out.resize(size);
    return out;
}

// The stream is closed when it goes out of scope, so the bytes are in the file before the caller
// opens it again.
void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CompressionTest, InMemoryRoundTripsAtEverySize) {
    const struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"one byte", bytesOf("x")},
        {"short text", bytesOf("Hello, compressed world")},
        {"a file chunk of text", mixedBytes(kChunk)},
        {"incompressible", randomBytes(300000)},
        // Inflates to far more than one and a half times its input: the output must grow.
        {"one repeated byte", Bytes(3 << 20, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WRError error;
        const std::optional<Bytes> gz = WRDataCompressor::compressData(c.data, &error);
        ASSERT_TRUE(gz.has_value()) << error.description;
        ASSERT_GE(gz->size(), 2u);
        // 31 and 139, or 0x1f and 0x8b, are the two bytes that open a gzip stream.
        EXPECT_EQ((*gz)[0], 31);
        EXPECT_EQ((*gz)[1], 139);
        EXPECT_TRUE(completeStream(*gz, c.data));
        const std::optional<Bytes> back = WRDataDecompressor::uncompressData(*gz, &error);
        ASSERT_TRUE(back.has_value()) << error.description;
        EXPECT_EQ(*back, c.data);
    }
}

TEST(CompressionTest, EmptyDataYieldsNothingWithoutError) {
    // The error starts with made-up values, so any write to it would show. A caller can thus meet
    // a missing result that is not a failure.
    WRError error{"untouched", 99, "", nullptr};
    EXPECT_FALSE(WRDataCompressor::compressData({}, &error).has_value());
    EXPECT_FALSE(WRDataDecompressor::uncompressData({}, &error).has_value());
    EXPECT_EQ(error.domain, "untouched");
}

TEST(CompressionTest, PiecesMakeOneStreamFinishedByTheLast) {
    auto compressor = WRDataCompressor::compressor();
    ASSERT_TRUE(compressor->streamReady());
    // The middle piece is much larger than its neighbours, and the last is a single byte, so
    // finishing has to bring out what zlib still holds back.
    const Bytes pieces[] = {bytesOf("first piece, "), mixedBytes(70000), bytesOf("x")};
    Bytes joined;
    Bytes expected;
    for (std::size_t i = 0; i < 3; ++i) {
        WRError error;
        const auto out =
            compressor->compressBytes(pieces[i].data(), pieces[i].size(), &error, i == 2);
        ASSERT_TRUE(out.has_value()) << error.description;
        joined.insert(joined.end(), out->begin(), out->end());
        expected.insert(expected.end(), pieces[i].begin(), pieces[i].end());
    }
    EXPECT_TRUE(completeStream(joined, expected));
    // A finished stream closes without an error, in contrast to the unfinished one in the next
    // test.
    EXPECT_FALSE(compressor->closeStream().has_value());
    EXPECT_FALSE(compressor->streamReady());
}

TEST(CompressionTest, ClosingAnUnfinishedCompressorReportsTheZlibError) {
    auto compressor = WRDataCompressor::compressor();
    const Bytes data = mixedBytes(1000);
    ASSERT_TRUE(compressor->compressBytes(data.data(), data.size(), nullptr, false).has_value());
    const std::optional<WRError> error = compressor->closeStream();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain, "WRHTTPRequestErrorDomain");
    EXPECT_EQ(error->code, 11);
    // -3 is zlib's Z_DATA_ERROR, which deflateEnd returns when a stream is freed before it was
    // finished.
    EXPECT_EQ(error->description, "Compression of data failed with code -3");
    // Closed is closed: a second close and further data are refused quietly or with an error.
    EXPECT_FALSE(compressor->closeStream().has_value());
    WRError late;
    EXPECT_FALSE(compressor->compressBytes(data.data(), data.size(), &late, true).has_value());
    // -2 is Z_STREAM_ERROR, zlib's code for a stream that is not in a usable state.
    EXPECT_EQ(late.description, "Compression of data failed with code -2");
}

TEST(CompressionTest, InflateDetectsZlibAndGzipWrappers) {
    const Bytes text = mixedBytes(5000, 3);
    const Bytes gz = *WRDataCompressor::compressData(text, nullptr);
    const Bytes zl = zlibWrapped(text);
    // This makes sure that the second input really has the zlib wrapper: in 0x78 the low 8 means
    // deflate and the high 7 a 32 KiB window.
    ASSERT_EQ(zl[0], 0x78);
    for (const Bytes* input : {&gz, &zl}) {
        WRError error;
        const auto out = WRDataDecompressor::uncompressData(*input, &error);
        ASSERT_TRUE(out.has_value()) << error.description;
        EXPECT_EQ(*out, text);
    }
}

TEST(CompressionTest, InflatesChunkByChunkAsDataArrives) {
    const Bytes text = mixedBytes(200000, 5);
    const Bytes gz = *WRDataCompressor::compressData(text, nullptr);
    // One byte at a time splits the gzip header and trailer at each possible place, and seven
    // leaves pieces that line up with no field.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        SCOPED_TRACE(piece);
        auto decompressor = WRDataDecompressor::decompressor();
        Bytes out;
        for (std::size_t at = 0; at < gz.size(); at += piece) {
            WRError error;
            const auto part = decompressor->uncompressBytes(
                gz.data() + at, std::min(piece, gz.size() - at), &error);
            // A piece may yield no output yet, for example one inside the header, but it must
            // still give a value and not an error.
            ASSERT_TRUE(part.has_value()) << error.description;
            out.insert(out.end(), part->begin(), part->end());
        }
        // The end is reached only once the trailer has been read and checked, not when the last
        // byte of content comes out.
        EXPECT_TRUE(decompressor->streamEnded());
        EXPECT_FALSE(decompressor->closeStream().has_value());
        EXPECT_EQ(out, text);
    }
}

TEST(CompressionTest, InflatingStopsAtItsBound) {
    // A mebibyte of zeros packs into about a kibibyte.
    const Bytes zeros(std::size_t{1} << 20, 0);
    const Bytes gz = *WRDataCompressor::compressData(zeros, nullptr);
    ASSERT_LT(gz.size(), 4096U);
    WRError error;
    // The bound is inclusive: 1048576 bytes pass with a bound of 1048576 and fail with 1048575,
    // which is the number in the message below.
    EXPECT_EQ(WRDataDecompressor::uncompressData(gz, &error, zeros.size()), zeros);
    EXPECT_FALSE(WRDataDecompressor::uncompressData(gz, &error, zeros.size() - 1));
    EXPECT_EQ(error.domain, kWRHTTPRequestErrorDomain);
    EXPECT_EQ(error.code, kWRCompressionErrorCode);
    EXPECT_EQ(error.description,
              "Decompression of data failed: it inflates to more than 1048575 bytes");
    EXPECT_TRUE(WRDataDecompressor::inflatesWithin(gz, zeros.size()));
    EXPECT_FALSE(WRDataDecompressor::inflatesWithin(gz, zeros.size() - 1));
    // Zero is a real bound and does not mean unlimited.
    EXPECT_FALSE(WRDataDecompressor::inflatesWithin(gz, 0));
    // The answer concerns size alone: data that does not inflate at all produces no bytes and so
    // stays within even a bound of zero. It must not be read as a sign of valid input.
    EXPECT_TRUE(WRDataDecompressor::inflatesWithin(bytesOf("not gzip at all"), 0));

    // Piece by piece the bound holds for the whole stream.
    for (const std::size_t piece : {std::size_t{16}, gz.size()}) {
        SCOPED_TRACE(piece);
        auto decompressor = WRDataDecompressor::decompressor();
        // Set before the first piece, so that it counts from the start of the stream.
        decompressor->setMaximumOutputSize(1000);
        std::size_t total = 0;
        std::optional<Bytes> part;
        for (std::size_t at = 0; at < gz.size(); at += piece) {
            part = decompressor->uncompressBytes(gz.data() + at, std::min(piece, gz.size() - at),
                                                 &error);
            // The whole input in one piece is refused on the first call, while pieces of 16 bytes
            // may deliver some output before the refusal.
            if (!part) {
                break;
            }
            total += part->size();
        }
        // An empty part shows that the loop ended by a refusal and not because the input ran out.
        EXPECT_FALSE(part);
        EXPECT_EQ(error.code, kWRCompressionErrorCode);
        // What was handed out before the refusal must fit the bound too, so a caller that adds up
        // the parts does not hold more than it allowed.
        EXPECT_LE(total, 1000U);
    }
}

// The decompressor is more lenient here than completeStream above, which reports leftover bytes as
// a failure.
TEST(CompressionTest, BytesAfterTheStreamAreIgnored) {
    Bytes gz = *WRDataCompressor::compressData(bytesOf("payload"), nullptr);
    const Bytes tail = bytesOf("trailing junk");
    gz.insert(gz.end(), tail.begin(), tail.end());
    const auto out = WRDataDecompressor::uncompressData(gz, nullptr);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, bytesOf("payload"));
}

TEST(CompressionTest, TruncatedAndCorruptInputFail) {
    const Bytes gz = *WRDataCompressor::compressData(mixedBytes(20000, 9), nullptr);
    Bytes badHeader = gz;
    // 0x12 fits neither wrapper: gzip starts with 0x1f, and the low four bits of a zlib header
    // must be 8, where these are 2.
    badHeader[0] = 0x12;
    Bytes badBody = gz;
    // Flipping all bits of a byte in the middle damages the deflated data and leaves the header
    // and trailer whole.
    badBody[gz.size() / 2] ^= 0xff;
    Bytes badChecksum = gz;
    // A gzip stream ends with four bytes of checksum and four of length, so the sixth byte from
    // the end lies in the checksum. The content inflates correctly, and only the final comparison
    // can notice.
    badChecksum[gz.size() - 6] ^= 0x01;
    // Input that stops early gives -5, zlib's Z_BUF_ERROR, and input that is wrong gives -3,
    // Z_DATA_ERROR. Without its 8-byte trailer a stream holds all its content and still counts as
    // cut, because nothing confirms it. The header-only case keeps just the 10 bytes of a plain
    // gzip header.
    const struct {
        const char* name;
        Bytes input;
        const char* description;
    } cases[] = {
        {"cut in the middle", Bytes(gz.begin(), gz.begin() + long(gz.size() / 2)),
         "Decompression of data failed with code -5"},
        {"cut before the trailer", Bytes(gz.begin(), gz.end() - 8),
         "Decompression of data failed with code -5"},
        {"header only", Bytes(gz.begin(), gz.begin() + 10),
         "Decompression of data failed with code -5"},
        {"not compressed at all", bytesOf("plain text body"),
         "Decompression of data failed with code -3"},
        {"bad header", badHeader, "Decompression of data failed with code -3"},
        {"bad body", badBody, "Decompression of data failed with code -3"},
        {"bad checksum", badChecksum, "Decompression of data failed with code -3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WRError error;
        EXPECT_FALSE(WRDataDecompressor::uncompressData(c.input, &error).has_value());
        EXPECT_EQ(error.domain, "WRHTTPRequestErrorDomain");
        EXPECT_EQ(error.code, 11);
        EXPECT_EQ(error.description, c.description);
    }
}

// GoogleTest builds a new fixture object for each test, so the folder member lasts for one test
// and its files need no cleaning up in the test bodies.
class CompressionFileTest : public ::testing::Test {
protected:
    std::string path(const char* name) const { return folder_.path() + "/" + name; }

    qvtest::TempFolder folder_{"qv-compression"};
};

TEST_F(CompressionFileTest, FileRoundTripsGiveCompleteStreams) {
    // The sizes lie just below, at and just above a chunk. At exact multiples the last read is a
    // full chunk, so the end of the file must be noticed without a short read to announce it.
    const std::size_t sizes[] = {1,          1000,       kChunk - 1,        kChunk,
                                 kChunk + 1, 2 * kChunk, 5 * kChunk + 12345};
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const Bytes data = mixedBytes(size, unsigned(size));
        writeFile(path("plain"), data);
        WRError error;
        ASSERT_TRUE(WRDataCompressor::compressDataFromFile(path("plain"), path("gz"), &error))
            << error.description;
        // Checked with zlib as well, because a file whose last chunk was not finished properly
        // could otherwise pass unnoticed if the decompressor were lenient.
        EXPECT_TRUE(completeStream(readFile(path("gz")), data));
        ASSERT_TRUE(WRDataDecompressor::uncompressDataFromFile(path("gz"), path("back"), &error))
            << error.description;
        EXPECT_EQ(readFile(path("back")), data);
    }
}

TEST_F(CompressionFileTest, EmptyFileGivesEmptyFileBothWays) {
    writeFile(path("empty"), {});
    // Old contents make it visible that the destination is really emptied and not just left alone.
    writeFile(path("gz"), bytesOf("old contents"));
    ASSERT_TRUE(WRDataCompressor::compressDataFromFile(path("empty"), path("gz"), nullptr));
    EXPECT_TRUE(readFile(path("gz")).empty());
    // The empty result of the first step is the input here. Files differ from the in-memory calls,
    // which return no value for empty data: an empty file is a success both ways.
    ASSERT_TRUE(WRDataDecompressor::uncompressDataFromFile(path("gz"), path("back"), nullptr));
    EXPECT_TRUE(readFile(path("back")).empty());
}

TEST_F(CompressionFileTest, InflatesZlibFiles) {
    // At about three bits a letter, three chunks of text compress to a little more than one chunk,
    // so the wrapper is recognised in the first read and the stream continues into another.
    const Bytes data = mixedBytes(3 * kChunk, 11);
    writeFile(path("zlib"), zlibWrapped(data));
    ASSERT_TRUE(WRDataDecompressor::uncompressDataFromFile(path("zlib"), path("back"), nullptr));
    EXPECT_EQ(readFile(path("back")), data);
}

TEST_F(CompressionFileTest, MissingSourceFailsAfterTheDestinationIsEmptied) {
    // The contents let the test see the order of steps: the destination is opened and emptied
    // before the source is found to be missing, so a failed call still costs the old file.
    writeFile(path("out"), bytesOf("old contents"));
    WRError error;
    EXPECT_FALSE(WRDataCompressor::compressDataFromFile(path("missing"), path("out"), &error));
    EXPECT_EQ(error.code, 11);
    EXPECT_EQ(error.description,
              "Compression of " + path("missing") + " failed the file does not exist");
    EXPECT_TRUE(std::filesystem::exists(path("out")));
    EXPECT_TRUE(readFile(path("out")).empty());

    // The same destination serves again, now empty, and the decompressor must report the missing
    // source in its own words.
    EXPECT_FALSE(WRDataDecompressor::uncompressDataFromFile(path("missing"), path("out"), &error));
    EXPECT_EQ(error.description,
              "Decompression of " + path("missing") + " failed the file does not exist");
}

TEST_F(CompressionFileTest, UncreatableDestinationFails) {
    writeFile(path("plain"), bytesOf("data"));
    // The parent folder does not exist, so the file cannot be created, and the calls are expected
    // to fail rather than make the folder.
    const std::string nowhere = path("no-such-folder/out");
    WRError error;
    EXPECT_FALSE(WRDataCompressor::compressDataFromFile(path("plain"), nowhere, &error));
    EXPECT_EQ(error.description, "Compression of " + path("plain") +
                                     " failed because we were to create a file at " + nowhere);
    EXPECT_FALSE(WRDataDecompressor::uncompressDataFromFile(path("plain"), nowhere, &error));
    EXPECT_EQ(error.description, "Decompression of " + path("plain") +
                                     " failed because we were to create a file at " + nowhere);
}

TEST_F(CompressionFileTest, SourceIsNeverItsOwnDestination) {
    const Bytes data = mixedBytes(1000);
    writeFile(path("plain"), data);
    // The link has a different path but leads to the same file, so comparing the two path strings
    // would not be enough to catch it.
    std::filesystem::create_symlink(path("plain"), path("link"));
    WRError error;
    EXPECT_FALSE(WRDataCompressor::compressDataFromFile(path("plain"), path("link"), &error));
    // The text is the same as for a destination that cannot be created, so callers cannot tell the
    // two cases apart by it.
    EXPECT_EQ(error.description, "Compression of " + path("plain") +
                                     " failed because we were to create a file at " + path("link"));
    EXPECT_FALSE(WRDataDecompressor::uncompressDataFromFile(path("plain"), path("plain"), &error));
    // Opening the source as a destination would empty it before the first read. Unchanged bytes
    // after both calls show that the refusal came earlier.
    EXPECT_EQ(readFile(path("plain")), data);
}

TEST_F(CompressionFileTest, UnreadableSourceCarriesTheSystemError) {
    // A folder exists but cannot be read as a file.
    std::filesystem::create_directory(path("folder"));
    WRError error;
    EXPECT_FALSE(WRDataCompressor::compressDataFromFile(path("folder"), path("out"), &error));
    EXPECT_EQ(error.description,
              "Compression of " + path("folder") +
                  " failed because we were unable to read from the source data file");
    ASSERT_NE(error.underlying, nullptr);
    // On Linux a folder can be opened for reading and the read itself then fails with EISDIR, so
    // this reaches the read error and not the one for a missing file.
    EXPECT_EQ(error.underlying->code, EISDIR);
}

TEST_F(CompressionFileTest, WriteFailureCarriesTheSystemError) {
    // On Linux this device opens normally and refuses each write with ENOSPC, which imitates a
    // full disk. Systems without it skip the test.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    // A thousand letters compress to about 400 bytes, which a buffered writer may pass on only
    // when it is flushed or closed, so an error at that late point has to be reported too.
    writeFile(path("plain"), mixedBytes(1000));
    WRError error;
    EXPECT_FALSE(WRDataCompressor::compressDataFromFile(path("plain"), "/dev/full", &error));
    EXPECT_EQ(error.description,
              "Compression of " + path("plain") +
                  " failed because we were unable to write to the destination data file at "
                  "/dev/full");
    ASSERT_NE(error.underlying, nullptr);
    EXPECT_EQ(error.underlying->code, ENOSPC);
}

TEST_F(CompressionFileTest, TruncatedAndCorruptFilesFail) {
    const Bytes data = mixedBytes(2 * kChunk + 100, 13);
    const Bytes gz = *WRDataCompressor::compressData(data, nullptr);
    // Dropping four bytes removes the length field and leaves the checksum. All the content is
    // there, but the stream has no end, so reaching the end of the file must count as a failure.
    writeFile(path("cut"), Bytes(gz.begin(), gz.end() - 4));
    WRError error;
    EXPECT_FALSE(WRDataDecompressor::uncompressDataFromFile(path("cut"), path("back"), &error));
    EXPECT_EQ(error.description, "Decompression of data failed with code -5");

    // The first bytes already fit no wrapper, so the failure is a data error, -3, and not the -5
    // of a file cut short.
    writeFile(path("plain"), bytesOf("not compressed"));
    EXPECT_FALSE(WRDataDecompressor::uncompressDataFromFile(path("plain"), path("back"), &error));
    EXPECT_EQ(error.description, "Decompression of data failed with code -3");
}

} // namespace
} // namespace webrequests
