#include "platform/appkit/WindowKeys.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeySequence>
#include <QMessageBox>
#include <QShortcut>
#include <QWidget>

#include <utility>

namespace platform::appkit {

namespace {

// Marks a window that has its keys, so that showing it again adds nothing.
constexpr char kEquipped[] = "qv.windowKeys";

bool isOrdinaryWindow(const QWidget& widget) {
    if (!widget.isWindow()) {
        return false;
    }
    switch (widget.windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

// Whether the window already binds that key itself, through a shortcut or an action of its
// own: two bindings of one key in a window would cancel each other out.
bool bindsKey(const QWidget& window, const QKeySequence& key) {
    for (const QShortcut* shortcut : window.findChildren<QShortcut*>()) {
        if (shortcut->key() == key && shortcut->context() != Qt::WidgetShortcut) {
            return true;
        }
    }
    for (const QAction* action : window.actions()) {
        if (action->shortcuts().contains(key)) {
            return true;
        }
    }
    return false;
}

void addKey(QWidget& window, const QKeySequence& key) {
    auto* const action = new QAction(&window);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, &window, [&window] { window.close(); });
    window.addAction(action);
}

} // namespace

WindowKeys::WindowKeys(KeepsEscape keepsEscape) : keepsEscape_(std::move(keepsEscape)) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
}

WindowKeys::~WindowKeys() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
}

void WindowKeys::equip(QWidget& window) const {
    // Alerts answer their keys themselves.
    if (!isOrdinaryWindow(window) || window.property(kEquipped).toBool() ||
        qobject_cast<QMessageBox*>(&window) != nullptr) {
        return;
    }
    window.setProperty(kEquipped, true);
    const QKeySequence close(Qt::CTRL | Qt::Key_W);
    if (!bindsKey(window, close)) {
        addKey(window, close);
    }
    // A dialog cancels on Escape by itself.
    const QKeySequence escape(Qt::Key_Escape);
    if (qobject_cast<QDialog*>(&window) == nullptr && !(keepsEscape_ && keepsEscape_(window)) &&
        !bindsKey(window, escape)) {
        addKey(window, escape);
    }
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        equip(*static_cast<QWidget*>(watched));
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform::appkit
