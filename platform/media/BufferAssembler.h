#pragma once

#include <cstddef>
#include <vector>

namespace media {

// Gathers bytes that arrive in pieces of any size into whole buffers of one size, in one
// block allocated up front, so that capturing allocates nothing.
class BufferAssembler {
public:
    explicit BufferAssembler(std::size_t bufferSize) : bytes_(bufferSize) {}

    // Where the next bytes go, and how many fit before the buffer is whole.
    [[nodiscard]] char* writePointer() { return bytes_.data() + filled_; }
    [[nodiscard]] std::size_t room() const { return bytes_.size() - filled_; }

    // Counts bytes written at writePointer() (at most room()); true once the buffer is whole.
    bool commit(std::size_t count);

    [[nodiscard]] const char* data() const { return bytes_.data(); }
    [[nodiscard]] std::size_t size() const { return bytes_.size(); }
    [[nodiscard]] std::size_t filled() const { return filled_; }
    // Starts the next buffer.
    void clear() { filled_ = 0; }

private:
    std::vector<char> bytes_;
    std::size_t filled_ = 0;
};

} // namespace media
