/*
 * Works out, without touching a widget, what the bottom of a chat window shows and which items its
 * toolbar has. composePanelsFor turns the chat's state into one comparable value;
 * isReadOnlyCapability and readOnlyMessage give answers that fit its first two arguments.
 */
#include "ui/quorvane/chat/ComposePanels.h"

#include "ui/common/LocalizedStrings.h"

namespace chat {

ComposePanels composePanelsFor(bool readOnly, const QString& readOnlyText, bool onOwnAccount,
                               int trayMode) {
    ComposePanels panels;
    // Read-only wins over the tray mode: even with mode 1 or 2 the tray is out.
    if (readOnly) {
        panels.readOnlyLabelVisible = true;
        panels.readOnlyText = readOnlyText;
        panels.textFieldVisible = false;
        panels.mediaButtonVisible = false;
        panels.mediaButtonEnabled = false;
        panels.emoticonButtonVisible = false;
        panels.mediaTrayIn = false;
        return panels;
    }
    panels.mediaTrayIn = trayMode == 1 || trayMode == 2;
    // The composer comes back whatever the tray shows, so that a chat that becomes writable
    // again while the tray is open can be written in.
    panels.textFieldVisible = true;
    panels.mediaButtonEnabled = onOwnAccount;
    panels.emoticonButtonEnabled = true;
    panels.readOnlyLabelVisible = false;
    panels.mediaButtonVisible = onOwnAccount;
    panels.emoticonButtonVisible = true;
    return panels;
}

bool isReadOnlyCapability(unsigned capability) {
    // Bits 4, 8 and 16 of the mask are set. For 8 the shift gives 0x101, whose low bit is 1; for 5
    // it gives 0x808, whose low bit is 0. Values are compared whole, not as flags, so 12 is not
    // read-only. The bound comes first because shifting by the width of the type or more is
    // undefined.
    return capability <= 16 && ((0x10110U >> capability) & 1U) != 0;
}

QString readOnlyMessage(bool isGroup) {
    return isGroup ? ui::LocalizedString("You may not currently talk in this group.")
                   : ui::LocalizedString("This contact is currently blocked.");
}

std::vector<std::string> toolbarDefaultItemIdentifiers(bool isGroup) {
    return {"ToolbarAvatar",
            "",
            "ToolbarVoice",
            "ToolbarCamera",
            "ToolbarPhotos",
            "ToolbarLocation",
            "",
            isGroup ? "ToolbarSidebar" : "-"};
}

} // namespace chat
