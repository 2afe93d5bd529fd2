#pragma once

#include <QRect>
#include <QString>

namespace chat {

// The composer grows with its text from one line up to five: the height for a laid-out text
// of usedHeight with the font's line height and x-height is x-height + usedHeight, capped at
// five lines and an x-height, and never below 28 points.
[[nodiscard]] double expandingTextHeight(double usedHeight, double lineHeight, double xHeight);

inline constexpr double kMinimumComposerHeight = 28.0;
// Between the bottom of the chat log and the top of the composer's text field.
inline constexpr int kLogGap = 8;

// The text with an emoticon's code added: "code " after an empty text or one that ends with a
// space, else " code ".
[[nodiscard]] QString textWithEmoticon(const QString& text, const QString& code);

// Where the parts of a chat window's content go (y grows downwards): the chat log on top, the
// composer bar below it and, while open, the media tray at the bottom under the bar. The log
// ends kLogGap above the text field, which sits `textFieldBottomMargin` above the bar's foot.
struct ChatWindowFrames {
    QRect log;
    QRect composerBar;
    QRect mediaTray;
};
[[nodiscard]] ChatWindowFrames chatWindowFrames(const QRect& content, int textFieldHeight,
                                                int textFieldBottomMargin, int trayHeight);

// Opening the member drawer on the window's right edge widens the window (frame) by the
// drawer's width, so that the chat column keeps its size. Where the screen's available area
// ends on the right the window moves left, and it grows no wider than that area (a window
// already wider stays as it is). Short of room, the drawer narrows so that the chat column keeps
// minimumChatWidth (or its own width, when narrower), but never below minimumDrawerWidth. An
// invalid area bounds nothing.
struct DrawerOpening {
    QRect frame;
    int drawerWidth = 0;
};
[[nodiscard]] DrawerOpening frameWithDrawerOpen(const QRect& frame, int drawerWidth,
                                                int minimumDrawerWidth, int minimumChatWidth,
                                                const QRect& available);

} // namespace chat
