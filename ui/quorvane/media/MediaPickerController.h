#pragma once

#include <QImage>

#include <functional>
#include <utility>

namespace Q {
class Message;
} // namespace Q

namespace ui {
class AlertPresenter;
} // namespace ui

namespace media {

class ImageEncoder;
class MediaPickerController;

// Who takes the message a picker composed: the chat window, which sends it. It takes its own
// reference when it keeps the message.
class ComposeMediaDelegate {
public:
    virtual ~ComposeMediaDelegate() = default;
    virtual void mediaPickerControllerComposedMessage(MediaPickerController& picker,
                                                      Q::Message* message) = 0;

protected:
    ComposeMediaDelegate() = default;
    ComposeMediaDelegate(const ComposeMediaDelegate&) = default;
    ComposeMediaDelegate& operator=(const ComposeMediaDelegate&) = default;
};

// The picker's window as its controller drives it: a sheet with the picture and a send
// button. The program's views are the picker windows; tests use fakes.
class MediaPickerView {
public:
    virtual ~MediaPickerView() = default;
    MediaPickerView(const MediaPickerView&) = delete;
    MediaPickerView& operator=(const MediaPickerView&) = delete;

    // Shows the picker as a sheet on the window (the chat window's windowHandle()).
    virtual void beginSheet(const void* window) = 0;
    // Ends the sheet and orders the picker's window out.
    virtual void endSheet() = 0;
    // The picker's own window, for the alerts that are sheets on it.
    [[nodiscard]] virtual const void* windowHandle() const = 0;

    // The image view's picture; null when it holds none.
    [[nodiscard]] virtual QImage image() const = 0;
    virtual void setImage(const QImage& image) = 0;
    virtual void setSendButtonEnabled(bool enabled) = 0;

protected:
    MediaPickerView() = default;
};

// The base of the picture sheets of a chat window: it shows the chosen picture and hands the
// finished image message to its delegate. Main thread only.
class MediaPickerController {
public:
    // The encoder, when given, must outlive the controller; by default Qt's.
    MediaPickerController(MediaPickerView& view, ui::AlertPresenter& alerts,
                          const ImageEncoder* encoder = nullptr);
    virtual ~MediaPickerController() = default;
    MediaPickerController(const MediaPickerController&) = delete;
    MediaPickerController& operator=(const MediaPickerController&) = delete;

    [[nodiscard]] ComposeMediaDelegate* delegate() const { return delegate_; }
    // Not owned.
    void setDelegate(ComposeMediaDelegate* delegate) { delegate_ = delegate; }

    // Who takes the picture itself rather than a message made of it (the account window's
    // picture well). Once set, Send closes the sheet and hands over the picture as it is.
    using PictureTaken = std::function<void(const QImage& picture)>;
    void setPictureTaken(PictureTaken taken) { pictureTaken_ = std::move(taken); }

    // Send disabled, the sheet shown on the window.
    virtual void presentModalForWindow(const void* window);
    // Sends the image view's picture.
    virtual void sendButtonClicked();
    // Clears the picture and closes the sheet.
    virtual void cancelButtonClicked();
    // Scales and wraps the picture and hands the message to the delegate, then closes; a
    // picture that cannot be brought down to size raises "Failed" on the picker and keeps it
    // open.
    void sendImage(const QImage& image);

    [[nodiscard]] MediaPickerView& view() const { return view_; }

protected:
    [[nodiscard]] ui::AlertPresenter& alerts() const { return alerts_; }

private:
    MediaPickerView& view_;
    ui::AlertPresenter& alerts_;
    const ImageEncoder* encoder_ = nullptr;
    ComposeMediaDelegate* delegate_ = nullptr;
    PictureTaken pictureTaken_;
};

} // namespace media
