#pragma once

#include "ui/quorvane/shell/StatusBarController.h"

#include <QFrame>

class QProgressBar;

namespace platform::appkit {
class ElidedLabel;
} // namespace platform::appkit

namespace shell {

// The status bar's view: the title on the first line, the subtitle or the progress bar on
// the second.
class StatusBarWidget final : public QFrame, public StatusBarView {
public:
    explicit StatusBarWidget(QWidget* parent = nullptr);

    void show(const StatusBarContent& content) override;

    static constexpr int kHeight = 44;

    [[nodiscard]] platform::appkit::ElidedLabel* titleView() const { return title_; }
    [[nodiscard]] platform::appkit::ElidedLabel* subtitleView() const { return subtitle_; }
    [[nodiscard]] QProgressBar* progressView() const { return progress_; }

private:
    platform::appkit::ElidedLabel* title_ = nullptr;
    platform::appkit::ElidedLabel* subtitle_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

} // namespace shell
