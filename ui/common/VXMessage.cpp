/*
 * Ties a message reference to an object's lifetime: constructing and copying retain, destruction
 * releases. No move operations are declared, so a move copies and retains too.
 */
#include "ui/common/VXMessage.h"

#include "core/api/ApiMessages.h"

namespace ui {

VXMessage::VXMessage(Q::Message* message) : message_(api::VX_RetainMessage(message)) {}

VXMessage::~VXMessage() {
    api::VX_ReleaseMessage(message_);
}

VXMessage::VXMessage(const VXMessage& other) : message_(api::VX_RetainMessage(other.message_)) {}

VXMessage& VXMessage::operator=(const VXMessage& other) {
    if (this != &other) {
        Q::Message* previous = message_;
        // The new message is retained before the old one is released, in case both objects hold
        // the same message and this was its last reference.
        message_ = api::VX_RetainMessage(other.message_);
        api::VX_ReleaseMessage(previous);
    }
    return *this;
}

} // namespace ui
