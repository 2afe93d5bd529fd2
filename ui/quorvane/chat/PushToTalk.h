#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace Q {
class Message;
} // namespace Q

namespace ui {
struct Alert;
} // namespace ui

namespace chat {

class VoiceTx;

// What a recorder hands its delegate: each encoded voice frame as it is made.
class VoiceTxDelegate {
public:
    virtual ~VoiceTxDelegate() = default;
    virtual void voiceTxDidRecordFrame(VoiceTx& recorder, const char* frame, int size) = 0;

protected:
    VoiceTxDelegate() = default;
    VoiceTxDelegate(const VoiceTxDelegate&) = default;
    VoiceTxDelegate& operator=(const VoiceTxDelegate&) = default;
};

// A voice recorder: made with the microphone open; encodes and delivers frames while
// recording is on; stop() ends it.
class VoiceTx {
public:
    virtual ~VoiceTx() = default;
    VoiceTx(const VoiceTx&) = delete;
    VoiceTx& operator=(const VoiceTx&) = delete;

    virtual void setDelegate(VoiceTxDelegate* delegate) = 0;
    virtual void setRecording(bool recording) = 0;
    virtual void stop() = 0;

protected:
    VoiceTx() = default;
};

// What push-to-talk needs of its chat window.
class PushToTalkHost {
public:
    virtual ~PushToTalkHost() = default;

    // Binds the message to the conversation, shows it and announces it (the window's
    // sendMessage); the caller keeps its reference.
    virtual void sendMessage(Q::Message* message) = 0;
    virtual void presentAlert(const ui::Alert& alert) = 0;
    // A recorder, or null when none can be made.
    [[nodiscard]] virtual std::unique_ptr<VoiceTx> makeVoiceRecorder() = 0;
    // Lets the voice messages that came in meanwhile play.
    virtual void playQueuedVoiceMessages() = 0;

protected:
    PushToTalkHost() = default;
    PushToTalkHost(const PushToTalkHost&) = default;
    PushToTalkHost& operator=(const PushToTalkHost&) = default;
};

// Voice messages recorded while the audio button is held, sent while they are recorded.
class PushToTalk {
public:
    virtual ~PushToTalk() = default;
    PushToTalk(const PushToTalk&) = delete;
    PushToTalk& operator=(const PushToTalk&) = delete;

    virtual void mouseDown() = 0;
    virtual void mouseUp() = 0;
    // The window closes: a recording under way ends, its message is completed and the audio
    // device is given back, without the hint a bare click shows.
    virtual void windowWillClose() = 0;
    [[nodiscard]] virtual bool isRecording() const = 0;

protected:
    PushToTalk() = default;
};

} // namespace chat
