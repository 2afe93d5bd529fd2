/*
 * Filters the events of the whole application and, when a top-level widget gets a close event,
 * queues a check for after its handling, which reports the window if it is then hidden or deleted.
 */
#include "platform/appkit/WindowCloseWatcher.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace platform::appkit {

WindowCloseWatcher::WindowCloseWatcher(Callback callback) : callback_(std::move(callback)) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
}

WindowCloseWatcher::~WindowCloseWatcher() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
}

bool WindowCloseWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow()) {
            // Whether the close went through is known only after the window has handled it.
            QPointer<QWidget> window(widget);
            // The guarded pointer reads null once the window is deleted, so the address is carried
            // separately for the report.
            const void* identity = widget;
            // With this as the context object, a check still queued when the watcher is destroyed
            // does not run.
            QTimer::singleShot(0, this, [this, window, identity] { check(window, identity); });
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowCloseWatcher::check(QPointer<QWidget> window, const void* identity) {
    if ((window.isNull() || !window->isVisible()) && callback_) {
        callback_(identity);
    }
}

} // namespace platform::appkit
