#pragma once

#include "support/webrequests/CompressionError.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <zlib.h>

namespace webrequests {

using Bytes = std::vector<std::uint8_t>;

// Produces gzip data from bytes given in one or several pieces, or from a file into a file.
// One object holds one deflate stream. Not for use from several threads at once.
class WRDataCompressor final {
public:
    // A compressor whose stream is set up; its stream stays not ready when zlib refused.
    [[nodiscard]] static std::unique_ptr<WRDataCompressor> compressor();

    WRDataCompressor() = default;
    ~WRDataCompressor();
    WRDataCompressor(const WRDataCompressor&) = delete;
    WRDataCompressor& operator=(const WRDataCompressor&) = delete;

    // Sets the stream up unless it is ready; the error when zlib refused.
    std::optional<WRError> setupStream();

    // Ends the stream when it is ready; the error zlib reports (an unfinished stream is one).
    std::optional<WRError> closeStream();

    [[nodiscard]] bool streamReady() const { return streamReady_; }

    // The gzip bytes this piece produced; with shouldFinish the stream is completed. Nothing
    // for an empty piece (no error) and on failure (with the error).
    [[nodiscard]] std::optional<Bytes> compressBytes(const void* bytes, std::size_t length,
                                                     WRError* error, bool shouldFinish);

    // The whole data as one gzip stream; nothing for empty data (no error) or on failure.
    [[nodiscard]] static std::optional<Bytes> compressData(std::span<const std::uint8_t> data,
                                                           WRError* error);

    // Compresses the source file into the destination file, which is created or emptied
    // first, reading the source in chunks of kFileChunkSize bytes. A non-empty source always
    // gives a complete gzip stream; an empty one gives an empty destination.
    static bool compressDataFromFile(const std::string& sourcePath,
                                     const std::string& destinationPath, WRError* error);

    // "Compression of data failed with code %d" with the zlib result code.
    [[nodiscard]] static WRError deflateErrorWithCode(int code);

    static constexpr std::size_t kFileChunkSize = 262144;

private:
    std::optional<Bytes> deflatePiece(const std::uint8_t* bytes, std::size_t length, int flush,
                                      WRError* error);

    z_stream stream_{};
    bool streamReady_ = false;
};

} // namespace webrequests
