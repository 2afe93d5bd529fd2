#pragma once

#include <QGuiApplication>

namespace qvtest {

// One GUI application object for the test program (pictures and fonts need it); made on
// first use and kept until exit. The widget tests make their own QApplication instead.
inline QGuiApplication& listsApplication() {
    static int argc = 1;
    static char name[] = "qv_ui_quorvane_lists_common_tests";
    static char* argv[] = {name, nullptr};
    if (auto* existing = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return *existing;
    }
    static QGuiApplication app(argc, argv);
    return app;
}

} // namespace qvtest
