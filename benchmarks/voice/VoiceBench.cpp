// One minute of speech-like audio through the voice path, as a multiple of real time:
//   - recording: 600 captured buffers of 100 ms through the recorder (noise suppression,
//     gain control and the wideband encoder), into one "audio/x-speex" payload;
//   - playback: that payload through the player, every buffer handed back at once by fake
//     speakers, so that only decoding and queueing are timed;
//   - both, one after the other.
// Each is the median of several samples, taken in turn.

#include "benchmarks/common/Quick.h"
#include "benchmarks/common/Timing.h"
#include "platform/media/FakeAudioDevices.h"
#include "ui/quorvane/voice/VoiceRxSpeex.h"
#include "ui/quorvane/voice/VoiceTxSpeex.h"
#include "ui/quorvane/voice/tests/SpeechLikeAudio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using qvbench::median;
using qvbench::secondsOf;

// A quick run takes a few seconds of audio, once.
const int kSeconds = qvbench::FullOrQuick(60, 5);
const int kSamples = qvbench::FullOrQuick(7, 1);
constexpr qsizetype kBufferBytes = 3200;

struct Collector final : chat::VoiceTxDelegate {
    void voiceTxDidRecordFrame(chat::VoiceTx& /*recorder*/, const char* frame, int size) override {
        payload.append(frame, size);
    }
    QByteArray payload;
};

struct Listener final : chatlog::VoiceRxDelegate {
    void voiceRxDidFinishPlayback(chatlog::VoiceRx& /*player*/) override { finished = true; }
    void voiceRxDidReachEndOfData(chatlog::VoiceRx& /*player*/) override {}
    bool finished = false;
};

QByteArray record(const QByteArray& audio) {
    media::FakeAudioDevices devices;
    voice::VoiceTxSpeex recorder(devices);
    Collector collector;
    collector.payload.reserve(audio.size() / 8);
    recorder.setDelegate(&collector);
    recorder.setRecording(true);
    media::FakeAudioInputQueue& microphone = *devices.lastInput();
    for (qsizetype at = 0; at + kBufferBytes <= audio.size(); at += kBufferBytes) {
        microphone.capture(QByteArray::fromRawData(audio.constData() + at, kBufferBytes));
    }
    recorder.stop();
    return collector.payload;
}

qsizetype play(const QByteArray& payload) {
    media::FakeAudioDevices devices;
    voice::VoiceRxSpeex player(devices);
    Listener listener;
    player.setDelegate(&listener);
    player.setSpeexData(payload);
    player.start();
    media::FakeAudioOutputQueue& speakers = *devices.lastOutput();
    speakers.played.reserve(kSeconds * 32000 + 65536);
    speakers.playAll();
    if (!listener.finished) {
        qvbench::SetupFailed("voice bench", "playback did not finish");
    }
    return speakers.played.size();
}

} // namespace

int main() {
    const QByteArray audio = voicetest::speechLikeAudio(kSeconds * 1000);
    const QByteArray payload = record(audio); // warm up, and the payload to play
    if (payload.isEmpty()) {
        qvbench::SetupFailed("voice bench", "the recorder gave no payload");
    }
    qsizetype playedBytes = play(payload);
    std::vector<double> encodeTimes;
    std::vector<double> decodeTimes;
    std::vector<double> bothTimes;
    const auto encode = [&] { benchmark::DoNotOptimize(record(audio).size()); };
    const auto decode = [&] { playedBytes = play(payload); };
    const auto both = [&] { playedBytes = play(record(audio)); };
    for (int i = 0; i < kSamples; ++i) {
        if (i % 2 == 0) {
            encodeTimes.push_back(secondsOf(encode));
            decodeTimes.push_back(secondsOf(decode));
            bothTimes.push_back(secondsOf(both));
        } else {
            bothTimes.push_back(secondsOf(both));
            decodeTimes.push_back(secondsOf(decode));
            encodeTimes.push_back(secondsOf(encode));
        }
    }
    const auto report = [](const char* name, double seconds) {
        std::printf("%-18s %9.2f ms  %8.1f x real time\n", name, seconds * 1e3, kSeconds / seconds);
    };
    std::printf("one minute of speech-like audio: %lld payload bytes (%.1f kbit/s), %lld bytes "
                "played (with the tone)\n",
                static_cast<long long>(payload.size()), payload.size() * 8.0 / kSeconds / 1000.0,
                static_cast<long long>(playedBytes));
    report("record (encode)", median(encodeTimes));
    report("play (decode)", median(decodeTimes));
    report("voice path", median(bothTimes));
    std::printf("ratio voice_path_x_realtime = %.1f (goal >= 1)\n", kSeconds / median(bothTimes));
    return 0;
}
