#include "platform/appkit/WindowTitleWidth.h"

#include <QApplication>
#include <QFontMetrics>
#include <QWidget>

namespace platform::appkit {

namespace {

// The frame's icon on the left and its three buttons on the right, with their spacing.
constexpr int kFrameAllowance = 120;

} // namespace

QString shownWindowTitle(const QWidget& window) {
    QString title = window.windowTitle();
    title.remove(QStringLiteral("[*]"));
    const QString application = QGuiApplication::applicationDisplayName();
    if (title.isEmpty()) {
        return application;
    }
    if (!application.isEmpty() && !title.endsWith(application)) {
        // As Qt joins them for the window manager.
        title += QStringLiteral(" \u2014 ") + application;
    }
    return title;
}

int widthForWholeTitle(const QWidget& window) {
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(shownWindowTitle(window)) + kFrameAllowance;
}

} // namespace platform::appkit
