#pragma once

#include "core/client/tests/InboundClientFixture.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace commandstest {

// An unconnected protocol client with the command registry started after it, through which
// each test calls commands by name and reads back the bytes they write.
class CommandsFixture : public inboundtest::InboundClientFixture {
protected:
    CommandsFixture();

    // "Service/<own service handle>/<command>".
    [[nodiscard]] static std::string ServiceName(std::string_view command);
    // api::VX_CallFunction by name.
    static std::size_t Call(const std::string& name, void* argument);
    // The account command of that name.
    static std::size_t CallService(std::string_view command, void* argument);

    // The bytes the client wrote since the last call (or since the fixture was made).
    [[nodiscard]] std::string TakeOutput();
    // The expected text with every "{id}" replaced by the "mesg-id" of the packet in actual
    // (0 when it has none), so that the rest is compared byte for byte.
    [[nodiscard]] static std::string WithMesgId(std::string expected, const std::string& actual);

    // A RESPONSE to the request with that id, the code in 8 big-endian bytes.
    bool Respond(std::uint64_t mesgId, std::int64_t code);

    // The codes that Record (a command callback) saw, in order.
    static void Record(void* context, long long* code);
    std::vector<long long> codes_;

private:
    std::size_t outputMark_ = 0;
};

} // namespace commandstest
