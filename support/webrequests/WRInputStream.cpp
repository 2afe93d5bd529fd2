/*
 * Feeds an upload body from a file or from shared bytes while keeping to a bandwidth limit. A read
 * opens the stream if needed, takes its allowance from the throttle under a process-wide lock,
 * lets the owning request react, then fetches the bytes and reports their count back to the
 * throttle. The status decides whether a read may go on, and rewinding resets it so that the body
 * can be sent again.
 */
#include "support/webrequests/WRInputStream.h"

#include "support/webrequests/WRBandwidthThrottle.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace webrequests {
namespace {

// One throttling step at a time for all body streams of the process.
std::mutex throttlingLock;

} // namespace

// The throttle is held as a plain pointer and not owned, so one passed in must outlive the stream.
WRInputStream::WRInputStream(std::weak_ptr<WRThrottledRequest> request,
                             WRBandwidthThrottle* throttle)
    : request_(std::move(request)),
      throttle_(throttle != nullptr ? throttle : &WRBandwidthThrottle::shared()) {}

WRInputStream::~WRInputStream() {
    close();
}

std::shared_ptr<WRInputStream>
WRInputStream::inputStreamWithFileAtPath(const std::string& path,
                                         std::weak_ptr<WRThrottledRequest> request,
                                         WRBandwidthThrottle* throttle) {
    std::shared_ptr<WRInputStream> stream(new WRInputStream(std::move(request), throttle));
    stream->path_ = path;
    return stream;
}

std::shared_ptr<WRInputStream>
WRInputStream::inputStreamWithData(std::shared_ptr<const Bytes> data,
                                   std::weak_ptr<WRThrottledRequest> request,
                                   WRBandwidthThrottle* throttle) {
    std::shared_ptr<WRInputStream> stream(new WRInputStream(std::move(request), throttle));
    // Null data becomes an empty body, because readWrapped dereferences data_ without a check.
    stream->data_ = data ? std::move(data) : std::make_shared<const Bytes>();
    return stream;
}

void WRInputStream::open() {
    if (status_ != Status::NotOpen) {
        return;
    }
    if (!path_.empty()) {
        file_ = std::fopen(path_.c_str(), "rb");
        if (file_ == nullptr) {
            error_ = posixError(errno);
            status_ = Status::Error;
            return;
        }
    }
    status_ = Status::Open;
}

// A stream never opened stays NotOpen and can still be opened. A failed one becomes Closed but
// keeps its error_.
void WRInputStream::close() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (status_ != Status::NotOpen) {
        status_ = Status::Closed;
    }
}

bool WRInputStream::rewind() {
    close();
    // open() acts only on NotOpen, so without this reset the stream would stay Closed.
    status_ = Status::NotOpen;
    error_.reset();
    offset_ = 0;
    open();
    return status_ == Status::Open;
}

// The end shows only on a read that gets nothing: 10 bytes read by 4 give 4, 4, 2, then 0 with
// AtEnd. If a file error follows some bytes, those bytes are still returned.
long WRInputStream::readWrapped(std::uint8_t* buffer, std::size_t length) {
    if (file_ != nullptr) {
        const std::size_t got = std::fread(buffer, 1, length, file_);
        if (got == 0 && std::ferror(file_) != 0) {
            error_ = posixError(errno);
            status_ = Status::Error;
            return -1;
        }
        if (got == 0) {
            status_ = Status::AtEnd;
        }
        return static_cast<long>(got);
    }
    const std::size_t left = data_->size() - offset_;
    const std::size_t got = std::min(left, length);
    std::copy_n(data_->data() + offset_, got, buffer);
    offset_ += got;
    if (got == 0) {
        status_ = Status::AtEnd;
    }
    return static_cast<long>(got);
}

long WRInputStream::read(std::uint8_t* buffer, std::size_t maxLength) {
    open();
    if (status_ == Status::Error) {
        return -1;
    }
    if (status_ == Status::Closed) {
        return 0;
    }
    {
        const std::lock_guard lock(throttlingLock);
        if (throttle_->isBandwidthThrottled()) {
            const unsigned long allowed = throttle_->maxUploadReadLength();
            // With 4096 asked, an allowance of 500 gives 500 and one of 8000 leaves 4096. An
            // allowance of 0 becomes 1, since returning 0 would look like the end of the body.
            if (allowed <= maxLength) {
                maxLength = std::max(allowed, 1UL);
            }
            // Runs with throttlingLock held, so performThrottling must not read from a body stream
            // on this thread. If the request is gone, reading simply continues.
            if (std::shared_ptr<WRThrottledRequest> request = request_.lock()) {
                request->performThrottling();
            }
        }
    }
    const long got = readWrapped(buffer, maxLength);
    // Keeps -1 from being converted to a huge unsigned count.
    if (got > 0) {
        throttle_->incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(got));
    }
    return got;
}

} // namespace webrequests
