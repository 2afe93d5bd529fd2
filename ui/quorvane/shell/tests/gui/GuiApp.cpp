#include "ui/quorvane/shell/tests/gui/GuiApp.h"
#include "tests/support/RunEvents.h"

#include "ui/quorvane/shell/ShellApplication.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include <memory>

namespace shellgui {

QApplication& app() {
    static int argc = 1;
    static char name[] = "qv_ui_quorvane_shell_gui_tests";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: Qt cannot be torn down among the static destructors.
    static QApplication* const application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return shell::ShellApplication::createApplication(argc, argv).release();
    }();
    return *application;
}

bool runUntil(const std::function<bool()>& done, int guardMs) {
    app();
    return qvtest::runEventsUntil(done, guardMs);
}

void settle() {
    app();
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace shellgui
