#pragma once

#include "ui/quorvane/media/PhotoPickerController.h"

#include <QPointer>

namespace media {

class PickerSheet;

// The general pasteboard of the desktop.
class QtPasteboard final : public Pasteboard {
public:
    [[nodiscard]] QImage firstImage() const override;
};

// The photo picker on screen: the picture sheet with a file dialog for one picture file;
// Ctrl+V pastes a picture. It owns its controller. Made once per chat window and reused.
class PhotoPickerWindow final : public PhotoPickerView {
public:
    explicit PhotoPickerWindow(ui::AlertPresenter& alerts);
    ~PhotoPickerWindow() override;

    [[nodiscard]] PhotoPickerController& controller() { return controller_; }
    [[nodiscard]] PickerSheet* sheet() const { return sheet_; }

    // PhotoPickerView
    void beginSheet(const void* window) override;
    void endSheet() override;
    [[nodiscard]] const void* windowHandle() const override;
    [[nodiscard]] QImage image() const override;
    void setImage(const QImage& image) override;
    void setSendButtonEnabled(bool enabled) override;
    void runOpenPanel(const QStringList& fileTypes, OpenPanelDone done) override;

private:
    QPointer<PickerSheet> sheet_;
    QtPasteboard pasteboard_;
    PhotoPickerController controller_;
};

} // namespace media
