#include "platform/appkit/tests/AppkitTestApp.h"
#include "tests/support/RunEvents.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/QtMainQueue.h"

#include <QEventLoop>

#include <cstdlib>

namespace appkittest {

QApplication& app() {
    static int argc = 1;
    static char name[] = "qv_platform_appkit_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* made = new QApplication(argc, argv);
        static platform::QtMainQueue queue;
        platform::bindMainQueue(&queue);
        return made;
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
    }
}

} // namespace appkittest
