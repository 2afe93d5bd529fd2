#pragma once

// Header-only, like the other web test helpers.

#include "tests/support/RunEvents.h"

#include <QString>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <gtest/gtest.h>

namespace qvtest {

// The script's result in the page, waited for; by default in the page's own script world,
// where its bridge is. A script that never answers fails the test.
inline QVariant pageScript(QWebEnginePage& page, const QString& script,
                           quint32 world = QWebEngineScript::ApplicationWorld) {
    QVariant result;
    bool done = false;
    page.runJavaScript(script, world, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    EXPECT_TRUE(runEventsUntil([&] { return done; })) << script.toStdString();
    return result;
}

} // namespace qvtest
