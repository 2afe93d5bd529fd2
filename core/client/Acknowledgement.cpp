#include "core/client/Acknowledgement.h"

#include "core/api/HistoryPort.h"
#include "core/client/IncomingMessageSet.h"
#include "core/libcommon/VexilonObject.h"
#include "support/logging/VxLog.h"

#include <algorithm>

Acknowledgement::Acknowledgement(HistoryPort& history, const IncomingMessageSet& parts,
                                 std::uint32_t& received)
    : history_(history), parts_(parts), received_(received) {}

std::uint32_t Acknowledgement::Stamp(fwk::VexilonPacket& packet) {
    checkedAt_ = received_;
    const std::uint32_t previous = std::min(sent_, received_);
    std::uint32_t sequence = previous;
    if (history_.MakeLasting()) {
        sequence = std::max(previous, std::min(received_, parts_.EarliestFirstPacket()));
    } else {
        VX_LOG(logging::kLogWarning,
               "Received messages are not yet where they last; acknowledging %u of %u packets",
               previous, received_);
    }
    if (observer_) {
        observer_(sequence);
    }
    packet.SetHeaderInt64("PS", sequence);
    sent_ = sequence;
    return sequence;
}

std::uint32_t Acknowledgement::StampResume(fwk::VexilonPacket& packet) {
    const std::uint32_t sequence = Stamp(packet);
    received_ = sequence;
    checkedAt_ = sequence;
    return sequence;
}

bool Acknowledgement::Overdue(std::uint32_t threshold) const {
    return std::int64_t{received_} - std::int64_t{checkedAt_} > std::int64_t{threshold};
}
