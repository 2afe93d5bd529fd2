#include "platform/media/QtAudioDevices.h"

#include "platform/media/BufferAssembler.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

namespace media {

namespace {

// How long a stopped output may go on to let its last buffers be heard.
constexpr int kDrainLimitMs = 1000;
// The sink's own buffer: 100 ms keeps playback close to what the queue reports.
constexpr qsizetype kSinkBufferBytes = kVoiceSampleRate * kVoiceBytesPerSample / 10;

// The queued buffers as the sink pulls them. The sink may read on its own thread, so the
// queue is locked; buffers that have been read whole are reported through `consumed`, under
// the lock, so that once setConsumed() has returned no report is made with the old one.
class PcmQueueDevice final : public QIODevice {
public:
    explicit PcmQueueDevice(std::function<void(int)> consumed) : consumed_(std::move(consumed)) {}

    void setConsumed(std::function<void(int)> consumed) {
        const std::lock_guard lock(mutex_);
        consumed_ = std::move(consumed);
    }

    void push(int tag, const QByteArray& pcm) {
        {
            const std::lock_guard lock(mutex_);
            queued_.emplace_back(tag, pcm);
        }
        emit readyRead();
    }

    void clear() {
        const std::lock_guard lock(mutex_);
        queued_.clear();
        offset_ = 0;
    }

    [[nodiscard]] bool empty() const {
        const std::lock_guard lock(mutex_);
        return queued_.empty();
    }

    [[nodiscard]] bool isSequential() const override { return true; }

    [[nodiscard]] qint64 bytesAvailable() const override {
        const std::lock_guard lock(mutex_);
        qint64 total = -offset_;
        for (const auto& buffer : queued_) {
            total += buffer.second.size();
        }
        return total + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        qint64 copied = 0;
        const std::lock_guard lock(mutex_);
        while (copied < maxSize && !queued_.empty()) {
            const QByteArray& front = queued_.front().second;
            const qint64 take = std::min<qint64>(maxSize - copied, front.size() - offset_);
            std::memcpy(data + copied, front.constData() + offset_, static_cast<std::size_t>(take));
            copied += take;
            offset_ += take;
            if (offset_ == front.size()) {
                const int tag = queued_.front().first;
                // Our share of the bytes goes first: the owner writes into its buffer
                // again once it is told.
                queued_.pop_front();
                offset_ = 0;
                if (consumed_) {
                    consumed_(tag);
                }
            }
        }
        return copied;
    }

    qint64 writeData(const char* /*data*/, qint64 /*size*/) override { return -1; }

private:
    std::function<void(int)> consumed_;
    mutable std::mutex mutex_;
    std::deque<std::pair<int, QByteArray>> queued_;
    qint64 offset_ = 0;
};

// Keeps a sink that was asked to stop after its queued sound until the sound has been
// heard (or the limit passed), after its owner has gone.
void drainThenDelete(QAudioSink* sink, PcmQueueDevice* device) {
    auto* const timer = new QTimer(sink);
    timer->setSingleShot(true);
    const auto finish = [sink, device] {
        sink->stop();
        sink->deleteLater();
        device->deleteLater();
    };
    QObject::connect(timer, &QTimer::timeout, sink, finish);
    QObject::connect(sink, &QAudioSink::stateChanged, sink, [sink, finish](QAudio::State state) {
        if (state != QAudio::ActiveState) {
            QObject::disconnect(sink, &QAudioSink::stateChanged, nullptr, nullptr);
            finish();
        }
    });
    timer->start(kDrainLimitMs);
}

class QtAudioOutputQueue final : public AudioOutputQueue {
public:
    QtAudioOutputQueue() {
        device_ = new PcmQueueDevice(
            [context = context_, played = std::weak_ptr<BufferPlayed>(played_)](int tag) {
                // Back on the main thread, and only while this queue lives.
                QMetaObject::invokeMethod(
                    context,
                    [played, tag] {
                        // The owner may destroy the queue inside the call, so the call runs
                        // on a copy; the context is deleted later, after the call.
                        const std::shared_ptr<BufferPlayed> report = played.lock();
                        if (report != nullptr && *report) {
                            const BufferPlayed copy = *report;
                            copy(tag);
                        }
                    },
                    Qt::QueuedConnection);
            });
        device_->open(QIODevice::ReadOnly);
    }

    ~QtAudioOutputQueue() override {
        device_->setConsumed({});
        context_->deleteLater();
        if (sink_ != nullptr && draining_ && sink_->state() == QAudio::ActiveState) {
            drainThenDelete(sink_, device_);
            return;
        }
        delete sink_;
        delete device_;
    }

    void setBufferPlayed(BufferPlayed played) override { *played_ = std::move(played); }

    void enqueue(int tag, const QByteArray& pcm) override { device_->push(tag, pcm); }

    bool start() override {
        if (sink_ == nullptr) {
            const QAudioDevice output = QMediaDevices::defaultAudioOutput();
            if (output.isNull() || !output.isFormatSupported(voiceAudioFormat())) {
                qWarning("No audio output for voice playback");
                return false;
            }
            sink_ = new QAudioSink(output, voiceAudioFormat());
            sink_->setBufferSize(kSinkBufferBytes);
        }
        draining_ = false;
        sink_->start(device_);
        return sink_->error() == QAudio::NoError || sink_->error() == QAudio::UnderrunError;
    }

    void stop(bool immediate) override {
        if (sink_ == nullptr) {
            return;
        }
        if (immediate) {
            device_->clear();
            sink_->stop();
            return;
        }
        draining_ = true;
    }

private:
    // Receiver of the posted reports; deleted later, since the queue may go inside one.
    QObject* context_ = new QObject;
    std::shared_ptr<BufferPlayed> played_ = std::make_shared<BufferPlayed>();
    PcmQueueDevice* device_ = nullptr;
    QAudioSink* sink_ = nullptr;
    bool draining_ = false;
};

class QtAudioInputQueue final : public AudioInputQueue {
public:
    ~QtAudioInputQueue() override {
        *alive_ = false;
        stop();
    }

    bool start(std::size_t bytesPerBuffer, BufferCaptured captured) override {
        stop();
        const QAudioDevice input = QMediaDevices::defaultAudioInput();
        if (input.isNull() || !input.isFormatSupported(voiceAudioFormat()) || bytesPerBuffer == 0) {
            qWarning("No audio input for voice recording");
            return false;
        }
        captured_ = std::move(captured);
        assembler_ = std::make_unique<BufferAssembler>(bytesPerBuffer);
        source_ = std::make_unique<QAudioSource>(input, voiceAudioFormat());
        source_->setBufferSize(static_cast<qsizetype>(bytesPerBuffer));
        QIODevice* const io = source_->start();
        if (io == nullptr || source_->error() != QAudio::NoError) {
            source_.reset();
            return false;
        }
        readyRead_ =
            QObject::connect(io, &QIODevice::readyRead, &context_, [this, io] { readFrom(*io); });
        return true;
    }

    void stop() override {
        QObject::disconnect(readyRead_);
        if (source_ != nullptr) {
            source_->stop();
            // The source may be stopped from inside readFrom(); it goes on the next turn.
            source_.release()->deleteLater();
        }
        ++generation_;
    }

private:
    void readFrom(QIODevice& io) {
        const unsigned generation = generation_;
        for (;;) {
            const qint64 count =
                io.read(assembler_->writePointer(), static_cast<qint64>(assembler_->room()));
            if (count <= 0) {
                return;
            }
            if (assembler_->commit(static_cast<std::size_t>(count))) {
                assembler_->clear();
                // Stopping (or the owner going away) inside the call ends the loop: the
                // copy keeps the callable alive meanwhile.
                const BufferCaptured captured = captured_;
                const std::shared_ptr<bool> alive = alive_;
                captured(assembler_->data(), assembler_->size());
                if (!*alive || generation != generation_) {
                    return;
                }
            }
        }
    }

    QObject context_;
    QMetaObject::Connection readyRead_;
    BufferCaptured captured_;
    std::unique_ptr<BufferAssembler> assembler_;
    std::unique_ptr<QAudioSource> source_;
    unsigned generation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

public:
    QtAudioInputQueue() = default;
    QtAudioInputQueue(const QtAudioInputQueue&) = delete;
    QtAudioInputQueue& operator=(const QtAudioInputQueue&) = delete;
};

} // namespace

QAudioFormat voiceAudioFormat() {
    QAudioFormat format;
    format.setSampleRate(kVoiceSampleRate);
    format.setChannelCount(kVoiceChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

std::unique_ptr<AudioOutputQueue> QtAudioDevices::makeOutput() {
    return std::make_unique<QtAudioOutputQueue>();
}

std::unique_ptr<AudioInputQueue> QtAudioDevices::makeInput() {
    return std::make_unique<QtAudioInputQueue>();
}

} // namespace media
