/*
 * Lets tests act as speaker and microphone without sound hardware. The device object hands out
 * queues and keeps plain pointers to them, which each queue removes in its destructor, so the
 * device object must outlive its queues. Sound moves only when a test calls playOne(), playAll()
 * or capture(), and the owner's callback then runs inside that call.
 */
#include "platform/media/FakeAudioDevices.h"

#include <algorithm>

namespace media {

namespace {

template <typename T>
void forget(std::vector<T*>& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

} // namespace

// ---- FakeAudioOutputQueue ----

FakeAudioOutputQueue::FakeAudioOutputQueue(FakeAudioDevices& devices, bool opens)
    : devices_(devices), opens_(opens) {}

// Clears the flag that a playAll() further up the stack may be holding, so its loop ends without
// touching this object again.
FakeAudioOutputQueue::~FakeAudioOutputQueue() {
    *alive_ = false;
    forget(devices_.outputs, this);
}

void FakeAudioOutputQueue::enqueue(int tag, const QByteArray& pcm) {
    queued.push_back(Queued{tag, pcm});
}

bool FakeAudioOutputQueue::start() {
    ++starts;
    running = opens_;
    return opens_;
}

void FakeAudioOutputQueue::stop(bool immediate) {
    if (immediate) {
        queued.clear();
        running = false;
        stoppedImmediately = true;
    } else {
        stoppedAfterQueue = true;
    }
}

bool FakeAudioOutputQueue::playOne() {
    if (!running || queued.empty()) {
        return false;
    }
    // Copied out before the pop, since the tag is still needed for the report.
    const Queued buffer = queued.front();
    queued.pop_front();
    played.append(buffer.pcm);
    // Settled before the report, so the owner already sees the queue stopped, and no member is
    // touched after the call.
    if (queued.empty() && stoppedAfterQueue) {
        running = false;
    }
    // A copy: the owner may destroy this queue inside the call.
    const BufferPlayed report = played_;
    if (report) {
        report(buffer.tag);
    }
    return true;
}

// Buffers queued from within a report are played too, so an owner that refills on every report
// keeps this from returning.
int FakeAudioOutputQueue::playAll() {
    int count = 0;
    const std::shared_ptr<bool> alive = alive_;
    while (*alive && playOne()) {
        ++count;
    }
    return count;
}

// ---- FakeAudioInputQueue ----

FakeAudioInputQueue::FakeAudioInputQueue(FakeAudioDevices& devices, bool opens)
    : devices_(devices), opens_(opens) {}

FakeAudioInputQueue::~FakeAudioInputQueue() {
    forget(devices_.inputs, this);
}

bool FakeAudioInputQueue::start(std::size_t size, BufferCaptured captured) {
    if (!opens_) {
        return false;
    }
    bytesPerBuffer = size;
    captured_ = std::move(captured);
    capturing = true;
    return true;
}

void FakeAudioInputQueue::stop() {
    capturing = false;
    stopped = true;
}

bool FakeAudioInputQueue::capture(const QByteArray& pcm) {
    if (!capturing) {
        return false;
    }
    // The copy keeps the callable alive if the owner destroys this queue inside the call.
    const BufferCaptured captured = captured_;
    captured(pcm.constData(), static_cast<std::size_t>(pcm.size()));
    return true;
}

// ---- FakeAudioDevices ----

std::unique_ptr<AudioOutputQueue> FakeAudioDevices::makeOutput() {
    auto output = std::make_unique<FakeAudioOutputQueue>(*this, outputOpens);
    // A plain pointer only; the caller owns the queue.
    outputs.push_back(output.get());
    ++outputsMade;
    return output;
}

std::unique_ptr<AudioInputQueue> FakeAudioDevices::makeInput() {
    auto input = std::make_unique<FakeAudioInputQueue>(*this, inputOpens);
    inputs.push_back(input.get());
    ++inputsMade;
    return input;
}

} // namespace media
