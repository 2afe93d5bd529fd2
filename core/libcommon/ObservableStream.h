#pragma once

#include "core/libcommon/GrowingStreamBuf.h"
#include "core/libcommon/Signal.h"

#include <ostream>
#include <string>

namespace fwk {

// A subscriber of an ObservableStream: receives a copy of each text the stream hands out.
class StreamObserver : public Slot<std::string> {
public:
    void Invoke(std::string line) final { OnLine(std::move(line)); }

    virtual void OnLine(std::string line) = 0;

protected:
    StreamObserver() = default;
};

// An output stream that hands what was written to its observers at every flush, optionally
// indenting every line after the first. Not synchronised: one thread at a time.
class ObservableStream final : public std::ostream {
public:
    class ObservableStreamBuf final : public GrowingStreamBuf {
    public:
        Signal<std::string> lines;
        int indent = 0;

    protected:
        void Deliver(std::string text) override;
    };

    ObservableStream();

    void Connect(StreamObserver& observer) { buffer_.lines.Connect(observer, false); }
    void Disconnect(StreamObserver& observer) { buffer_.lines.Disconnect(&observer); }

    // Spaces put before every line after the first of one flush; a negative width counts as 0.
    void SetIndent(int width) { buffer_.indent = width > 0 ? width : 0; }

private:
    ObservableStreamBuf buffer_;
};

} // namespace fwk
