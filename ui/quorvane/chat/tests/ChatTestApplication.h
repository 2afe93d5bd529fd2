#pragma once

#include <QApplication>

namespace chattest {

// One application object for the test program (pictures, fonts and widgets need it); made on
// first use and kept until exit.
inline QApplication& testApplication() {
    static int argc = 1;
    static char name[] = "qv_ui_quorvane_chat_tests";
    static char* argv[] = {name, nullptr};
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return *existing;
    }
    static QApplication app(argc, argv);
    return app;
}

} // namespace chattest
