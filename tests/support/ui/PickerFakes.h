/*
 * Lets a test run a photo picker with no real sheet, file panel or pasteboard. The view keeps its
 * state in a PickerViewState and holds back the open panel's answer until the test gives it, the
 * pasteboard hands out whatever picture the test put in it, and the delegate keeps copies of the
 * composed messages.
 */
#pragma once

#include "core/api/ApiMessages.h"
#include "core/api/Records.h"
#include "ui/quorvane/media/PhotoPickerController.h"

#include <QByteArray>
#include <QImage>

#include <string>
#include <vector>

namespace mediatest {

// Keeps what each picker view call did, as the picker's sheet would show it.
struct PickerViewState {
    std::vector<std::string> calls;
    const void* sheetWindow = nullptr;
    bool sheetShown = false;
    bool sendEnabled = true;
    QImage image;
};

// Keeps a copy of each composed message's type and payload.
class RecordingComposeDelegate final : public media::ComposeMediaDelegate {
public:
    struct Composed {
        std::string type;
        QByteArray payload;
        bool complete = false;
    };

    void mediaPickerControllerComposedMessage(media::MediaPickerController& picker,
                                              Q::Message* message) override {
        // Only the address is kept, so it is valid no longer than the picker itself.
        lastPicker = &picker;
        VX_MESSAGEDATA record{};
        api::VX_GetMessageInfo(message, &record);
        composed.push_back(Composed{record.szType != nullptr ? record.szType : "",
                                    QByteArray(static_cast<const char*>(record.pData),
                                               static_cast<qsizetype>(record.cbData)),
                                    record.isComplete});
    }

    std::vector<Composed> composed;
    media::MediaPickerController* lastPicker = nullptr;
};

// A photo picker's sheet that keeps its state and the open panel's question.
class FakePhotoPickerView final : public media::PhotoPickerView {
public:
    void beginSheet(const void* window) override {
        state.calls.push_back("beginSheet");
        state.sheetWindow = window;
        state.sheetShown = true;
    }
    void endSheet() override {
        state.calls.push_back("endSheet");
        state.sheetShown = false;
    }
    // The fake's own address serves as the handle: distinct for each live view and never null, but
    // not a real window.
    [[nodiscard]] const void* windowHandle() const override { return this; }
    [[nodiscard]] QImage image() const override { return state.image; }
    void setImage(const QImage& image) override { state.image = image; }
    void setSendButtonEnabled(bool enabled) override { state.sendEnabled = enabled; }
    // Returns without answering: the test plays the user by calling panelDone later. A second
    // panel replaces the types and callback of the first.
    void runOpenPanel(const QStringList& fileTypes, OpenPanelDone done) override {
        state.calls.push_back("openPanel");
        panelTypes = fileTypes;
        panelDone = std::move(done);
    }

    PickerViewState state;
    QStringList panelTypes;
    OpenPanelDone panelDone;
};

// A pasteboard holding one picture, or none.
class FakePasteboard final : public media::Pasteboard {
public:
    [[nodiscard]] QImage firstImage() const override { return image; }
    // Null until the test sets it, which stands for a pasteboard without a picture.
    QImage image;
};

} // namespace mediatest
