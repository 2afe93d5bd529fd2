#pragma once

#include "platform/media/AudioQueues.h"

#include <QByteArray>

#include <deque>
#include <memory>
#include <vector>

namespace media {

class FakeAudioDevices;

// An output that plays only when the test says so: each played buffer's bytes are appended
// to `played` and the buffer goes back to its owner at once.
class FakeAudioOutputQueue final : public AudioOutputQueue {
public:
    explicit FakeAudioOutputQueue(FakeAudioDevices& devices, bool opens);
    ~FakeAudioOutputQueue() override;

    void setBufferPlayed(BufferPlayed report) override { played_ = std::move(report); }
    void enqueue(int tag, const QByteArray& pcm) override;
    [[nodiscard]] bool start() override;
    void stop(bool immediate) override;

    // Plays the oldest queued buffer; false when none is queued or the queue is not running.
    // The owner may destroy the queue inside its report.
    bool playOne();
    // Plays until nothing is queued or the queue goes away; the number of buffers played.
    int playAll();

    struct Queued {
        int tag = 0;
        QByteArray pcm;
    };
    std::deque<Queued> queued;
    QByteArray played;
    int starts = 0;
    bool running = false;
    bool stoppedImmediately = false;
    bool stoppedAfterQueue = false;

private:
    FakeAudioDevices& devices_;
    bool opens_;
    BufferPlayed played_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A microphone whose buffers the test hands over.
class FakeAudioInputQueue final : public AudioInputQueue {
public:
    explicit FakeAudioInputQueue(FakeAudioDevices& devices, bool opens);
    ~FakeAudioInputQueue() override;

    [[nodiscard]] bool start(std::size_t bytesPerBuffer, BufferCaptured captured) override;
    void stop() override;

    // Hands one buffer to the owner as the device would; false when not capturing. The
    // owner may destroy the queue inside the call.
    bool capture(const QByteArray& pcm);

    std::size_t bytesPerBuffer = 0;
    bool capturing = false;
    bool stopped = false;

private:
    FakeAudioDevices& devices_;
    bool opens_;
    BufferCaptured captured_;
};

// Fake speakers and microphone for tests, which keep track of the queues made from them
// while those live.
class FakeAudioDevices final : public AudioDevices {
public:
    [[nodiscard]] std::unique_ptr<AudioOutputQueue> makeOutput() override;
    [[nodiscard]] std::unique_ptr<AudioInputQueue> makeInput() override;

    // Set false to make the next queues fail to start, as with no device.
    bool outputOpens = true;
    bool inputOpens = true;

    // The queues alive now, oldest first.
    std::vector<FakeAudioOutputQueue*> outputs;
    std::vector<FakeAudioInputQueue*> inputs;
    int outputsMade = 0;
    int inputsMade = 0;

    [[nodiscard]] FakeAudioOutputQueue* lastOutput() const {
        return outputs.empty() ? nullptr : outputs.back();
    }
    [[nodiscard]] FakeAudioInputQueue* lastInput() const {
        return inputs.empty() ? nullptr : inputs.back();
    }
};

} // namespace media
