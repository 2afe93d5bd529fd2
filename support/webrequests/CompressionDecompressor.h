#pragma once

#include "support/webrequests/CompressionCompressor.h"
#include "support/webrequests/CompressionError.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <zlib.h>

namespace webrequests {

// Inflates zlib- or gzip-wrapped data (the wrapper is detected), given in one or several
// pieces as it arrives, or from a file into a file. One object holds one inflate stream.
// Not for use from several threads at once.
class WRDataDecompressor final {
public:
    // A decompressor whose stream is set up; its stream stays not ready when zlib refused.
    [[nodiscard]] static std::unique_ptr<WRDataDecompressor> decompressor();

    WRDataDecompressor() = default;
    ~WRDataDecompressor();
    WRDataDecompressor(const WRDataDecompressor&) = delete;
    WRDataDecompressor& operator=(const WRDataDecompressor&) = delete;

    std::optional<WRError> setupStream();

    // Ends the stream when it is ready. A stream that was given data but never reached its
    // end reports an error: the data was cut short.
    std::optional<WRError> closeStream();

    [[nodiscard]] bool streamReady() const { return streamReady_; }

    // True once the compressed stream's end has been read.
    [[nodiscard]] bool streamEnded() const { return streamEnded_; }

    // Bounds what the stream may inflate to, over all pieces; past it uncompressBytes fails
    // with outputLimitError. Unbounded at first.
    void setMaximumOutputSize(std::uint64_t bytes) { maximumOutput_ = bytes; }

    // The bytes this piece inflated to. Nothing for an empty piece (no error) and on failure
    // (with the error). Bytes after the end of the compressed stream are ignored.
    [[nodiscard]] std::optional<Bytes> uncompressBytes(const void* bytes, std::size_t length,
                                                       WRError* error);

    // The whole data inflated; nothing for empty data (no error) or on failure, including
    // data that ends before its stream does.
    [[nodiscard]] static std::optional<Bytes>
    uncompressData(std::span<const std::uint8_t> data, WRError* error,
                   std::uint64_t maximumOutput = std::numeric_limits<std::uint64_t>::max());

    // Whether the data inflates to no more than the maximum. Inflated through a small buffer
    // and only counted, so that a body can be checked before anybody asks for it. Data that
    // does not inflate at all passes: other failures are for those who inflate it.
    [[nodiscard]] static bool inflatesWithin(std::span<const std::uint8_t> data,
                                             std::uint64_t maximum);

    // Inflates the source file into the destination file, which is created or emptied first,
    // reading in chunks of kFileChunkSize bytes. A non-empty source that ends before its
    // stream does fails.
    static bool uncompressDataFromFile(const std::string& sourcePath,
                                       const std::string& destinationPath, WRError* error);

    // "Decompression of data failed with code %d" with the zlib result code.
    [[nodiscard]] static WRError inflateErrorWithCode(int code);
    // The compression error (code 11) of data that inflates to more than the maximum.
    [[nodiscard]] static WRError outputLimitError(std::uint64_t maximum);

    static constexpr std::size_t kFileChunkSize = 262144;

private:
    z_stream stream_{};
    bool streamReady_ = false;
    bool streamEnded_ = false;
    bool fed_ = false;
    std::uint64_t maximumOutput_ = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t totalOutput_ = 0;
};

} // namespace webrequests
