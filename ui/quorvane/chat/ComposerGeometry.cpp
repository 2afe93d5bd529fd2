#include "ui/quorvane/chat/ComposerGeometry.h"

#include <algorithm>

namespace chat {

double expandingTextHeight(double usedHeight, double lineHeight, double xHeight) {
    const double cap = 5.0 * lineHeight + xHeight;
    const double wanted = xHeight + usedHeight;
    return std::max(kMinimumComposerHeight, std::min(wanted, cap));
}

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
    const int bottom = content.y() + content.height();
    ChatWindowFrames frames;
    frames.mediaTray = QRect(content.x(), bottom - tray, content.width(), tray);
    frames.composerBar = QRect(content.x(), bottom - tray - barHeight, content.width(), barHeight);
    const int logHeight = std::max(0, frames.composerBar.y() - content.y());
    frames.log = QRect(content.x(), content.y(), content.width(), logHeight);
    return frames;
}

} // namespace chat
