#include "ui/quorvane/shell/QtAlertPresenter.h"

#include "platform/appkit/AlertSheet.h"

#include <QWidget>

#include <utility>

namespace shell {

void QtAlertPresenter::present(const ui::Alert& alert, Completion done) {
    auto* parent = static_cast<QWidget*>(const_cast<void*>(alert.sheetWindow));
    platform::appkit::showAlert(parent, alert.message, alert.informativeText, alert.buttons,
                                std::move(done));
}

} // namespace shell
