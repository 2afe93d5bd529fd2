#pragma once

#include "ui/common/AlertPresenter.h"

#include <QIcon>

namespace shell {

// Alerts and sheets as Qt message boxes. An alert's sheetWindow is the QWidget of the
// window it is a sheet on (what the windows give as their windowHandle()). Informational
// alerts show the application's icon; warnings and critical alerts their own signs.
class QtAlertPresenter final : public ui::AlertPresenter {
public:
    void present(const ui::Alert& alert, Completion done) override;

    // The picture of informational alerts.
    [[nodiscard]] static const QIcon& applicationIcon();
};

} // namespace shell
