/*
 * Keeps the process's persistent HTTP connections as shared records and counts the read streams
 * now scheduled. A record joins the pool through addRecord, idles once its request is cleared, and
 * leaves through removeRecord, expiry or reset. The recursive mutex lets a caller that already
 * holds lock() call these methods too.
 */
#include "support/webrequests/WRConnectionPool.h"

#include "support/webrequests/WRReadStream.h"

#include <algorithm>

namespace webrequests {

WRConnectionPool& WRConnectionPool::shared() {
    static WRConnectionPool pool;
    return pool;
}

std::shared_ptr<WRConnectionRecord> WRConnectionPool::addRecord(const std::string& host, int port,
                                                                const std::string& scheme) {
    const std::lock_guard guard(mutex_);
    auto record = std::make_shared<WRConnectionRecord>();
    // Incremented before use, so the first record gets 1 and the default id 0 stays free.
    record->id = ++connectionCounter_;
    record->host = host;
    record->port = port;
    record->scheme = scheme;
    records_.push_back(record);
    return record;
}

void WRConnectionPool::removeRecord(const std::shared_ptr<WRConnectionRecord>& record) {
    const std::lock_guard guard(mutex_);
    records_.erase(std::remove(records_.begin(), records_.end(), record), records_.end());
}

void WRConnectionPool::expirePersistentConnections(WRDate now) {
    const std::lock_guard guard(mutex_);
    // A record with a request in progress is kept whatever its time, and so is one without an
    // expiry.
    auto expired = [now](const std::shared_ptr<WRConnectionRecord>& record) {
        return !record->request && record->expires && *record->expires <= now;
    };
    // Sockets are shut before the erase, because the record holds the socket id.
    for (const auto& record : records_) {
        if (expired(record) && record->socket) {
            WRCurl::shutdown(*record->socket);
        }
    }
    records_.erase(std::remove_if(records_.begin(), records_.end(), expired), records_.end());
}

void WRConnectionPool::streamScheduled() {
    const std::lock_guard guard(mutex_);
    ++scheduledStreams_;
}

void WRConnectionPool::streamUnscheduled() {
    const std::lock_guard guard(mutex_);
    // An unmatched call leaves the count at zero instead of going negative.
    if (scheduledStreams_ > 0) {
        --scheduledStreams_;
    }
}

bool WRConnectionPool::isNetworkInUse() {
    const std::lock_guard guard(mutex_);
    return scheduledStreams_ > 0;
}

void WRConnectionPool::reset() {
    const std::lock_guard guard(mutex_);
    for (const auto& record : records_) {
        if (record->socket) {
            WRCurl::shutdown(*record->socket);
        }
    }
    records_.clear();
    connectionCounter_ = 0;
    requestCounter_ = 0;
}

} // namespace webrequests
