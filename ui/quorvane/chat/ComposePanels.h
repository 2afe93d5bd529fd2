#pragma once

#include <QString>

#include <string>
#include <vector>

namespace chat {

// What the bottom of a chat window shows: the composer and its buttons, or the reason why the
// user may not write.
struct ComposePanels {
    bool readOnlyLabelVisible = false;
    QString readOnlyText;
    bool textFieldVisible = true;
    bool mediaButtonVisible = true;
    bool mediaButtonEnabled = true;
    bool emoticonButtonVisible = true;
    bool emoticonButtonEnabled = true;
    // The media tray is slid in (tray mode 1 or 2 of a chat the user may write in).
    bool mediaTrayIn = false;

    friend bool operator==(const ComposePanels&, const ComposePanels&) = default;
};

// The panels of a chat: read-only chats show only the reason; the media button belongs to
// chats on the user's own account; the tray is in while its mode (0 closed, 1 message packs,
// 2 emoticons) is not 0.
[[nodiscard]] ComposePanels composePanelsFor(bool readOnly, const QString& readOnlyText,
                                             bool onOwnAccount, int trayMode);

// The read-only rule of a group member's capability: banned (4), silenced (8) and kicked (16)
// members may not write; every other value may.
[[nodiscard]] bool isReadOnlyCapability(unsigned capability);

// "You may not currently talk in this group." or "This contact is currently blocked.".
[[nodiscard]] QString readOnlyMessage(bool isGroup);

// The identifiers of the chat window's toolbar items, in order; "" is a flexible space and
// "-" a fixed one.
[[nodiscard]] std::vector<std::string> toolbarDefaultItemIdentifiers(bool isGroup);

} // namespace chat
