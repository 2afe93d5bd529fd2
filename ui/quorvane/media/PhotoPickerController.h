#pragma once

#include "ui/quorvane/media/MediaPickerController.h"

#include <QStringList>
#include <QUrl>

#include <functional>

namespace media {

// What the photo picker's window adds: the open panel.
class PhotoPickerView : public MediaPickerView {
public:
    // The user's answer: 1 with the chosen address when confirmed, 0 when cancelled.
    using OpenPanelDone = std::function<void(int result, const QUrl& url)>;

    // An open panel for one file of the given types (extensions), as a sheet on the picker.
    virtual void runOpenPanel(const QStringList& fileTypes, OpenPanelDone done) = 0;

protected:
    PhotoPickerView() = default;
};

// The general pasteboard as the picker reads it.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // The first picture on the pasteboard; null when nothing there reads as one.
    [[nodiscard]] virtual QImage firstImage() const = 0;

protected:
    Pasteboard() = default;
    Pasteboard(const Pasteboard&) = default;
    Pasteboard& operator=(const Pasteboard&) = default;
};

// The picture sheet that sends a picture from a file or from the pasteboard.
class PhotoPickerController final : public MediaPickerController {
public:
    PhotoPickerController(PhotoPickerView& view, ui::AlertPresenter& alerts,
                          const Pasteboard& pasteboard, const ImageEncoder* encoder = nullptr);

    // The sheet, and at once the open panel on it.
    void presentModalForWindow(const void* window) override;
    void presentOpenFilePanel();
    // Shows the picture of a local file and enables sending; other addresses, and files that
    // hold no readable picture, change nothing.
    void loadFileAtURL(const QUrl& url);
    // Shows the pasteboard's first picture at its pixel size and enables sending; nothing
    // when the pasteboard holds no picture.
    void paste();

    // The types the open panel offers.
    [[nodiscard]] static QStringList allowedFileTypes();

private:
    void showPicture(const QImage& image);

    PhotoPickerView& photoView_;
    const Pasteboard& pasteboard_;
};

} // namespace media
