#pragma once

#include <QRectF>
#include <QSizeF>

namespace shell {

// Where the main window's pages and its notification button go. The content area holds the
// status bar along its bottom edge and the pages above it; the notification button, when
// shown, sits directly above the status bar and the pages give up its height; when hidden it
// lies behind the status bar. Rectangles are in the content area's coordinates, y downwards.
struct MainWindowLayout {
    QRectF pages;
    QRectF notificationButton;
    bool buttonEnabled = false;
    bool buttonHidden = true;

    [[nodiscard]] static MainWindowLayout compute(QSizeF content, double statusBarHeight,
                                                  QSizeF button, bool showButton);
};

} // namespace shell
