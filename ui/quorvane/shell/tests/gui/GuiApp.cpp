/*
 * Gives the GUI tests one application object and two ways to run its events: until a condition
 * holds, or for three short rounds.
 */
#include "ui/quorvane/shell/tests/gui/GuiApp.h"
#include "tests/support/RunEvents.h"
#include "tests/support/TestApplication.h"

#include "ui/quorvane/shell/ShellApplication.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include <memory>

namespace shellgui {

QApplication& app() {
    return qvtest::testApplication<QApplication>(&shell::ShellApplication::createApplication);
}

bool runUntil(const std::function<bool()>& done, int guardMs) {
    app();
    return qvtest::runEventsUntil(done, guardMs);
}

void settle() {
    app();
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // processEvents() alone does not carry out deleteLater(), so deferred deletions are sent
        // by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace shellgui
