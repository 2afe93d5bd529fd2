#pragma once

#include <streambuf>
#include <string>
#include <vector>

namespace fwk {

// Collects characters in a byte vector that starts at 1024 bytes and doubles whenever it
// is full; a flush hands the collected text to Deliver and empties the buffer.
class GrowingStreamBuf : public std::streambuf {
public:
    static constexpr std::size_t kInitialSize = 1024;

    GrowingStreamBuf(const GrowingStreamBuf&) = delete;
    GrowingStreamBuf& operator=(const GrowingStreamBuf&) = delete;

protected:
    GrowingStreamBuf();

    // Receives the text of one flush. The buffer is already empty, so Deliver may write to
    // the stream again.
    virtual void Deliver(std::string text) = 0;

    int_type overflow(int_type ch) override;
    int sync() override;

private:
    // Points the put area at the vector with the first used bytes already written.
    void resetPutArea(std::size_t used);

    std::vector<char> bytes_;
};

} // namespace fwk
