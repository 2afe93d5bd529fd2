/*
 * Computes both rectangles from the given sizes alone, for either state of the button.
 */
#include "ui/quorvane/shell/MainWindowLayout.h"

namespace shell {

MainWindowLayout MainWindowLayout::compute(QSizeF content, double statusBarHeight, QSizeF button,
                                           bool showButton) {
    // Worked out from the bottom edge up, then turned to y downwards.
    double y = statusBarHeight;
    double height = content.height() - statusBarHeight;
    if (showButton) {
        y += button.height();
        height -= button.height();
    }
    // With content height 600, status bar 20 and button 30, a shown button has bottom 20 and top
    // 550; a hidden one has bottom -10 and top 580.
    const double buttonBottom = y - button.height();
    MainWindowLayout layout;
    layout.buttonEnabled = showButton;
    layout.buttonHidden = !showButton;
    layout.pages = QRectF(0, content.height() - (y + height), content.width(), height);
    layout.notificationButton = QRectF(0, content.height() - (buttonBottom + button.height()),
                                       button.width(), button.height());
    return layout;
}

} // namespace shell
