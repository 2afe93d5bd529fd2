#pragma once

#include "platform/web/UrlSchemes.h"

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

} // namespace qvtest
