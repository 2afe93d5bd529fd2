#pragma once

#include <QByteArray>

#include <cstddef>
#include <functional>
#include <memory>

namespace media {

// Voice audio in both directions: 16 kHz, mono, signed 16-bit samples, packed, host order.
inline constexpr int kVoiceSampleRate = 16000;
inline constexpr int kVoiceChannels = 1;
inline constexpr int kVoiceBytesPerSample = 2;

// Plays buffers of voice PCM in the order they are queued and hands each one back, by the
// tag it was queued with, once it has been played. The owner decides what a tag means.
class AudioOutputQueue {
public:
    // Called on the main thread, never inside enqueue(), start() or stop(). The owner may
    // destroy the queue inside the call.
    using BufferPlayed = std::function<void(int tag)>;

    virtual ~AudioOutputQueue() = default;
    AudioOutputQueue(const AudioOutputQueue&) = delete;
    AudioOutputQueue& operator=(const AudioOutputQueue&) = delete;

    virtual void setBufferPlayed(BufferPlayed played) = 0;
    // The queue shares the bytes until the buffer comes back; the owner writes into its
    // buffer again only after that.
    virtual void enqueue(int tag, const QByteArray& pcm) = 0;
    // False when the device cannot be opened.
    [[nodiscard]] virtual bool start() = 0;
    // immediate: drops what is queued (no buffer comes back) and stops at once; otherwise
    // stops once the queued sound has been heard.
    virtual void stop(bool immediate) = 0;

protected:
    AudioOutputQueue() = default;
};

// Captures voice PCM from the microphone and hands it over in buffers of one fixed size.
class AudioInputQueue {
public:
    // Called on the main thread with one whole buffer. The owner may stop or destroy the
    // queue inside the call.
    using BufferCaptured = std::function<void(const char* pcm, std::size_t size)>;

    virtual ~AudioInputQueue() = default;
    AudioInputQueue(const AudioInputQueue&) = delete;
    AudioInputQueue& operator=(const AudioInputQueue&) = delete;

    // Opens the microphone and starts capturing; false when it cannot be opened.
    [[nodiscard]] virtual bool start(std::size_t bytesPerBuffer, BufferCaptured captured) = 0;
    // Closes the microphone at once; nothing is handed over afterwards.
    virtual void stop() = 0;

protected:
    AudioInputQueue() = default;
};

// Where the voice code gets its audio queues: the desktop's devices (QtAudioDevices) or a
// test's fakes (FakeAudioDevices).
class AudioDevices {
public:
    virtual ~AudioDevices() = default;

    [[nodiscard]] virtual std::unique_ptr<AudioOutputQueue> makeOutput() = 0;
    [[nodiscard]] virtual std::unique_ptr<AudioInputQueue> makeInput() = 0;

protected:
    AudioDevices() = default;
    AudioDevices(const AudioDevices&) = default;
    AudioDevices& operator=(const AudioDevices&) = default;
};

} // namespace media
