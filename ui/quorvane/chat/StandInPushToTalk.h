#pragma once

#include "ui/quorvane/chat/PushToTalk.h"

namespace chat {

// Stand-in for the push-to-talk of the media parts: the audio button's rules over a recorder
// that the host makes (the program's stand-in recorder records nothing, so a press ends with
// the hint). The first frame makes an "audio/x-speex" message that is sent at once, later
// frames grow it, and the release completes it with an empty last part.
class StandInPushToTalk final : public PushToTalk, private VoiceTxDelegate {
public:
    explicit StandInPushToTalk(PushToTalkHost& host);
    ~StandInPushToTalk() override;

    void mouseDown() override;
    void mouseUp() override;
    void windowWillClose() override;
    [[nodiscard]] bool isRecording() const override { return voiceTx_ != nullptr; }

    [[nodiscard]] Q::Message* recordingMessage() const { return recordingMessage_; }

private:
    void startRecording();
    // hint: show the "Push to Talk" hint when no frame was recorded.
    void stopRecording(bool hint);
    void voiceTxDidRecordFrame(VoiceTx& recorder, const char* frame, int size) override;

    PushToTalkHost& host_;
    std::unique_ptr<VoiceTx> voiceTx_;
    std::unique_ptr<VoiceTx> retired_;
    Q::Message* recordingMessage_ = nullptr;
    bool stopRequested_ = false;
};

// Stand-in for the speex recorder: it opens no microphone and delivers no frame.
class StandInVoiceRecorder final : public VoiceTx {
public:
    void setDelegate(VoiceTxDelegate* delegate) override { delegate_ = delegate; }
    void setRecording(bool recording) override { recording_ = recording; }
    void stop() override { recording_ = false; }

private:
    VoiceTxDelegate* delegate_ = nullptr;
    bool recording_ = false;
};

} // namespace chat
