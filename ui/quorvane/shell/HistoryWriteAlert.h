#pragma once

#include "core/api/ScopedSubscription.h"

#include <memory>

namespace ui {
class AlertPresenter;
} // namespace ui

namespace shell {

// Tells the user once writing the history starts to fail (a full disk, say): received
// messages are kept until the file takes them, which he should know before he quits. One
// alert at a time: a disk that keeps failing does not stack them.
class HistoryWriteAlert final {
public:
    explicit HistoryWriteAlert(ui::AlertPresenter& alerts);
    HistoryWriteAlert(const HistoryWriteAlert&) = delete;
    HistoryWriteAlert& operator=(const HistoryWriteAlert&) = delete;

private:
    void writingFailed();

    ui::AlertPresenter& alerts_;
    std::shared_ptr<bool> shown_ = std::make_shared<bool>(false);
    api::ScopedSubscription failed_;
};

} // namespace shell
