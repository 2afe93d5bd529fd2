#pragma once

#include <QApplication>

namespace notificationstest {

// One application object for the test program, made on first use and never destroyed: the
// web engine that the chat windows link in leaves a shared GL context behind whose clean-up
// at exit would run after the application's own.
inline QApplication& testApplication() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return *existing;
    }
    static int argc = 1;
    static char name[] = "qv_ui_quorvane_notifications_gui_tests";
    static char* argv[] = {name, nullptr};
    return *new QApplication(argc, argv);
}

} // namespace notificationstest
