#pragma once

#include <QImage>
#include <QWidget>

namespace chat {

// The bar behind the composer: the picture "chat_input_background" stretched over the whole
// bar, its top and bottom 5 points and its sides 1 point kept unstretched.
class ChatComposerBar final : public QWidget {
public:
    explicit ChatComposerBar(QWidget* parent = nullptr);

    [[nodiscard]] const QImage& backgroundImage();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage backgroundImage_;
};

} // namespace chat
