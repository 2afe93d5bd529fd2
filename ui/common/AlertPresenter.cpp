/*
 * Queues each alert's completion and runs them oldest first, one per answer().
 */
#include "ui/common/AlertPresenter.h"

#include <utility>

namespace ui {

void RecordingAlertPresenter::present(const Alert& alert, Completion done) {
    alerts_.push_back(alert);
    waiting_.push_back(std::move(done));
}

bool RecordingAlertPresenter::answer(int button) {
    if (waiting_.empty()) {
        return false;
    }
    // Taken off the queue before it runs, so the completion may itself call present() or answer().
    Completion done = std::move(waiting_.front());
    waiting_.erase(waiting_.begin());
    if (done) {
        done(button);
    }
    return true;
}

} // namespace ui
