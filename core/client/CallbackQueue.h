#pragma once

#include "core/api/counted_ptr.h"

#include <cstddef>
#include <map>
#include <string>

namespace Json {
class Value;
} // namespace Json

namespace fwk {
class VexilonObject;
} // namespace fwk

namespace con {

// The callbacks that wait for the server's "CALLBACK" packets, keyed by the correlation id
// that the awaited packet will carry in its JSON body. Each callback hears one packet at
// most. Main thread only.
class CallbackQueue final {
public:
    class Callback {
    public:
        virtual ~Callback() = default;
        // The packet's whole JSON object.
        virtual void OnCallback(const Json::Value& root) = 0;

    protected:
        Callback() = default;
        Callback(const Callback&) = default;
        Callback& operator=(const Callback&) = default;
    };
    using Handle = counted_ptr<Callback>;

    // False when the id is empty, the handle holds nothing or the id is taken (the first
    // callback stays); otherwise keeps a copy of the handle under the id.
    bool Add(const std::string& correlationId, const Handle& callback);
    void Remove(const std::string& correlationId);
    void Clear();

    // Hands the body's JSON object to the callback of its string member "correlation_id",
    // which leaves the queue first (so it may register again under that id). A body that is
    // not a JSON object is logged as an error; an unknown or missing id is dropped quietly.
    // With no callback waiting the body is not read at all. Always true.
    bool ProcessCallbackPacket(const fwk::VexilonObject& packet);

    [[nodiscard]] std::size_t Size() const { return callbacks_.size(); }
    [[nodiscard]] bool Contains(const std::string& correlationId) const {
        return callbacks_.count(correlationId) != 0;
    }

private:
    std::map<std::string, Handle> callbacks_;
};

} // namespace con
