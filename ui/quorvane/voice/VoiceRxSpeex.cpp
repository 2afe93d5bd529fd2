/*
 * Plays a Speex payload through an audio queue, using a fixed pool of buffers. Starting queues a
 * tone and then decodes records into the free buffers; each buffer that comes back is refilled in
 * the same way. When the data runs out the delegate may supply a longer payload, and playback ends
 * once every buffer is free and no sound effect is queued.
 */
#include "ui/quorvane/voice/VoiceRxSpeex.h"

#include "platform/media/AudioQueues.h"
#include "ui/quorvane/voice/SpeexPayload.h"
#include "ui/quorvane/voice/VoiceSounds.h"

#include <QTimer>

#include <cstring>

namespace voice {

namespace {

// The tag of a sound effect's buffer, which is let go once played rather than reused.
constexpr int kSoundEffectTag = -1;

} // namespace

VoiceRxSpeex::VoiceRxSpeex(media::AudioDevices& devices) : queue_(devices.makeOutput()) {
    const auto bytes = static_cast<qsizetype>(decoder_.frameSize()) * media::kVoiceBytesPerSample;
    samples_.resize(static_cast<std::size_t>(decoder_.frameSize()));
    buffers_.reserve(kBufferCount);
    for (int tag = 0; tag < kBufferCount; ++tag) {
        // A buffer's tag is its index in buffers_, which is how bufferPlayed hands it back.
        buffers_.emplace_back(bytes, '\0');
        freeBuffers_.push_back(tag);
    }
    queue_->setBufferPlayed([this](int tag) { bufferPlayed(tag); });
}

VoiceRxSpeex::~VoiceRxSpeex() {
    // The callback captures this, so it is removed before stopping, lest a returned buffer call
    // into a player being destroyed.
    queue_->setBufferPlayed({});
    queue_->stop(true);
}

// Leaves cbPlayed_ alone, so the payload must repeat what was already read: after 100 bytes, a
// 250-byte copy continues at byte 100.
void VoiceRxSpeex::setSpeexData(const QByteArray& payload) {
    // A deep copy: the caller's array may be a view of bytes that a growing message moves.
    speexData_ = QByteArray(payload.constData(), payload.size());
    hasData_ = true;
    ++dataGeneration_;
}

void VoiceRxSpeex::start() {
    if (state_ == State::Playing) {
        return;
    }
    // Set before anything is queued, because bufferPlayed ignores buffers in any other state.
    state_ = State::Playing;
    queueSoundEffect(QStringLiteral("sound_message_tone"));
    queueNewBuffers();
    const bool nothingQueued = freeBuffers_.size() == buffers_.size() && soundEffectsQueued_ == 0;
    if (nothingQueued || !queue_->start()) {
        // No buffer would ever come back to end playback.
        state_ = State::Finished;
        queue_->stop(true);
        // Deferred to the event loop so that the delegate is not called from inside start(); the
        // handle yields null if the player is gone by then.
        QTimer::singleShot(0, [self = anchor_.handle()] {
            if (VoiceRxSpeex* const player = self.get()) {
                player->didFinishPlayback();
            }
        });
    }
}

void VoiceRxSpeex::queueSoundEffect(const QString& name) {
    const QByteArray samples = soundEffect(name);
    if (samples.isEmpty()) {
        return;
    }
    // Effects use no pool buffer, so this count is what keeps playback from ending while one is
    // still queued.
    ++soundEffectsQueued_;
    queue_->enqueue(kSoundEffectTag, samples);
}

bool VoiceRxSpeex::queueNewBuffers() {
    while (hasData_ && !freeBuffers_.empty()) {
        const std::optional<SpeexRecord> record = readSpeexRecord(speexData_, cbPlayed_);
        if (!record) {
            didReachEndOfData();
            // Tests hasData_ again: the delegate may just have supplied more data to read from the
            // same position.
            continue;
        }
        const int tag = freeBuffers_.front();
        freeBuffers_.pop_front();
        // The result can be ignored, as an unreadable frame is written as silence and keeps its
        // place in time.
        decoder_.decode(record->bytes, record->size, samples_.data());
        QByteArray& buffer = buffers_[static_cast<std::size_t>(tag)];
        std::memcpy(buffer.data(), samples_.data(), static_cast<std::size_t>(buffer.size()));
        queue_->enqueue(tag, buffer);
        // Reports the end as soon as the last record is queued, even if the pool is now full, so
        // more data can arrive while buffers are still playing.
        if (cbPlayed_ == speexData_.size()) {
            didReachEndOfData();
        }
    }
    return freeBuffers_.empty();
}

void VoiceRxSpeex::didReachEndOfData() {
    // If the delegate calls setSpeexData during the call, the generation changes and the new data
    // is kept rather than cleared.
    const unsigned generation = dataGeneration_;
    if (delegate_ != nullptr) {
        delegate_->voiceRxDidReachEndOfData(*this);
    }
    if (generation == dataGeneration_) {
        speexData_.clear();
        hasData_ = false;
    }
}

void VoiceRxSpeex::didFinishPlayback() {
    if (delegate_ != nullptr) {
        delegate_->voiceRxDidFinishPlayback(*this);
    }
}

void VoiceRxSpeex::bufferPlayed(int tag) {
    if (state_ != State::Playing) {
        return;
    }
    if (tag == kSoundEffectTag) {
        --soundEffectsQueued_;
    } else {
        freeBuffers_.push_back(tag);
    }
    const bool full = queueNewBuffers();
    // Running out of data is not enough: buffers still queued have to come back first, and the
    // last of them ends playback.
    if (!full && freeBuffers_.size() == buffers_.size() && soundEffectsQueued_ == 0) {
        state_ = State::Finished;
        queue_->stop(false);
        // Last: the delegate may drop the player.
        didFinishPlayback();
    }
}

} // namespace voice
