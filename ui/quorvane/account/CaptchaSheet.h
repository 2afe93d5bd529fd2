#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace account {

// The captcha sheet: the server's picture, a field for what it shows, Cancel and Continue.
// The answer is sent by the controller, which also ends the sheet. Cancel, Escape and the
// window's close button all ask the controller to give the attempt up (`setCancelAction`).
class CaptchaSheet final : public QDialog {
public:
    explicit CaptchaSheet(QWidget* window);

    void setCancelAction(std::function<void()> cancel) { cancel_ = std::move(cancel); }

    // Shows the picture (a placeholder text when it cannot be read) with an empty answer.
    void begin(const QByteArray& image);
    void end();

    [[nodiscard]] QLineEdit& answerField() const { return *captchaText_; }
    [[nodiscard]] QPushButton& continueButton() const { return *captchaContinueButton_; }
    [[nodiscard]] QPushButton& cancelButton() const { return *cancelButton_; }
    [[nodiscard]] QLabel& imageView() const { return *captchaImage_; }

protected:
    // Escape and the close button: the controller decides, and ends the sheet.
    void reject() override;

private:
    QLabel* captchaImage_ = nullptr;
    QLineEdit* captchaText_ = nullptr;
    QPushButton* captchaContinueButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    std::function<void()> cancel_;
};

} // namespace account
