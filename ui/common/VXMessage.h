#pragma once

namespace Q {
class Message;
} // namespace Q

namespace ui {

// A message handle as an object: holds one reference while it lives.
class VXMessage final {
public:
    explicit VXMessage(Q::Message* message);
    ~VXMessage();
    VXMessage(const VXMessage& other);
    VXMessage& operator=(const VXMessage& other);

    [[nodiscard]] Q::Message* hMessage() const { return message_; }

private:
    Q::Message* message_ = nullptr;
};

} // namespace ui
