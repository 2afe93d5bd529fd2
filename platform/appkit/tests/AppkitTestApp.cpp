/*
 * Makes the shared application on first use and runs its events for the tests, until a condition
 * holds or for a few passes.
 */
#include "platform/appkit/tests/AppkitTestApp.h"
#include "tests/support/RunEvents.h"
#include "tests/support/TestApplication.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/QtMainQueue.h"

#include <QEventLoop>

namespace appkittest {

QApplication& app() {
    static QApplication& application = []() -> QApplication& {
        QApplication& made = qvtest::testApplication<QApplication>();
        // Static, so that the pointer given to the binding outlives this lambda.
        static platform::QtMainQueue queue;
        platform::bindMainQueue(&queue);
        return made;
    }();
    return application;
}

bool runUntil(const std::function<bool()>& done, int guardMs) {
    app();
    return qvtest::runEventsUntil(done, guardMs);
}

void settle() {
    app();
    // Later passes pick up what earlier ones posted.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace appkittest
