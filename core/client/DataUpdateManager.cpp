/*
 * Parses an UPDATE packet's JSON body and hands its string entries on in array order. A body that
 * fails the checks ends the work early, yet the caller gets the same answer as for a good one.
 */
#include "core/client/DataUpdateManager.h"

#include "core/libcommon/VexilonObject.h"
#include "support/json/JsonReply.h"
#include "support/logging/VxLog.h"

#include <optional>
#include <utility>

namespace Q {

bool DataUpdateManager::HandlePacket(fwk::VexilonPacket& packet) {
    Json::Value root;
    std::string error;
    if (!json::Parse(packet.body, root, error)) {
        return true;
    }
    const Json::Value* const updates = json::GetArray(root, "updates");
    if (updates == nullptr) {
        VX_LOG(logging::kLogWarning, "UPDATE packet does not have updates!");
        return true;
    }
    for (Json::ArrayIndex i = 0; i < updates->size(); ++i) {
        const Json::Value* const element = json::Element(*updates, i);
        // A null element and a value that is not text both become an empty optional, so one bad
        // entry costs a warning and the loop goes on.
        const std::optional<std::string> entry =
            element != nullptr ? json::AsString(*element) : std::nullopt;
        if (entry) {
            ProcessDataUpdateEntry(*entry);
        } else {
            VX_LOG(logging::kLogWarning, "UPDATE entry is not a string");
        }
    }
    return true;
}

void DataUpdateManager::ProcessDataUpdateEntry(const std::string& entry) {
    VX_LOG(logging::kLogVerbose, "%s", entry.c_str());
}

} // namespace Q
