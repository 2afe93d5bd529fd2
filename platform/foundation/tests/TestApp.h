#pragma once

#include "tests/support/RunEvents.h"

#include <QCoreApplication>

#include <functional>

namespace platform::test {

// One application object for the whole test program, made on first use on the main
// thread and kept until exit.
inline QCoreApplication& testApp() {
    static int argc = 1;
    static char name[] = "qv_platform_foundation_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until done() holds or the guard runs out; the guard only keeps a
// broken test from hanging, it is not part of what is tested.
inline bool runUntil(const std::function<bool()>& done, int guardMs = 10000) {
    testApp();
    return qvtest::runEventsUntil(done, guardMs);
}

} // namespace platform::test
