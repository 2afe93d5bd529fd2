#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace account {

// The captcha sheet: the server's picture, a field for what it shows and a Continue button.
// The answer is sent by the controller, which also ends the sheet; Escape does not.
class CaptchaSheet final : public QDialog {
public:
    explicit CaptchaSheet(QWidget* window);

    // Shows the picture (a placeholder text when it cannot be read) with an empty answer.
    void begin(const QByteArray& image);
    void end();

    [[nodiscard]] QLineEdit& answerField() const { return *captchaText_; }
    [[nodiscard]] QPushButton& continueButton() const { return *captchaContinueButton_; }
    [[nodiscard]] QLabel& imageView() const { return *captchaImage_; }

protected:
    void reject() override {}

private:
    QLabel* captchaImage_ = nullptr;
    QLineEdit* captchaText_ = nullptr;
    QPushButton* captchaContinueButton_ = nullptr;
};

} // namespace account
