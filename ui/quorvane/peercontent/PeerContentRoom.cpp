/*
 * The store of withheld messages is made on first request and then reused, so a room reads its
 * marks file once at most.
 */
#include "ui/quorvane/peercontent/PeerContentRoom.h"

#include <utility>

namespace peercontent {

PeerContentRoom::PeerContentRoom(QString withheldPath) : withheldPath_(std::move(withheldPath)) {}

PeerContentRoom::~PeerContentRoom() = default;

WithheldMessages& PeerContentRoom::withheldMessages() {
    if (!withheld_) {
        withheld_ = std::make_unique<WithheldMessages>(withheldPath_);
    }
    return *withheld_;
}

} // namespace peercontent
