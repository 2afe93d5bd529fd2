/*
 * Compresses bytes into gzip data with zlib, in pieces, as one block or from file to file. All
 * three ways end in deflatePiece, which needs a stream that setupStream made ready and keeps
 * zlib's state from one piece to the next. A piece sent with Z_FINISH completes the stream; until
 * then zlib may hold input back and return little or nothing. The block and file functions each
 * use a compressor of their own, and errors travel out through the WRError pointer.
 */
#include "support/webrequests/CompressionCompressor.h"

#include "support/webrequests/CompressionFileIo.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace webrequests {

namespace {

// Output grows by half the input, but never by less than this: half of a tiny input would
// leave deflate no room for its header and trailer.
constexpr std::size_t kMinimumGrowth = 4096;

// zlib counts in 32-bit units; larger pieces are fed in slices of this size.
constexpr std::size_t kMaxSlice = std::numeric_limits<uInt>::max();

} // namespace

std::unique_ptr<WRDataCompressor> WRDataCompressor::compressor() {
    // A setup failure is not reported here: the object is returned all the same, and its first
    // non-empty compressBytes call fails with Z_STREAM_ERROR.
    auto made = std::make_unique<WRDataCompressor>();
    (void)made->setupStream();
    return made;
}

WRDataCompressor::~WRDataCompressor() {
    (void)closeStream();
}

std::optional<WRError> WRDataCompressor::setupStream() {
    if (streamReady_) {
        return std::nullopt;
    }
    // Zeroing selects zlib's default allocator and clears what an earlier stream left, so an
    // object can be set up again after closeStream.
    stream_ = z_stream{};
    // Default level, deflate, a 32 KiB window with gzip header and trailer (15 + 16), default
    // memory use and strategy.
    const int result =
        deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    if (result != Z_OK) {
        return deflateErrorWithCode(result);
    }
    streamReady_ = true;
    return std::nullopt;
}

std::optional<WRError> WRDataCompressor::closeStream() {
    if (!streamReady_) {
        return std::nullopt;
    }
    // Cleared before deflateEnd, which releases the state even when it reports an unfinished
    // stream. A later call, such as the destructor's, then does nothing instead of ending the
    // stream twice.
    streamReady_ = false;
    const int result = deflateEnd(&stream_);
    if (result != Z_OK) {
        return deflateErrorWithCode(result);
    }
    return std::nullopt;
}

std::optional<Bytes> WRDataCompressor::compressBytes(const void* bytes, std::size_t length,
                                                     WRError* error, bool shouldFinish) {
    // An empty piece returns before shouldFinish is looked at, so the finish request has to come
    // with the last non-empty piece. compressDataFromFile calls deflatePiece directly because it
    // may need to finish with no bytes left.
    if (length == 0) {
        return std::nullopt;
    }
    return deflatePiece(static_cast<const std::uint8_t*>(bytes), length,
                        shouldFinish ? Z_FINISH : Z_NO_FLUSH, error);
}

std::optional<Bytes> WRDataCompressor::deflatePiece(const std::uint8_t* bytes, std::size_t length,
                                                    int flush, WRError* error) {
    if (!streamReady_) {
        setError(error, deflateErrorWithCode(Z_STREAM_ERROR));
        return std::nullopt;
    }
    // The buffer starts at this size and grows by it when full: 100000 input bytes give steps of
    // 50000, 10 bytes give 4096.
    const std::size_t growth = std::max(length / 2, kMinimumGrowth);
    Bytes output(growth);
    std::size_t produced = 0;
    std::size_t consumed = 0;
    for (;;) {
        const std::size_t slice = std::min(length - consumed, kMaxSlice);
        // zlib only reads through next_in; the cast drops a const its interface lacks.
        stream_.next_in = const_cast<Bytef*>(bytes + consumed);
        stream_.avail_in = static_cast<uInt>(slice);
        // Only the last slice may carry the caller's flush mode; Z_FINISH on an earlier one would
        // end the stream too soon. With a 32-bit uInt, 5000000000 bytes go in as 4294967295 with
        // Z_NO_FLUSH, then 705032705 with the caller's mode.
        const bool lastSlice = consumed + slice == length;
        const int mode = lastSlice ? flush : Z_NO_FLUSH;
        int result = Z_OK;
        // A completely filled output area may mean that zlib has more waiting, so deflate runs
        // again with fresh room. Room left over means the slice has been taken in.
        do {
            if (produced == output.size()) {
                output.resize(output.size() + growth);
            }
            const std::size_t room = std::min(output.size() - produced, kMaxSlice);
            stream_.next_out = output.data() + produced;
            stream_.avail_out = static_cast<uInt>(room);
            result = deflate(&stream_, mode);
            produced += room - stream_.avail_out;
            if (result != Z_OK && result != Z_STREAM_END) {
                setError(error, deflateErrorWithCode(result));
                return std::nullopt;
            }
        } while (result != Z_STREAM_END && stream_.avail_out == 0);
        consumed += slice - stream_.avail_in;
        if (lastSlice || result == Z_STREAM_END) {
            break;
        }
    }
    // Trimmed to what was really written. The result can be empty when zlib kept the input for
    // later; that is success, unlike nullopt.
    output.resize(produced);
    return output;
}

std::optional<Bytes> WRDataCompressor::compressData(std::span<const std::uint8_t> data,
                                                    WRError* error) {
    if (data.empty()) {
        return std::nullopt;
    }
    WRDataCompressor compressor;
    if (std::optional<WRError> failed = compressor.setupStream()) {
        setError(error, std::move(*failed));
        return std::nullopt;
    }
    return compressor.compressBytes(data.data(), data.size(), error, true);
}

bool WRDataCompressor::compressDataFromFile(const std::string& sourcePath,
                                            const std::string& destinationPath, WRError* error) {
    fileio::FileTransfer files("Compression", sourcePath, destinationPath);
    if (!files.begin(error)) {
        return false;
    }
    WRDataCompressor compressor;
    if (std::optional<WRError> failed = compressor.setupStream()) {
        setError(error, std::move(*failed));
        return false;
    }
    if (!files.openSource(error)) {
        return false;
    }

    Bytes chunk(kFileChunkSize);
    bool started = false;
    bool finished = false;
    for (;;) {
        // The loop relies on read filling the chunk unless the source is at its end, since a short
        // count triggers Z_FINISH. 300000 bytes arrive as 262144 and 37856, the second finishing
        // the stream. Exactly 262144 bytes give a full chunk, then a count of 0 that is still
        // passed on to finish; the next 0 ends the loop. An empty source stops at once with
        // nothing written.
        const long long got = files.read(chunk, error);
        if (got < 0) {
            return false;
        }
        if (got == 0 && (finished || !started)) {
            break;
        }
        // A source that ends exactly on a chunk boundary is finished by an empty last piece,
        // so that every non-empty source gives a complete stream.
        const std::size_t length = static_cast<std::size_t>(got);
        finished = length < kFileChunkSize;
        started = true;
        std::optional<Bytes> produced =
            compressor.deflatePiece(chunk.data(), length, finished ? Z_FINISH : Z_NO_FLUSH, error);
        if (!produced || !files.write(*produced, error)) {
            return false;
        }
    }
    if (!files.end(error)) {
        return false;
    }
    // Closed by hand so that an error from deflateEnd reaches the caller; the destructor would
    // drop it.
    if (std::optional<WRError> failed = compressor.closeStream()) {
        setError(error, std::move(*failed));
        return false;
    }
    return true;
}

WRError WRDataCompressor::deflateErrorWithCode(int code) {
    // The number is zlib's own result code, so a stream that was not ready reads as "code -2", the
    // value of Z_STREAM_ERROR.
    return compressionError("Compression of data failed with code " + std::to_string(code));
}

} // namespace webrequests
