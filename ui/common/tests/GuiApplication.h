#pragma once

#include <QGuiApplication>

namespace qvtest {

// One GUI application object for the test program, for tests that lay out text (fonts need
// it); made on first use and kept until exit.
inline QGuiApplication& guiApplication() {
    static int argc = 1;
    static char name[] = "qv_ui_common_tests";
    static char* argv[] = {name, nullptr};
    if (auto* existing = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return *existing;
    }
    static QGuiApplication app(argc, argv);
    return app;
}

} // namespace qvtest
