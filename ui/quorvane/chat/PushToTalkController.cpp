/*
 * Runs a voice recording from button press to completed message. A press takes the audio device
 * and starts a recorder, whose first frame creates the message and whose later frames extend it.
 * Release, window close and destruction end in stopRecording, which completes the message and
 * returns the device. A non-null voiceTx_ marks a recording under way.
 */
#include "ui/quorvane/chat/PushToTalkController.h"

#include "core/api/ApiMessages.h"
#include "core/api/ApiStore.h"
#include "core/api/Records.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/LocalizedStrings.h"

#include <cstdint>

namespace chat {

namespace {

// Sender-side fields of a new outgoing message: correlation id, type, completeness, payload.
constexpr std::uint32_t kRecordingMessageFields = 0x71;

} // namespace

PushToTalkController::PushToTalkController(PushToTalkHost& host) : host_(host) {}

PushToTalkController::~PushToTalkController() {
    // Does nothing when the recording has already ended; otherwise it still calls the host, which
    // must therefore outlive this object.
    stopRecording(false);
}

void PushToTalkController::mouseDown() {
    startRecording();
}

void PushToTalkController::mouseUp() {
    if (voiceTx_ == nullptr) {
        return;
    }
    // Without a message there is nothing to complete, so the recording stops at once. With one,
    // the stop waits for the next frame report, and isRecording() stays true until then.
    if (hRecordingMessage_ == nullptr) {
        stopRecording(true);
    } else {
        bStopRecording_ = true;
    }
}

void PushToTalkController::windowWillClose() {
    stopRecording(false);
}

void PushToTalkController::startRecording() {
    if (voiceTx_ != nullptr || hRecordingMessage_ != nullptr) {
        return;
    }
    if (!api::VX_AcquireAudio()) {
        host_.presentAlert(ui::Alert{ui::LocalizedString("Audio in use"),
                                     ui::LocalizedString("Can't record while playing"),
                                     {ui::LocalizedString("OK")},
                                     nullptr});
        return;
    }
    stoppedTx_.reset();
    voiceTx_ = host_.makeVoiceRecorder();
    if (voiceTx_ == nullptr) {
        // No microphone: nothing to record, and the device goes back at once. The user is
        // told why, not only the terminal.
        api::VX_ReleaseAudio();
        host_.presentAlert(ui::Alert{
            ui::LocalizedString("No Microphone"),
            ui::LocalizedString("No microphone was found, so no voice message can be recorded. "
                                "Connect a microphone and try again."),
            {ui::LocalizedString("OK")},
            nullptr});
        return;
    }
    // The delegate is set before recording starts, so that the first frame is not lost.
    voiceTx_->setDelegate(this);
    voiceTx_->setRecording(true);
}

void PushToTalkController::stopRecording(bool hint) {
    if (voiceTx_ == nullptr) {
        return;
    }
    voiceTx_->stop();
    voiceTx_->setDelegate(nullptr);
    // The move leaves voiceTx_ null, so a repeated call returns at the top and the device is
    // released once per recording.
    stoppedTx_ = std::move(voiceTx_);
    bStopRecording_ = false;
    if (hRecordingMessage_ != nullptr) {
        api::VX_AppendMessageData(hRecordingMessage_, nullptr, 0, true);
        api::VX_ReleaseMessage(hRecordingMessage_);
        hRecordingMessage_ = nullptr;
    } else if (hint) {
        host_.presentAlert(ui::Alert{
            ui::LocalizedString("Push to Talk"),
            ui::LocalizedString("To record a voice message, hold the audio button as you talk."),
            {ui::LocalizedString("OK")},
            nullptr});
    }
    api::VX_ReleaseAudio();
    // Comes after the device is released, so that playback does not find it still held by the
    // recording.
    host_.playQueuedVoiceMessages();
}

void PushToTalkController::voiceTxDidRecordFrame(VoiceTx& /*recorder*/, const char* frame,
                                                 int size) {
    // A block without a whole frame makes no message: the first one must carry sound.
    if (size > 0 && frame != nullptr) {
        if (hRecordingMessage_ == nullptr) {
            VX_MESSAGEDATA record{};
            record.uFlags = kRecordingMessageFields;
            record.correlationId = static_cast<std::int64_t>(api::VX_GetNextMessageId());
            record.szType = "audio/x-speex";
            record.isComplete = false;
            record.pData = frame;
            record.cbData = static_cast<std::uint64_t>(size);
            // The reference is kept for the later appends and released in stopRecording.
            hRecordingMessage_ = api::VX_CreateMessage(&record);
            host_.sendMessage(hRecordingMessage_);
        } else {
            api::VX_AppendMessageData(hRecordingMessage_, frame, static_cast<std::size_t>(size),
                                      false);
        }
    }
    // Checked even after an empty block, so a pending release is not held up by one. The flag is
    // cleared first, so that a frame reported from within stop() cannot begin a second stop. No
    // hint appears despite the true, since the flag is only set once a message exists.
    if (bStopRecording_) {
        bStopRecording_ = false;
        stopRecording(true);
    }
}

} // namespace chat
