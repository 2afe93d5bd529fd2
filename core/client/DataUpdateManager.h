#pragma once

#include "core/libcommon/Singleton.h"

#include <string>

namespace fwk {
class VexilonPacket;
} // namespace fwk

namespace Q {

// Receives the server's "UPDATE" packets, which name data the client should refresh, checks
// their form and hands each named update to ProcessDataUpdateEntry. Made by the first
// "UPDATE"; main thread only.
class DataUpdateManager final : public fwk::Singleton<DataUpdateManager> {
public:
    // Made by its owner (the client session, or a test), which installs it.
    DataUpdateManager() = default;
    // The body is a JSON object whose "updates" member is an array of strings. A body that
    // is not JSON is dropped quietly; a missing or non-array "updates" and each non-string
    // entry are logged as warnings. Always true.
    bool HandlePacket(fwk::VexilonPacket& packet);
    // One named update: recorded in the log.
    void ProcessDataUpdateEntry(const std::string& entry);

private:
};

} // namespace Q
