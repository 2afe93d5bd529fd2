#pragma once

#include <QToolButton>

#include <functional>

namespace chat {

// A button that reports the raw press and release to its owner and runs no tracking of its
// own: the audio button, held while a voice message is recorded.
class VXButton final : public QToolButton {
public:
    explicit VXButton(QWidget* parent = nullptr);

    std::function<void()> mouseDown;
    std::function<void()> mouseUp;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace chat
