#include "platform/foundation/QtMainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace platform {

void QtMainQueue::post(std::function<void()> task) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !task) {
        // Without an application nothing would ever run the task: the process is ending.
        return;
    }
    // A queued call runs in the receiver's thread, after the current event, even when
    // posted from the main thread itself.
    QMetaObject::invokeMethod(
        app, [task = std::move(task)] { runGuarded(task, "main queue"); }, Qt::QueuedConnection);
}

bool QtMainQueue::isMainThread() const {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace platform
