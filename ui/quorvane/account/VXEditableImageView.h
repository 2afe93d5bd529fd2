#pragma once

#include "ui/quorvane/account/PictureFile.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QKeyEvent;
class QMenu;
class QMimeData;
class QMouseEvent;

namespace account {

class VXEditableImageView;

// Who decides the well's menu and which keys it hands on. Every operation is optional: the
// defaults answer nothing.
class VXEditableImageViewDelegate {
public:
    virtual ~VXEditableImageViewDelegate() = default;

    // The menu a click (or Space or Return on the focused well, with a null event) opens;
    // null when the delegate offers none. The delegate owns it.
    [[nodiscard]] virtual QMenu* imageViewMenuForEvent(VXEditableImageView& /*view*/,
                                                       QMouseEvent* /*event*/) {
        return nullptr;
    }
    // A key that sendAndSwallowKeyDownEventsForKey claimed.
    virtual void imageViewRecievedKeyDownEvent(VXEditableImageView& /*view*/,
                                               QKeyEvent* /*event*/) {}
    // Whether key presses of this character go to the delegate rather than the well.
    [[nodiscard]] virtual bool sendAndSwallowKeyDownEventsForKey(QChar /*key*/) { return false; }

protected:
    VXEditableImageViewDelegate() = default;
    VXEditableImageViewDelegate(const VXEditableImageViewDelegate&) = default;
    VXEditableImageViewDelegate& operator=(const VXEditableImageViewDelegate&) = default;
};

// A picture well that takes dropped pictures, shows an edit hint while the pointer is over
// it, and opens its delegate's menu on any click, or on Space or Return once Tab has brought
// the focus to it. A disabled well takes no drop and shows no hint. The picture is drawn
// inside the hint's band, its aspect kept.
class VXEditableImageView final : public QWidget {
public:
    // The hint band's inset from every edge, and the hint's distance from the right and
    // bottom edges.
    static constexpr int kBandInset = 7;
    static constexpr int kHintMargin = 12;

    explicit VXEditableImageView(QWidget* parent = nullptr);

    [[nodiscard]] VXEditableImageViewDelegate* delegate() const { return delegate_; }
    // Not owned.
    void setDelegate(VXEditableImageViewDelegate* delegate) { delegate_ = delegate; }

    [[nodiscard]] const QImage& image() const { return image_; }
    void setImage(const QImage& image);

    // A picture dropped on the well has replaced its picture.
    void setImageDropped(std::function<void(const QImage&)> dropped) {
        dropped_ = std::move(dropped);
    }
    // A picture file dropped on the well could not be used (too large, or not a picture).
    void setDropRefused(std::function<void(PictureFile::Status)> refused) {
        refused_ = std::move(refused);
    }

    [[nodiscard]] bool isHovering() const { return hovering_; }

    [[nodiscard]] QSize sizeHint() const override { return {128, 128}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The picture, shrunk to fit inside the band and centred; never enlarged.
    [[nodiscard]] QRectF imageRect() const;
    void drawHoverBand(QPainter& painter);
    void setHovering(bool hovering);
    // The delegate's menu at a point on the screen; false when there is none.
    bool popUpMenu(QMouseEvent* event, const QPoint& at);
    // After the menu, or a window that took over, has gone: the hint shows again only while
    // the pointer is over the well of the active window.
    void recheckHover();

    VXEditableImageViewDelegate* delegate_ = nullptr;
    QImage image_;
    QImage hint_;
    bool hovering_ = false;
    std::function<void(const QImage&)> dropped_;
    std::function<void(PictureFile::Status)> refused_;
};

// The first picture that the drag carries: picture data, or a local picture file read within
// bounds. Null when there is none; `refusal` then tells why the last file was not taken
// (Read when the drag carried no file).
[[nodiscard]] QImage imageFromDrop(const QMimeData* data, PictureFile::Status* refusal = nullptr);

} // namespace account
