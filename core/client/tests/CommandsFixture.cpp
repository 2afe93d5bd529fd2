/*
 * Calls client commands by name and reads back what they write or answer. Call goes through the
 * function table; TakeOutput returns the bytes added since its last call by keeping a mark into
 * the client's pending output, and Respond feeds in a RESPONSE whose code reaches Record and so
 * codes_.
 */
#include "core/client/tests/CommandsFixture.h"

#include "core/api/ApiFunctions.h"
#include "core/api/FunctionNames.h"
#include "core/client/VexilonClient.h"

#include <gtest/gtest.h>

namespace commandstest {

CommandsFixture::CommandsFixture()
    : InboundClientFixture({session::CorePart::ConversationStore, session::CorePart::ProtocolClient,
                            session::CorePart::CommandTable}) {}

std::string CommandsFixture::ServiceName(std::string_view command) {
    return api::ServiceFunctionName(client().MyService(), command);
}

std::size_t CommandsFixture::Call(const std::string& name, void* argument) {
    return api::VX_CallFunction(name.c_str(), argument);
}

std::size_t CommandsFixture::CallService(std::string_view command, void* argument) {
    return Call(ServiceName(command), argument);
}

std::string CommandsFixture::TakeOutput() {
    const std::string& output = client().PendingOutput();
    if (output.size() < outputMark_) {
        // A close discarded the queue.
        outputMark_ = 0;
    }
    std::string taken = output.substr(outputMark_);
    outputMark_ = output.size();
    return taken;
}

std::string CommandsFixture::WithMesgId(std::string expected, const std::string& actual) {
    fwk::VexilonPacket packet;
    (void)packet.Parse(actual, true);
    const std::string id = std::to_string(packet.GetHeaderInt64("Mesg-Id"));
    // The search goes on after the inserted id, so the text just put in is not scanned again.
    for (std::size_t at = expected.find("{id}"); at != std::string::npos;
         at = expected.find("{id}", at + id.size())) {
        expected.replace(at, 4, id);
    }
    return expected;
}

bool CommandsFixture::Respond(std::uint64_t mesgId, std::int64_t code) {
    std::string body(8, '\0');
    // Fills from the end, lowest byte first: the code 8 becomes seven zero bytes and then 08. The
    // unsigned cast keeps the shift plain for negative codes.
    for (int i = 0; i < 8; ++i) {
        body[static_cast<std::size_t>(7 - i)] =
            static_cast<char>((static_cast<std::uint64_t>(code) >> (8 * i)) & 0xFF);
    }
    return Feed(Packet("RESPONSE", {{"Mesg-Id", std::to_string(mesgId)}}, body));
}

// Static so that it can serve as a callback; context must be the fixture.
void CommandsFixture::Record(void* context, long long* code) {
    static_cast<CommandsFixture*>(context)->codes_.push_back(*code);
}

} // namespace commandstest
