#pragma once

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>

class QHBoxLayout;
class QVBoxLayout;

namespace media {

// What the picker windows share: the picture, the cancel and send buttons, and the sheet,
// modal to the chat window only. Input goes to the controller through the callbacks that the
// concrete window sets.
class PickerSheet final : public QDialog {
public:
    static constexpr int kImageWidth = 480;
    static constexpr int kImageHeight = 360;

    explicit PickerSheet(QWidget* parent = nullptr);

    // Shows the sheet on the window (a QWidget given as the chat window's windowHandle()).
    void beginSheet(const void* window);
    void endSheet();

    [[nodiscard]] QImage image() const { return image_; }
    void setImage(const QImage& image);
    void setSendButtonEnabled(bool enabled) { sendButton_->setEnabled(enabled); }

    [[nodiscard]] QLabel& imageView() const { return *imageView_; }
    [[nodiscard]] QPushButton& sendButton() const { return *sendButton_; }
    [[nodiscard]] QPushButton& cancelButton() const { return *cancelButton_; }
    // Where a window puts what it shows in place of the picture, and its extra buttons.
    [[nodiscard]] QVBoxLayout& body() const { return *body_; }
    [[nodiscard]] QHBoxLayout& buttons() const { return *buttons_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showImage();

    QImage image_;
    QLabel* imageView_ = nullptr;
    QPushButton* sendButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
};

} // namespace media
