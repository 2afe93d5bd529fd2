#pragma once

#include "support/webrequests/WRCurl.h"
#include "support/webrequests/WRHTTPUtilities.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace webrequests {

class WRReadStream;

// One connection as the request class keeps track of it: where it goes, which request uses
// it now, the stream last opened on it and until when it may be reused while idle.
struct WRConnectionRecord {
    int id = 0;
    std::string host;
    int port = 0;
    std::string scheme;
    // The request using the connection now; none while it idles.
    std::optional<std::uint32_t> request;
    std::shared_ptr<WRReadStream> stream;
    std::optional<WRDate> expires;
    // The transport's socket of the last exchange, once known.
    std::optional<WRCurl::SocketId> socket;
    // The last exchange's server allowed no reuse: the next one needs a fresh connection.
    bool freshConnectionNeeded = false;
};

// The class-wide pool of persistent connections and its counters, guarded by the connections
// lock (recursive), which callers hold around every use of the records.
class WRConnectionPool final {
public:
    [[nodiscard]] static WRConnectionPool& shared();

    [[nodiscard]] std::recursive_mutex& lock() { return mutex_; }

    // Under the lock:
    [[nodiscard]] std::vector<std::shared_ptr<WRConnectionRecord>>& records() { return records_; }
    // A new record with the next number, appended to the pool.
    std::shared_ptr<WRConnectionRecord> addRecord(const std::string& host, int port,
                                                  const std::string& scheme);
    void removeRecord(const std::shared_ptr<WRConnectionRecord>& record);
    [[nodiscard]] std::uint32_t nextRequestId() { return ++requestCounter_; }

    // Drops every idle record whose time is up, shutting its connection.
    void expirePersistentConnections(WRDate now);

    // The count of scheduled read streams.
    void streamScheduled();
    void streamUnscheduled();
    [[nodiscard]] bool isNetworkInUse();

    // Back to the state of a new process (tests).
    void reset();

private:
    std::recursive_mutex mutex_;
    std::vector<std::shared_ptr<WRConnectionRecord>> records_;
    int connectionCounter_ = 0;
    std::uint32_t requestCounter_ = 0;
    int scheduledStreams_ = 0;
};

} // namespace webrequests
