/*
 * Manages a message's counted references to its sender and target, and finds where the image ends
 * in a payload that joins a JPEG and HTML. The change signal exists only after the first
 * changed(), and notifyChanged() does nothing until then.
 */
#include "core/api/Message.h"

#include "core/api/ApiServices.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/Contactable.h"

namespace Q {

Message::~Message() {
    setSender(nullptr);
    setTarget(nullptr);
}

void Message::setSender(Contactable* sender) {
    // Retained before the old one is released, so setting the same sender again cannot free it.
    if (sender != nullptr) {
        sender->retain();
    }
    Contactable* const old = sender_;
    sender_ = sender;
    if (old != nullptr) {
        old->release();
    }
}

void Message::setTarget(Contactable* target) {
    if (target != nullptr) {
        target->retain();
    }
    Contactable* const old = target_;
    target_ = target;
    if (old != nullptr) {
        old->release();
    }
}

bool Message::targetIsGroup() const {
    return target_ != nullptr && target_->isGroup();
}

bool Message::isFromMe() const {
    if (sender_ == nullptr) {
        return true;
    }
    ServiceHandle* const mine = api::VX_GetMyService();
    const Contact* const me = api::call<api::commands::GetMyHandle>(mine);
    api::VX_ReleaseService(mine);
    return me != nullptr && static_cast<const Contactable*>(me) == sender_;
}

std::size_t Message::imageLength() const {
    if (!isComplete || type != "image/jpeghtml") {
        return payload.size();
    }
    return JpegImageLength(payload);
}

fwk::Signal<void*>& Message::changed() {
    if (!changed_) {
        changed_ = std::make_unique<fwk::Signal<void*>>();
    }
    return *changed_;
}

void Message::notifyChanged() {
    // Nobody has asked for the signal, so nobody is subscribed.
    if (!changed_) {
        return;
    }
    // A subscriber may drop the last other reference; this one keeps the message and its signal
    // alive until Emit returns.
    const Retained alive(this);
    void* const self = this;
    changed_->Emit(self);
}

std::size_t JpegImageLength(const std::string& data) {
    const std::size_t length = data.size();
    const auto byteAt = [&data](std::size_t i) { return static_cast<unsigned char>(data[i]); };
    std::size_t i = 0;
    while (i + 1 < length) {
        const unsigned marker = byteAt(i + 1);
        // Stuffed zeros, restart markers and the start of image carry no length, so the scan
        // passes them byte by byte.
        const bool isMarker = byteAt(i) == 0xFF && marker >= 0x02 && marker <= 0xFE &&
                              !(marker >= 0xD0 && marker <= 0xD8);
        if (!isMarker) {
            ++i;
            continue;
        }
        if (marker == 0xD9) {
            return i + 2;
        }
        if (i + 3 >= length) {
            break;
        }
        // The segment length counts its own two bytes and follows the marker; a length
        // of 0 or 1 still moves past the marker.
        const std::size_t segment = (std::size_t{byteAt(i + 2)} << 8) | byteAt(i + 3);
        // Skipping the segment whole keeps an end marker inside it, as in an embedded thumbnail,
        // from ending the scan. With FF E0 00 10 at offset 2, segment is 16 and the scan goes on
        // at 20.
        i += 2 + segment;
    }
    // Also reached when a segment length points past the end.
    return length;
}

} // namespace Q
