/*
 * Pure arithmetic and text rules for the composer, the stacking of the window's content and the
 * opening of the drawer. Each function depends only on its arguments and the shared constants, so
 * no call order is needed.
 */
#include "ui/quorvane/chat/ComposerGeometry.h"

#include <algorithm>

namespace chat {

// With a line height of 16 and an x-height of 8 the cap is 88: 48 of used text gives 56, and 160
// gives 88. The minimum is applied last, so it wins even over a smaller cap.
double expandingTextHeight(double usedHeight, double lineHeight, double xHeight) {
    const double cap = 5.0 * lineHeight + xHeight;
    const double wanted = xHeight + usedHeight;
    return std::max(kMinimumComposerHeight, std::min(wanted, cap));
}

// "hi" and ":)" give "hi :) ". The trailing space means that a second emoticon adds no extra one
// before it.
QString textWithEmoticon(const QString& text, const QString& code) {
    if (text.isEmpty() || text.endsWith(QLatin1Char(' '))) {
        return text + code + QLatin1Char(' ');
    }
    return text + QLatin1Char(' ') + code + QLatin1Char(' ');
}

ChatWindowFrames chatWindowFrames(const QRect& content, int textFieldHeight,
                                  int textFieldBottomMargin, int trayHeight) {
    const int tray = std::max(trayHeight, 0);
    const int barHeight =
        std::max(textFieldHeight, 0) + std::max(textFieldBottomMargin, 0) + kLogGap;
    // Computed from y and height because QRect::bottom() is one less. Tray and bar are stacked
    // upwards from here and the log takes what remains, down to zero when there is no room.
    const int bottom = content.y() + content.height();
    ChatWindowFrames frames;
    frames.mediaTray = QRect(content.x(), bottom - tray, content.width(), tray);
    frames.composerBar = QRect(content.x(), bottom - tray - barHeight, content.width(), barHeight);
    const int logHeight = std::max(0, frames.composerBar.y() - content.y());
    frames.log = QRect(content.x(), content.y(), content.width(), logHeight);
    return frames;
}

DrawerOpening frameWithDrawerOpen(const QRect& frame, int drawerWidth, int minimumDrawerWidth,
                                  int minimumChatWidth, const QRect& available) {
    const int chatWidth = frame.width();
    int width = chatWidth + drawerWidth;
    if (available.isValid()) {
        // The window grows no wider than the screen area, yet one that is already wider keeps its
        // width.
        width = std::min(width, std::max(available.width(), chatWidth));
    }
    // When growth is limited, the drawer takes its room from the chat. A 600 wide chat on a 600
    // wide area, with a chat minimum of 400 and a drawer of 250, leaves the drawer 200. The
    // drawer's own minimum comes last and may push the chat below its minimum.
    const int keep = std::min(chatWidth, minimumChatWidth);
    const int drawer = std::max(minimumDrawerWidth, std::min(drawerWidth, width - keep));
    int x = frame.x();
    // Moves the window left just enough to fit: at x 900 and width 850 on an area from 0 to 1280,
    // x becomes 430.
    if (available.isValid() && x + width > available.x() + available.width()) {
        x = std::max(available.x(), available.x() + available.width() - width);
    }
    return {QRect(x, frame.y(), width, frame.height()), drawer};
}

} // namespace chat
