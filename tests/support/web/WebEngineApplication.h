#pragma once

// Header-only, so that benchmark programs can ready the engine too.

#include "platform/web/UrlSchemes.h"
#include "tests/support/TestApplication.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QString>

namespace qvtest {

// Readies the web engine of a test or benchmark program; called before its application object
// is made. The engine runs without its sandbox, as the test environment asks (set here as well,
// since the test runner may pass only the first of the environment settings), reads our schemes
// when it starts, and shares its drawing context between views.
inline void prepareWebEngine() {
    if (!qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
             .contains(QStringLiteral("--no-sandbox"))) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + QByteArrayLiteral(" --no-sandbox"));
    }
    web::registerUrlSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// The test program's application object (see testApplication) with the engine readied
// before it is made.
inline QApplication&
webEngineApplication(std::unique_ptr<QApplication> (*make)(int& argc, char** argv) = nullptr) {
    if (QCoreApplication::instance() == nullptr) {
        prepareWebEngine();
    }
    return testApplication<QApplication>(make);
}

} // namespace qvtest
