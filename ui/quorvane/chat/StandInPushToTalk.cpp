/*
 * Turns audio button presses into a voice message that is sent while it is still being recorded. A
 * press takes the audio device and asks the host for a recorder, and the frames that come back
 * create the message and then extend it. Release, window close and destruction lead to
 * stopRecording, which completes the message, returns the device and lets queued voice messages
 * play.
 */
#include "ui/quorvane/chat/StandInPushToTalk.h"

#include "core/api/ApiMessages.h"
#include "core/api/ApiStore.h"
#include "core/api/Records.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/LocalizedStrings.h"

namespace chat {

StandInPushToTalk::StandInPushToTalk(PushToTalkHost& host) : host_(host) {}

StandInPushToTalk::~StandInPushToTalk() {
    windowWillClose();
}

void StandInPushToTalk::mouseDown() {
    startRecording();
}

void StandInPushToTalk::mouseUp() {
    // Also reached when no recording is running, for example after a refused press; stopRecording
    // then returns without showing the hint.
    if (recordingMessage_ == nullptr) {
        stopRecording(true);
    } else {
        // Only noted here, so that the next frame with sound still joins the message before it is
        // completed.
        stopRequested_ = true;
    }
}

void StandInPushToTalk::windowWillClose() {
    stopRecording(false);
}

void StandInPushToTalk::startRecording() {
    if (voiceTx_ != nullptr || recordingMessage_ != nullptr) {
        return;
    }
    if (!api::VX_AcquireAudio()) {
        host_.presentAlert(ui::Alert{ui::LocalizedString("Audio in use"),
                                     ui::LocalizedString("Can't record while playing"),
                                     {ui::LocalizedString("OK")},
                                     nullptr});
        return;
    }
    retired_.reset();
    voiceTx_ = host_.makeVoiceRecorder();
    // Without a recorder the press ends silently, and the device goes back at once so that others
    // can use it.
    if (voiceTx_ == nullptr) {
        api::VX_ReleaseAudio();
        return;
    }
    voiceTx_->setDelegate(this);
    voiceTx_->setRecording(true);
}

void StandInPushToTalk::stopRecording(bool hint) {
    if (voiceTx_ == nullptr) {
        return;
    }
    voiceTx_->stop();
    voiceTx_->setDelegate(nullptr);
    // Kept until the next recording: this may run inside the recorder's own frame callback.
    retired_ = std::move(voiceTx_);
    // Cleared so that a release still pending when the window closes does not cut the next
    // recording short.
    stopRequested_ = false;
    if (recordingMessage_ != nullptr) {
        api::VX_AppendMessageData(recordingMessage_, nullptr, 0, true);
        // Gives up the reference held since VX_CreateMessage; clearing the pointer lets the next
        // recording begin a new message.
        api::VX_ReleaseMessage(recordingMessage_);
        recordingMessage_ = nullptr;
    } else if (hint) {
        host_.presentAlert(ui::Alert{
            ui::LocalizedString("Push to Talk"),
            ui::LocalizedString("To record a voice message, hold the audio button as you talk."),
            {ui::LocalizedString("OK")},
            nullptr});
    }
    api::VX_ReleaseAudio();
    host_.playQueuedVoiceMessages();
}

void StandInPushToTalk::voiceTxDidRecordFrame(VoiceTx& /*recorder*/, const char* frame, int size) {
    if (size <= 0 || frame == nullptr) {
        return;
    }
    if (recordingMessage_ == nullptr) {
        VX_MESSAGEDATA record{};
        record.uFlags = 0x71;
        record.correlationId = static_cast<std::int64_t>(api::VX_GetNextMessageId());
        record.szType = "audio/x-speex";
        record.isComplete = false;
        record.pData = frame;
        record.cbData = static_cast<std::uint64_t>(size);
        recordingMessage_ = api::VX_CreateMessage(&record);
        host_.sendMessage(recordingMessage_);
    } else {
        api::VX_AppendMessageData(recordingMessage_, frame, static_cast<std::size_t>(size), false);
    }
    if (stopRequested_) {
        // Cleared before stopping, so that a frame reported during stop() cannot trigger a second
        // stop.
        stopRequested_ = false;
        stopRecording(true);
    }
}

} // namespace chat
