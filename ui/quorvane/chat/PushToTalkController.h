#pragma once

#include "ui/quorvane/chat/PushToTalk.h"

#include <memory>

namespace chat {

// The chat window's audio button: holding it records a voice message that is sent while it
// is recorded. The first block from the recorder makes an "audio/x-speex" message that the
// window sends at once, later blocks grow it, and the release completes it with an empty
// last part, after the block being encoded at that moment. A click too short for any block
// shows how to use the button. The audio device is taken for the recording and given back
// after it, when the voice messages that came in meanwhile may play.
class PushToTalkController final : public PushToTalk, private VoiceTxDelegate {
public:
    explicit PushToTalkController(PushToTalkHost& host);
    ~PushToTalkController() override;

    void mouseDown() override;
    void mouseUp() override;
    void windowWillClose() override;
    [[nodiscard]] bool isRecording() const override { return voiceTx_ != nullptr; }

private:
    void startRecording();
    // hint: show how to use the button when nothing was recorded.
    void stopRecording(bool hint);
    void voiceTxDidRecordFrame(VoiceTx& recorder, const char* frame, int size) override;

    PushToTalkHost& host_;
    std::unique_ptr<VoiceTx> voiceTx_;
    // A stopped recorder, kept until the next recording: stopping may happen inside its own
    // frame report.
    std::unique_ptr<VoiceTx> stoppedTx_;
    Q::Message* hRecordingMessage_ = nullptr;
    bool bStopRecording_ = false;
};

} // namespace chat
