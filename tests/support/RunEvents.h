#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>

namespace qvtest {

// Runs the application's event loop until done() holds; false when the guard ran out first
// (it only keeps a broken test from hanging). The application object must exist.
inline bool runEventsUntil(const std::function<bool()>& done, int guardMs = 20000) {
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() > guardMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

} // namespace qvtest
