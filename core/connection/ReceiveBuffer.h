#pragma once

#include "core/connection/ReceiveBufferScan.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace fwk {

// Received bytes not yet consumed. Consuming moves an offset over the front instead of
// erasing it, so reading many short lines from a large receive costs no copying; the
// consumed front is dropped once it outweighs what is left.
//
// A reader that consumes what it can of every receive before it returns may let the buffer
// borrow the received bytes instead of copying them (SetBorrowing): an append to an empty
// buffer then only keeps a view of the caller's bytes, and the reader must call Keep before
// the caller's bytes go away (at the end of the receive event), which copies what is left. A
// line that an earlier receive began is completed by copying the new bytes up to its line
// feed; the bytes after it stay borrowed. While bytes are borrowed, View() may therefore show
// only the front part of them: the kept line, then, once it is consumed, the borrowed rest.
class ReceiveBuffer final {
public:
    using Line = LineMarks;

    void Append(std::string_view bytes);
    void Clear();

    // Off by default; see the class comment.
    void SetBorrowing(bool borrowing) { borrowing_ = borrowing; }
    // Copies borrowed bytes into the buffer's own storage.
    void Keep();

    [[nodiscard]] std::size_t size() const { return data_.size() - offset_ + borrowed_.size(); }
    [[nodiscard]] bool empty() const { return size() == 0; }
    // The unconsumed bytes (see the class comment while borrowing); valid until the next
    // change.
    [[nodiscard]] std::string_view View() const {
        return offset_ < data_.size() ? std::string_view(data_).substr(offset_) : borrowed_;
    }
    // Position of the first line feed in View(), or npos.
    [[nodiscard]] std::size_t FindLineFeed() const;
    // The first line of View() and its marks, found in one pass over its bytes.
    [[nodiscard]] Line ScanLine() const {
        const std::string_view text = View();
        return ScanFirstLine(text.data(), text.size());
    }

    // Drops n bytes (at most size()) from the front.
    void Consume(std::size_t n) {
        if (offset_ == data_.size()) {
            borrowed_.remove_prefix(n < borrowed_.size() ? n : borrowed_.size());
        } else if (n < data_.size() - offset_) {
            offset_ += n;
        } else {
            ConsumeAll(n);
        }
    }

private:
    void ConsumeAll(std::size_t n);

    std::string data_;
    std::size_t offset_ = 0;
    // Received bytes not copied yet; they follow the unconsumed bytes of data_.
    std::string_view borrowed_;
    bool borrowing_ = false;
};

} // namespace fwk
