/*
 * Inflates zlib or gzip data with zlib, in pieces, as one block or from file to file, and can
 * measure the inflated size without keeping the output. An object is set up, fed through
 * uncompressBytes and then closed. Between pieces it remembers whether it was fed, whether the
 * stream's end was seen and how much came out, which lets closeStream detect truncated input and
 * lets the output bound span all pieces. The block and file functions drive a decompressor of
 * their own, while inflatesWithin works on a bare z_stream.
 */
#include "support/webrequests/CompressionDecompressor.h"

#include "support/webrequests/CompressionFileIo.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

namespace webrequests {

namespace {

// Output starts at one and a half times the input and grows by half the input, but never by
// less than this, so that a few bytes of input that inflate to many still make progress.
constexpr std::size_t kMinimumGrowth = 4096;

constexpr std::size_t kMaxSlice = std::numeric_limits<uInt>::max();

} // namespace

std::unique_ptr<WRDataDecompressor> WRDataDecompressor::decompressor() {
    auto made = std::make_unique<WRDataDecompressor>();
    (void)made->setupStream();
    return made;
}

WRDataDecompressor::~WRDataDecompressor() {
    (void)closeStream();
}

std::optional<WRError> WRDataDecompressor::setupStream() {
    if (streamReady_) {
        return std::nullopt;
    }
    stream_ = z_stream{};
    // A 32 KiB window; + 32 detects a zlib or a gzip header.
    const int result = inflateInit2(&stream_, 15 + 32);
    if (result != Z_OK) {
        return inflateErrorWithCode(result);
    }
    streamReady_ = true;
    // The per-stream state starts afresh, but maximumOutput_ is left alone: a bound set earlier
    // also holds for a stream opened after closeStream.
    streamEnded_ = false;
    fed_ = false;
    totalOutput_ = 0;
    return std::nullopt;
}

std::optional<WRError> WRDataDecompressor::closeStream() {
    if (!streamReady_) {
        return std::nullopt;
    }
    streamReady_ = false;
    const int result = inflateEnd(&stream_);
    if (result != Z_OK) {
        return inflateErrorWithCode(result);
    }
    // inflateEnd does not complain about a stream that stopped early, so that is checked here. A
    // stream that was never fed closes without error.
    if (fed_ && !streamEnded_) {
        return inflateErrorWithCode(Z_BUF_ERROR);
    }
    return std::nullopt;
}

std::optional<Bytes> WRDataDecompressor::uncompressBytes(const void* bytes, std::size_t length,
                                                         WRError* error) {
    if (length == 0) {
        return std::nullopt;
    }
    if (!streamReady_) {
        setError(error, inflateErrorWithCode(Z_STREAM_ERROR));
        return std::nullopt;
    }
    fed_ = true;
    const auto* input = static_cast<const std::uint8_t*>(bytes);
    // The output never grows past one byte more than the bound allows: that byte tells.
    const std::uint64_t allowed = maximumOutput_ - std::min(totalOutput_, maximumOutput_);
    // With a bound of 1000 and 400 bytes already out, allowed is 600 and the ceiling 601. If the
    // bound was lowered below what is already out, the min above keeps allowed at 0 rather than
    // letting the subtraction wrap. The largest size_t is kept as it is, because adding one would
    // wrap to zero.
    const std::size_t ceiling = allowed >= std::numeric_limits<std::size_t>::max()
                                    ? std::numeric_limits<std::size_t>::max()
                                    : static_cast<std::size_t>(allowed) + 1;
    const std::size_t growth = std::max(length / 2, kMinimumGrowth);
    // An input of 10000 bytes starts with 15000 bytes of output and grows by 5000. Past half the
    // size_t range the one and a half times could overflow, so the plain length is used.
    const std::size_t initial =
        length > std::numeric_limits<std::size_t>::max() / 2 ? length : length + length / 2;
    Bytes output(std::min(std::max(initial, kMinimumGrowth), ceiling));
    std::size_t produced = 0;
    std::size_t consumed = 0;
    // Once the end has been seen, later pieces skip the loop and give an empty vector, not an
    // error.
    while (!streamEnded_) {
        const std::size_t slice = std::min(length - consumed, kMaxSlice);
        stream_.next_in = const_cast<Bytef*>(input + consumed);
        stream_.avail_in = static_cast<uInt>(slice);
        // Under a bound the growth here cannot be zero: a buffer filled up to the ceiling holds
        // one byte more than allowed, and the check after inflate has already returned.
        if (produced == output.size()) {
            output.resize(output.size() + std::min(growth, ceiling - output.size()));
        }
        const std::size_t room = std::min(output.size() - produced, kMaxSlice);
        stream_.next_out = output.data() + produced;
        stream_.avail_out = static_cast<uInt>(room);
        const int result = inflate(&stream_, Z_NO_FLUSH);
        produced += room - stream_.avail_out;
        consumed += slice - stream_.avail_in;
        // Tested before the result code, so a stream that ends with one byte too many still fails.
        // The bytes of the failed piece are dropped.
        if (produced > allowed) {
            setError(error, outputLimitError(maximumOutput_));
            return std::nullopt;
        }
        if (result == Z_STREAM_END) {
            streamEnded_ = true;
            break;
        }
        // No progress possible: every byte is in and everything pending is out.
        if (result == Z_BUF_ERROR && consumed == length) {
            // Reached when the previous call took the last input and its output filled the buffer
            // exactly: the extra call finds nothing to do, which is no failure.
            break;
        }
        // Z_NEED_DICT ends up here too, so data that needs a preset dictionary is refused.
        if (result != Z_OK) {
            setError(error, inflateErrorWithCode(result));
            return std::nullopt;
        }
        // Output that fills the buffer exactly may leave more waiting inside zlib, so the
        // loop ends only when all input is in and the last call left room to spare.
        if (consumed == length && stream_.avail_out != 0) {
            break;
        }
    }
    output.resize(produced);
    // Carried over to the next piece, whose allowance shrinks by this much.
    totalOutput_ += produced;
    return output;
}

std::optional<Bytes> WRDataDecompressor::uncompressData(std::span<const std::uint8_t> data,
                                                        WRError* error,
                                                        std::uint64_t maximumOutput) {
    if (data.empty()) {
        return std::nullopt;
    }
    WRDataDecompressor decompressor;
    if (std::optional<WRError> failed = decompressor.setupStream()) {
        setError(error, std::move(*failed));
        return std::nullopt;
    }
    decompressor.setMaximumOutputSize(maximumOutput);
    std::optional<Bytes> result = decompressor.uncompressBytes(data.data(), data.size(), error);
    if (!result) {
        return std::nullopt;
    }
    // uncompressBytes gives back whatever a truncated input yields without an error. Only this
    // close turns the missing end into a failure, and the partial result is then discarded.
    if (std::optional<WRError> failed = decompressor.closeStream()) {
        setError(error, std::move(*failed));
        return std::nullopt;
    }
    return result;
}

bool WRDataDecompressor::uncompressDataFromFile(const std::string& sourcePath,
                                                const std::string& destinationPath,
                                                WRError* error) {
    fileio::FileTransfer files("Decompression", sourcePath, destinationPath);
    if (!files.begin(error)) {
        return false;
    }
    WRDataDecompressor decompressor;
    if (std::optional<WRError> failed = decompressor.setupStream()) {
        setError(error, std::move(*failed));
        return false;
    }
    if (!files.openSource(error)) {
        return false;
    }

    Bytes chunk(kFileChunkSize);
    // No output bound is set on this path. Chunks after the end of the stream are still read, but
    // inflate to nothing. An empty source leaves the decompressor unfed, so the close below
    // succeeds.
    for (;;) {
        const long long got = files.read(chunk, error);
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        std::optional<Bytes> produced =
            decompressor.uncompressBytes(chunk.data(), static_cast<std::size_t>(got), error);
        if (!produced || !files.write(*produced, error)) {
            return false;
        }
    }
    if (!files.end(error)) {
        return false;
    }
    // A truncated source is noticed only here, after everything it inflated to has been passed to
    // files.write.
    if (std::optional<WRError> failed = decompressor.closeStream()) {
        setError(error, std::move(*failed));
        return false;
    }
    return true;
}

// Inflates into one 64 KiB buffer that is overwritten each round, so memory stays constant however
// far the data expands. Counting stops once the total passes the maximum: with 100000, rounds that
// fill the buffer give 65536 and then 131072, and the answer is false. Data that breaks off or
// turns out corrupt is judged by what came out up to that point.
bool WRDataDecompressor::inflatesWithin(std::span<const std::uint8_t> data, std::uint64_t maximum) {
    z_stream stream{};
    // Empty data is tested first, so no stream is opened for it; both cases return with nothing to
    // release.
    if (data.empty() || inflateInit2(&stream, 15 + 32) != Z_OK) {
        return true;
    }
    std::array<std::uint8_t, 65536> scratch{};
    std::uint64_t total = 0;
    std::size_t consumed = 0;
    int result = Z_OK;
    while (result == Z_OK && total <= maximum) {
        const std::size_t slice = std::min(data.size() - consumed, kMaxSlice);
        stream.next_in = const_cast<Bytef*>(data.data() + consumed);
        stream.avail_in = static_cast<uInt>(slice);
        stream.next_out = scratch.data();
        stream.avail_out = static_cast<uInt>(scratch.size());
        result = inflate(&stream, Z_NO_FLUSH);
        consumed += slice - stream.avail_in;
        total += scratch.size() - stream.avail_out;
        // Everything in and nothing more to come out: the data ends before its stream does.
        if (result == Z_BUF_ERROR || (consumed == data.size() && stream.avail_out != 0)) {
            break;
        }
    }
    // A bare z_stream has no destructor to release it, so the loop above leaves only by break or
    // by its condition and always gets here.
    inflateEnd(&stream);
    return total <= maximum;
}

WRError WRDataDecompressor::outputLimitError(std::uint64_t maximum) {
    return compressionError("Decompression of data failed: it inflates to more than " +
                            std::to_string(maximum) + " bytes");
}

WRError WRDataDecompressor::inflateErrorWithCode(int code) {
    // The code is zlib's number: a stream cut short reads as "code -5", the value of Z_BUF_ERROR,
    // which closeStream passes in.
    return compressionError("Decompression of data failed with code " + std::to_string(code));
}

} // namespace webrequests
