#pragma once

#include "core/api/Object.h"
#include "core/libcommon/Signal.h"
#include "core/libcommon/Time.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Q {

class Contactable;

// A chat message: its sender and target, its MIME type and payload, and the progress of
// its sending or receiving.
class Message final : public Object {
public:
    // Local time is now; server time 0; every flag false.
    Message() = default;
    // Made with the given local time: no reading of the clock for a time that is set anyway.
    explicit Message(fwk::Time local) : localTime(local) {}
    // Releases the sender and the target.
    ~Message() override;

    [[nodiscard]] const char* className() const override { return "Q::Message"; }

    // The message holds one reference of each; setting retains the new and releases the old.
    [[nodiscard]] Contactable* sender() const { return sender_; }
    void setSender(Contactable* sender);
    [[nodiscard]] Contactable* target() const { return target_; }
    void setTarget(Contactable* target);

    [[nodiscard]] bool targetIsGroup() const;

    // True without a sender; else whether the sender is the user's own contact, as the
    // user's service answers "Service/<handle>/GetMyHandle".
    [[nodiscard]] bool isFromMe() const;

    // For a complete "image/jpeghtml" message (a JPEG image followed by HTML), the length
    // of the JPEG part: up to and with its end-of-image marker. The whole payload length
    // otherwise, also when no end-of-image marker is found.
    [[nodiscard]] std::size_t imageLength() const;

    // Emitted with the message on every change. Made when first asked for: most messages (a
    // page of history read back, say) are never watched, and making a signal reads the clock.
    [[nodiscard]] fwk::Signal<void*>& changed();
    void notifyChanged();

    // The Mesg-Id of the message's first packet.
    long long correlationId = 0;
    std::string type;
    std::string advertUid;
    std::string advertUrl;
    std::string caption;
    bool isComplete = false;
    std::string payload;
    int deliveryType = 0;
    bool isFailed = false;
    // Incoming: the expected total size; outgoing: the bytes acknowledged.
    std::uint64_t size = 0;
    bool isRead = false;
    fwk::Time serverTime{0};
    fwk::Time localTime;

private:
    Contactable* sender_ = nullptr;
    Contactable* target_ = nullptr;
    std::unique_ptr<fwk::Signal<void*>> changed_;
};

// The length of the JPEG image at the start of data: the offset after its end-of-image
// marker, or the whole length when there is none. Segments are skipped by their lengths,
// never past the end and always forward, so malformed data cannot stall the scan.
[[nodiscard]] std::size_t JpegImageLength(const std::string& data);

} // namespace Q
