#pragma once

#include "support/webrequests/CompressionCompressor.h"
#include "support/webrequests/CompressionError.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace webrequests {

class WRBandwidthThrottle;

// What a body stream asks of the request it belongs to.
class WRThrottledRequest {
public:
    virtual ~WRThrottledRequest() = default;
    // Holds the request's transfer back, or lets it go on, as the bandwidth limit demands.
    virtual void performThrottling() = 0;
};

// The stream a request reads the body it uploads from: a file or bytes in memory, read in
// pieces that the process-wide upload limit allows, each piece counted as bandwidth used.
class WRInputStream final {
public:
    enum class Status { NotOpen, Open, AtEnd, Closed, Error };

    // The request is not kept alive by the stream. The throttle is the shared one unless
    // given.
    [[nodiscard]] static std::shared_ptr<WRInputStream>
    inputStreamWithFileAtPath(const std::string& path, std::weak_ptr<WRThrottledRequest> request,
                              WRBandwidthThrottle* throttle = nullptr);
    [[nodiscard]] static std::shared_ptr<WRInputStream>
    inputStreamWithData(std::shared_ptr<const Bytes> data,
                        std::weak_ptr<WRThrottledRequest> request,
                        WRBandwidthThrottle* throttle = nullptr);

    ~WRInputStream();
    WRInputStream(const WRInputStream&) = delete;
    WRInputStream& operator=(const WRInputStream&) = delete;

    void open();
    void close();

    // Up to maxLength bytes; under a bandwidth limit at most what the limit allows now (at
    // least 1 byte). 0 at the end, -1 on a read error.
    long read(std::uint8_t* buffer, std::size_t maxLength);

    // Back to the first byte, for a body that has to be sent again.
    bool rewind();

    [[nodiscard]] Status streamStatus() const { return status_; }
    [[nodiscard]] const std::optional<WRError>& streamError() const { return error_; }

private:
    WRInputStream(std::weak_ptr<WRThrottledRequest> request, WRBandwidthThrottle* throttle);

    // Reads from the wrapped file or bytes.
    long readWrapped(std::uint8_t* buffer, std::size_t length);

    std::weak_ptr<WRThrottledRequest> request_;
    WRBandwidthThrottle* throttle_ = nullptr;
    std::string path_;
    std::FILE* file_ = nullptr;
    std::shared_ptr<const Bytes> data_;
    std::size_t offset_ = 0;
    Status status_ = Status::NotOpen;
    std::optional<WRError> error_;
};

} // namespace webrequests
