/*
 * Tests the push-to-talk controller against a host that notes what it is asked to do. A press
 * takes the audio device and makes a recorder; blocks from that recorder become one growing
 * message; a release, a closing window or a dropped controller ends it and must give the device
 * back. Two kinds of recorder are used: a fake whose blocks are plain strings, and the real Speex
 * recorder on a fake microphone.
 */
#include "core/api/ApiMessages.h"
#include "core/api/ApiStore.h"
#include "core/api/Message.h"
#include "platform/media/FakeAudioDevices.h"
#include "tests/support/core/StoreFixture.h"
#include "ui/common/AlertPresenter.h"
#include "ui/quorvane/chat/PushToTalkController.h"
#include "ui/quorvane/voice/VoiceTxSpeex.h"
#include "ui/quorvane/voice/tests/SpeechLikeAudio.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using chat::PushToTalkController;

// A recorder whose blocks the test hands over.
class FakeRecorder final : public chat::VoiceTx {
public:
    void setDelegate(chat::VoiceTxDelegate* value) override { delegate = value; }
    void setRecording(bool value) override { recording = value; }
    void stop() override {
        recording = false;
        stopped = true;
    }
    // Stands in for a captured buffer: with recording off the bytes are dropped. The delegate may
    // stop the recorder during the call, so nothing is touched after it.
    void block(const std::string& bytes) {
        if (delegate != nullptr && recording) {
            delegate->voiceTxDidRecordFrame(*this, bytes.data(), static_cast<int>(bytes.size()));
        }
    }

    chat::VoiceTxDelegate* delegate = nullptr;
    bool recording = false;
    bool stopped = false;
};

// The chat window as push-to-talk sees it: the messages it sends (one reference each), the
// alerts it shows and the recorders it makes, fake ones or real ones on fake devices.
class FakeHost final : public chat::PushToTalkHost {
public:
    ~FakeHost() override {
        for (Q::Message* message : sent) {
            api::VX_ReleaseMessage(message);
        }
    }
    void sendMessage(Q::Message* message) override {
        // Takes a reference of the host's own, so the test can still read the message after the
        // controller has finished with it.
        sent.push_back(api::VX_RetainMessage(message));
    }
    void presentAlert(const ui::Alert& alert) override { alerts.push_back(alert.message); }
    std::unique_ptr<chat::VoiceTx> makeVoiceRecorder() override {
        if (devices != nullptr) {
            return voice::VoiceTxSpeex::open(*devices);
        }
        if (!microphone) {
            return nullptr;
        }
        auto recorder = std::make_unique<FakeRecorder>();
        // The raw pointer lets the test drive a recorder it does not own: ownership goes to the
        // caller, so the pointer is good only while the controller keeps the recorder.
        recorders.push_back(recorder.get());
        return recorder;
    }
    void playQueuedVoiceMessages() override { ++playQueueCalls; }

    std::vector<Q::Message*> sent;
    std::vector<QString> alerts;
    std::vector<FakeRecorder*> recorders;
    media::FakeAudioDevices* devices = nullptr;
    bool microphone = true;
    int playQueueCalls = 0;
};

class PushToTalkControllerTest : public qvtest::StoreFixture {
protected:
    static bool audioIsFree() {
        if (!api::VX_AcquireAudio()) {
            return false;
        }
        api::VX_ReleaseAudio();
        return true;
    }

    // Before the host and push-to-talk, which keep recorders made on them.
    media::FakeAudioDevices devices_;
    FakeHost host_;
    std::unique_ptr<PushToTalkController> talk_ = std::make_unique<PushToTalkController>(host_);
};

TEST_F(PushToTalkControllerTest, HeldForThreeBlocksSendsOneMessageGrownAndCompletedOnRelease) {
    talk_->mouseDown();
    ASSERT_EQ(host_.recorders.size(), 1U);
    FakeRecorder& recorder = *host_.recorders[0];
    EXPECT_TRUE(recorder.recording);
    EXPECT_FALSE(audioIsFree());
    recorder.block("one");
    // The first block makes the message and sends it at once, still incomplete; later blocks are
    // added to that same object, which is why sent stays at one.
    ASSERT_EQ(host_.sent.size(), 1U);
    Q::Message* const message = host_.sent[0];
    EXPECT_EQ(message->type, "audio/x-speex");
    EXPECT_EQ(message->payload, "one");
    EXPECT_FALSE(message->isComplete);
    EXPECT_NE(message->correlationId, 0);
    recorder.block("two");
    // Released while the third block is being encoded: it still goes in.
    talk_->mouseUp();
    EXPECT_TRUE(talk_->isRecording());
    recorder.block("three");
    EXPECT_EQ(message->payload, "onetwothree");
    EXPECT_TRUE(message->isComplete);
    EXPECT_FALSE(talk_->isRecording());
    EXPECT_TRUE(recorder.stopped);
    EXPECT_EQ(host_.sent.size(), 1U);
    EXPECT_TRUE(host_.alerts.empty());
    EXPECT_TRUE(audioIsFree());
    EXPECT_EQ(host_.playQueueCalls, 1);
}

TEST_F(PushToTalkControllerTest, AClickOnlyShowsTheHintAndSendsNothing) {
    talk_->mouseDown();
    talk_->mouseUp();
    // No block came between press and release, so there is no message to complete: the release
    // itself stops the recorder and shows the hint.
    EXPECT_EQ(host_.alerts, (std::vector<QString>{QStringLiteral("Push to Talk")}));
    EXPECT_TRUE(host_.sent.empty());
    EXPECT_TRUE(host_.recorders[0]->stopped);
    EXPECT_TRUE(audioIsFree());
    EXPECT_EQ(host_.playQueueCalls, 1);
    // A release that follows no press does nothing.
    talk_->mouseUp();
    EXPECT_EQ(host_.alerts.size(), 1U);
}

TEST_F(PushToTalkControllerTest, BusyAudioShowsAudioInUseAndRecordsNothing) {
    // The test holds the device itself, so the press is turned away and no recorder is made.
    ASSERT_TRUE(api::VX_AcquireAudio());
    talk_->mouseDown();
    EXPECT_EQ(host_.alerts, (std::vector<QString>{QStringLiteral("Audio in use")}));
    EXPECT_TRUE(host_.recorders.empty());
    talk_->mouseUp();
    EXPECT_EQ(host_.alerts.size(), 1U);
    // The device stays with whoever had it.
    EXPECT_FALSE(api::VX_AcquireAudio());
    api::VX_ReleaseAudio();
}

TEST_F(PushToTalkControllerTest, ClosingTheWindowWhileRecordingCompletesTheMessageWithoutAHint) {
    talk_->mouseDown();
    host_.recorders[0]->block("one");
    // Unlike a release, closing does not wait for one more block: the message is complete as soon
    // as the call returns.
    talk_->windowWillClose();
    ASSERT_EQ(host_.sent.size(), 1U);
    EXPECT_TRUE(host_.sent[0]->isComplete);
    EXPECT_EQ(host_.sent[0]->payload, "one");
    EXPECT_TRUE(host_.alerts.empty());
    EXPECT_TRUE(audioIsFree());

    // Freed while recording, before any block: nothing sent, the device given back.
    talk_->mouseDown();
    talk_.reset();
    EXPECT_EQ(host_.sent.size(), 1U);
    EXPECT_TRUE(host_.alerts.empty());
    EXPECT_TRUE(audioIsFree());
}

TEST_F(PushToTalkControllerTest, WithoutAMicrophoneThePressGivesTheDeviceBack) {
    host_.microphone = false;
    talk_->mouseDown();
    EXPECT_FALSE(talk_->isRecording());
    EXPECT_TRUE(audioIsFree());
    talk_->mouseUp();
    // The user is told why nothing records.
    EXPECT_EQ(host_.alerts.size(), 1U);
}

TEST_F(PushToTalkControllerTest, TheMessageIsTheRecordersBlocksByteForByte) {
    // From here makeVoiceRecorder opens the real Speex recorder, so recorders stays empty and
    // audio goes in through the fake microphone.
    host_.devices = &devices_;
    talk_->mouseDown();
    ASSERT_TRUE(talk_->isRecording());
    media::FakeAudioInputQueue& microphone = *devices_.lastInput();
    // 500 ms is 16000 bytes; the four slices of 3200 bytes, 100 ms each, use the first 12800.
    const QByteArray audio = voicetest::speechLikeAudio(500);
    for (int i = 0; i < 4; ++i) {
        // Releasing before the fourth capture makes that block the one that completes the message.
        if (i == 3) {
            talk_->mouseUp();
        }
        microphone.capture(audio.mid(i * 3200, 3200));
    }
    EXPECT_FALSE(talk_->isRecording());
    EXPECT_TRUE(microphone.stopped);
    ASSERT_EQ(host_.sent.size(), 1U);
    const std::string& payload = host_.sent[0]->payload;
    EXPECT_TRUE(host_.sent[0]->isComplete);
    // Four blocks of five records each, read back to the end.
    std::size_t at = 0;
    int records = 0;
    while (payload.size() - at >= 2) {
        // The length has its low byte first. The casts keep a byte of hex 80 or more from turning
        // negative: C8 00 reads as 200 and moves on by 202.
        at += 2 + (static_cast<unsigned char>(payload[at]) |
                   static_cast<unsigned char>(payload[at + 1]) << 8);
        ++records;
    }
    EXPECT_EQ(at, payload.size());
    EXPECT_EQ(records, 20);
}

} // namespace
