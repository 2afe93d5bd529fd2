#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fwk {

// Received bytes not yet consumed. Consuming moves an offset over the front instead of
// erasing it, so reading many short lines from a large receive costs no copying; the
// consumed front is dropped once it outweighs what is left.
class ReceiveBuffer final {
public:
    void Append(std::string_view bytes);
    void Clear();

    [[nodiscard]] std::size_t size() const { return data_.size() - offset_; }
    [[nodiscard]] bool empty() const { return size() == 0; }
    // The unconsumed bytes; valid until the next change.
    [[nodiscard]] std::string_view View() const { return std::string_view(data_).substr(offset_); }
    // Position of the first line feed in View(), or npos.
    [[nodiscard]] std::size_t FindLineFeed() const;

    // Drops n bytes (at most size()) from the front.
    void Consume(std::size_t n);

private:
    std::string data_;
    std::size_t offset_ = 0;
};

} // namespace fwk
