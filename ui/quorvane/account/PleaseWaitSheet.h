#pragma once

#include <QDialog>

namespace platform::appkit {
class ProgressSpinner;
} // namespace platform::appkit

namespace account {

// The please-wait sheet: a spinning indicator over the account window while sign-in or
// registration runs. Only its controller ends it; Escape does not.
class PleaseWaitSheet final : public QDialog {
public:
    explicit PleaseWaitSheet(QWidget* window);

    // Shows the sheet on its window with the indicator turning.
    void begin();
    // Stops the indicator and takes the sheet away.
    void end();

    [[nodiscard]] bool isAnimating() const;

protected:
    void reject() override {}

private:
    platform::appkit::ProgressSpinner* progress_ = nullptr;
};

} // namespace account
