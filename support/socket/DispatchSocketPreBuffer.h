#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace socketlib {

// Bytes read from the descriptor but not yet handed to a read. Space before the read position
// is reused only once everything has been read, so unread bytes never move.
class DispatchSocketPreBuffer final {
public:
    explicit DispatchSocketPreBuffer(std::size_t capacity);

    [[nodiscard]] std::size_t availableBytes() const noexcept { return write_ - read_; }
    [[nodiscard]] const std::uint8_t* readBuffer() const noexcept {
        return storage_.data() + read_;
    }

    [[nodiscard]] std::size_t availableSpace() const noexcept { return storage_.size() - write_; }
    [[nodiscard]] std::uint8_t* writeBuffer() noexcept { return storage_.data() + write_; }
    [[nodiscard]] std::size_t capacity() const noexcept { return storage_.size(); }

    // Grows the storage by exactly the shortfall when fewer than n bytes of room are left.
    void ensureCapacityForWrite(std::size_t n);

    void didWrite(std::size_t n);
    void didRead(std::size_t n);
    void reset() noexcept;

private:
    std::vector<std::uint8_t> storage_;
    std::size_t read_ = 0;
    std::size_t write_ = 0;
};

} // namespace socketlib
