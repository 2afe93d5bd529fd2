#include "ui/quorvane/shell/HistoryWriteAlert.h"

#include "core/api/Events.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/LocalizedStrings.h"

namespace shell {

HistoryWriteAlert::HistoryWriteAlert(ui::AlertPresenter& alerts) : alerts_(alerts) {
    failed_ = api::subscribe<api::events::MessagesUnwrittenFailed>([this] { writingFailed(); });
}

void HistoryWriteAlert::writingFailed() {
    if (*shown_) {
        return;
    }
    *shown_ = true;
    ui::Alert alert;
    alert.message = ui::LocalizedString("The conversation history cannot be written.");
    alert.informativeText = ui::LocalizedString(
        "The disk may be full. Received messages are kept and will be saved once there is room, "
        "or when Quorvane starts again if you quit before.");
    // The flag is shared so that an answer coming after this object has gone (the program
    // quitting) touches nothing freed.
    alerts_.present(alert, [shown = shown_](int) { *shown = false; });
}

} // namespace shell
