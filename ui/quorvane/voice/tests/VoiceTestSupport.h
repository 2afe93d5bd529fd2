#pragma once

#include "ui/quorvane/chatlog/VoiceRx.h"

#include <QByteArray>
#include <QCoreApplication>

#include <functional>
#include <string>
#include <vector>

namespace voicetest {

// Encodes speech-like audio of the given length with the recorder's settings, frame by
// frame, and returns the encoded frames.
std::vector<QByteArray> encodedFrames(int frames);

// The "audio/x-speex" payload of the frames.
QByteArray payloadOf(const std::vector<QByteArray>& frames);

// What a fresh wideband decoder makes of each record of the payload, in order.
QByteArray referenceDecode(const QByteArray& payload);

// Counts the player's reports; the tests add what happens inside them.
struct RecordingRxDelegate final : chatlog::VoiceRxDelegate {
    void voiceRxDidFinishPlayback(chatlog::VoiceRx& player) override {
        ++finished;
        if (onFinish) {
            onFinish(player);
        }
    }
    void voiceRxDidReachEndOfData(chatlog::VoiceRx& player) override {
        ++endsOfData;
        if (onEndOfData) {
            onEndOfData(player);
        }
    }

    int finished = 0;
    int endsOfData = 0;
    std::function<void(chatlog::VoiceRx&)> onFinish;
    std::function<void(chatlog::VoiceRx&)> onEndOfData;
};

} // namespace voicetest
