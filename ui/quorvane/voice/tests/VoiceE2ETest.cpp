// A voice message recorded in a chat window from a fake microphone, streamed to the test
// chat server while it is recorded, arrives at the other user byte for byte.

#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/client/VexilonClient.h"
#include "platform/media/FakeAudioDevices.h"
#include "tests/support/TestApplication.h"
#include "tests/support/e2e/SignedInClient.h"
#include "tests/support/ui/ChatWindowFakes.h"
#include "tests/support/ui/ChatWindowsClient.h"
#include "ui/quorvane/chat/ChatWindowController.h"
#include "ui/quorvane/chat/ChatWindows.h"
#include "ui/quorvane/chat/PushToTalkController.h"
#include "ui/quorvane/voice/VoiceTxSpeex.h"
#include "ui/quorvane/voice/tests/SpeechLikeAudio.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using chat::ChatWindowController;
using chat::ChatWindows;

// Must match the id that SetUp gives bob's account.
constexpr std::int64_t kBobId = 3002;
// Blocks of 100 ms, 3200 bytes of audio each.
constexpr int kBlocks = 6;

// The tests' desktop, with push-to-talk over the Speex recorder on a fake microphone.
class VoiceDesktop final : public chat::ChatWindowDesktop {
public:
    std::unique_ptr<chat::ChatWindowView> makeView(ChatWindowController& owner) override {
        return inner.makeView(owner);
    }
    ui::AlertPresenter& alerts() override { return inner.alerts(); }
    // The controller and the Speex recorder are the program's own, while views, alerts and pickers
    // come from the fake desktop.
    std::unique_ptr<chat::PushToTalk> makePushToTalk(chat::PushToTalkHost& host) override {
        return std::make_unique<chat::PushToTalkController>(host);
    }
    std::unique_ptr<chat::VoiceTx> makeVoiceRecorder() override {
        return voice::VoiceTxSpeex::open(devices);
    }
    void playQueuedVoiceMessages() override {}
    std::unique_ptr<chatlog::JoinHelper>
    makeJoinHelper(std::function<const void*()> window) override {
        return inner.makeJoinHelper(std::move(window));
    }
    std::unique_ptr<chat::ChatMediaPicker> makePhotoPicker() override {
        return inner.makePhotoPicker();
    }
    std::unique_ptr<chat::ChatMediaPicker> makeCameraCapture() override {
        return inner.makeCameraCapture();
    }
    std::unique_ptr<chat::ChatLocationSharing> makeLocationSharing() override {
        return inner.makeLocationSharing();
    }
    Q::Message* prepareImageMessage(const QImage& image) override {
        return inner.prepareImageMessage(image);
    }
    std::shared_ptr<void> loadImage(const QUrl& url,
                                    std::function<void(const QImage&)> done) override {
        return inner.loadImage(url, std::move(done));
    }

    media::FakeAudioDevices devices;
    chattest::FakeDesktop inner;
};

// The server's escaped text of a body, as bytes.
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash with nothing after it is kept as it stands.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char code = text[++i];
        // An x takes exactly two hex digits, so \xc8 becomes the byte 200. Here i is on the x;
        // adding 2 puts it on the last digit and the loop steps past it. With fewer than two
        // characters left, the x is taken as itself below.
        if (code == 'x' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            // The letters n, r and t give control characters; whatever else follows the backslash
            // stands for itself, so a doubled backslash gives one.
            out += code == 'n' ? '\n' : code == 'r' ? '\r' : code == 't' ? '\t' : code;
        }
    }
    return out;
}

// What a recorder makes of the captured buffers, on a microphone of its own.
std::string recordedPayload(const std::vector<QByteArray>& captured) {
    struct Collector final : chat::VoiceTxDelegate {
        void voiceTxDidRecordFrame(chat::VoiceTx& /*recorder*/, const char* frame,
                                   int size) override {
            payload.append(frame, static_cast<std::size_t>(size));
        }
        std::string payload;
    } collector;
    media::FakeAudioDevices devices;
    // Declared last and so destroyed first, while the devices and the collector it points to still
    // exist. Its encoder starts fresh, as the one in the chat's recorder does, which is what lets
    // the same audio give the same bytes.
    voice::VoiceTxSpeex recorder(devices);
    recorder.setDelegate(&collector);
    // Without this bufferCaptured throws the audio away.
    recorder.setRecording(true);
    for (const QByteArray& buffer : captured) {
        devices.lastInput()->capture(buffer);
    }
    return collector.payload;
}

class VoiceE2E : public chattest::ChatWindowsClient {
protected:
    // The accounts and the contact must be on the server before the test signs in; without a
    // client there is nothing to prepare.
    void SetUp() override {
        if (!setUpClient()) {
            return;
        }
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
        ok(server.command("ACCOUNT bob pw id=3002 nick=Bob"));
        ok(server.command("CONTACT alice bob"));
        desktop_.inner.memoryLogs = true;
        startChatWindows(desktop_);
    }

    VoiceDesktop desktop_;
};

// Follows six blocks from the microphone through the chat window and the server to bob, then
// compares what he got with the same audio encoded by a separate recorder.
TEST_F(VoiceE2E, AVoiceMessageRecordedFromAFakeMicrophoneArrivesByteForByte) {
    ASSERT_TRUE(signIn());
    Q::Contact* const bob = VexilonClient::Instance()->GetContact(kBobId, true);
    api::call<api::commands::OpenContactChat>(bob);
    ChatWindowController* const chat = ChatWindows::Instance()->FindChat(bob);
    ASSERT_NE(chat, nullptr);
    static_cast<chattest::FakeChatWindowView&>(chat->view()).memory->page.finishLoading();

    const QByteArray audio = voicetest::speechLikeAudio(kBlocks * 100);
    std::vector<QByteArray> captured;
    chat->audioButtonDown();
    // The press has opened the recorder, so the newest input is the chat's microphone.
    media::FakeAudioInputQueue* const microphone = desktop_.devices.lastInput();
    ASSERT_NE(microphone, nullptr);
    for (int i = 0; i < kBlocks; ++i) {
        captured.push_back(audio.mid(i * 3200, 3200));
        // The button is let go before the last capture, so that block still goes in and completes
        // the message.
        if (i == kBlocks - 1) {
            chat->audioButtonUp();
        }
        microphone->capture(captured.back());
        // The message goes out while it is recorded.
        main_.pump();
    }
    EXPECT_FALSE(chat->pushToTalk().isRecording());

    const std::string heard = ok(server.command("HEAR 10000 bob"));
    const std::string prefix = "alice bob audio/x-speex ";
    ASSERT_EQ(heard.substr(0, prefix.size()), prefix);
    const std::string expected = recordedPayload(captured);
    // Keeps two empty payloads from passing as equal.
    EXPECT_GT(expected.size(), 100U);
    // Speex records hold arbitrary bytes, which the server escapes in its answer, so they are
    // compared after unescaping.
    EXPECT_EQ(unescape(heard.substr(prefix.size())), expected);
}

} // namespace
