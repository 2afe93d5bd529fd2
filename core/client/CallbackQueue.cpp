/*
 * Keeps callbacks under a correlation id until the packet that answers them arrives.
 * ProcessCallbackPacket parses the JSON body, looks up its correlation_id and runs the matching
 * callback once with the parsed object; a packet that fits no callback is dropped, and the result
 * is true either way.
 */
#include "core/client/CallbackQueue.h"

#include "core/libcommon/VexilonObject.h"
#include "support/json/JsonReply.h"
#include "support/logging/VxLog.h"

#include <optional>
#include <utility>

namespace con {

bool CallbackQueue::Add(const std::string& correlationId, const Handle& callback) {
    if (correlationId.empty() || callback.get() == nullptr) {
        return false;
    }
    // emplace leaves an existing entry alone, so a second callback under a used id is refused with
    // false.
    return callbacks_.emplace(correlationId, callback).second;
}

void CallbackQueue::Remove(const std::string& correlationId) {
    if (!correlationId.empty() && !callbacks_.empty()) {
        callbacks_.erase(correlationId);
    }
}

void CallbackQueue::Clear() {
    // Released outside the map: a callback's destructor may reach the queue.
    std::map<std::string, Handle> released = std::move(callbacks_);
    // A moved-from map is valid but its contents are unspecified, hence the explicit clear.
    callbacks_.clear();
}

bool CallbackQueue::ProcessCallbackPacket(const fwk::VexilonObject& packet) {
    if (callbacks_.empty()) {
        return true;
    }
    Json::Value root;
    std::string error;
    const bool parsed = json::Parse(packet.body, root, error);
    if (!parsed || !json::IsObject(root)) {
        VX_LOG(logging::kLogError, "%s",
               !error.empty() ? error.c_str() : "CALLBACK body is not a JSON object");
        return true;
    }
    const Json::Value* const member = json::Member(root, "correlation_id");
    const std::optional<std::string> id =
        member != nullptr ? json::AsString(*member) : std::nullopt;
    if (!id) {
        return true;
    }
    Handle callback;
    if (const auto found = callbacks_.find(*id); found != callbacks_.end()) {
        // Copied before the erase, so that the callback outlives its entry while it runs and may
        // register the same id again.
        callback = found->second;
        callbacks_.erase(found);
    }
    if (callback.get() != nullptr) {
        callback->OnCallback(root);
    }
    return true;
}

} // namespace con
