#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace lists {
class ContactListController;
} // namespace lists

namespace media {
class MediaTrayHost;
class MediaTrayView;
class MessagePackPanel;
} // namespace media

namespace chat {

class ChatLog;
struct ComposePanels;

// The window of one chat as its controller drives it: the chat log, the title and avatar, the
// composer, the read-only label, the media tray and the member drawer. The program's view is
// ChatWindowWidget; tests use a fake. Input goes from the view to its ChatWindowController.
class ChatWindowView {
public:
    virtual ~ChatWindowView() = default;
    ChatWindowView(const ChatWindowView&) = delete;
    ChatWindowView& operator=(const ChatWindowView&) = delete;

    [[nodiscard]] virtual ChatLog& chatLog() = 0;

    // Shows the window and brings it to the front.
    virtual void showWindow() = 0;
    // Shows the window straight into the dock without its being seen.
    virtual void showMiniaturised() = 0;
    [[nodiscard]] virtual bool isMiniaturised() const = 0;
    // Asks for the user's attention without insisting (the informational request).
    virtual void requestUserAttention() = 0;
    // Closes the window as its close button does.
    virtual void performClose() = 0;
    // The top-level window, for alerts that are sheets on it.
    [[nodiscard]] virtual const void* windowHandle() const = 0;

    // The title and the 52-point picture of the target (miniwindow and toolbar).
    virtual void setTargetDetails(const QString& title, const QImage& image) = 0;
    virtual void setComposePanels(const ComposePanels& panels) = 0;

    // The label of the window's badge in the dock; empty for none.
    [[nodiscard]] virtual QString dockBadgeLabel() const = 0;
    virtual void setDockBadgeLabel(const QString& label) = 0;

    [[nodiscard]] virtual QString composerText() const = 0;
    virtual void setComposerText(const QString& text) = 0;
    // Gives the composer the keyboard with the insertion point at the end of its text.
    virtual void focusComposerAtEnd() = 0;

    // Loads the member list's view (its awakeFromNib) and makes it fill the drawer. The list
    // outlives the view.
    virtual void setDrawerContent(lists::ContactListController& memberList) = 0;
    // The drawer's smallest, largest and present content size (width x height).
    virtual void setDrawerContentSizes(QSize minimum, QSize maximum, QSize size) = 0;
    // Opens or closes the group's member drawer; whether it is opening or open now.
    virtual bool toggleDrawer() = 0;
    // The picture of the sidebar control (the drawer's toolbar button).
    virtual void setSidebarImage(const QString& imageName) = 0;

    // The media tray's parts, which the window's tray controller drives: the window as the
    // tray sees it, the tray on screen and its message-pack panel. They live as long as the
    // view.
    [[nodiscard]] virtual media::MediaTrayHost& mediaTrayHost() = 0;
    [[nodiscard]] virtual media::MediaTrayView& mediaTrayView() = 0;
    [[nodiscard]] virtual media::MessagePackPanel& messagePackPanel() = 0;

protected:
    ChatWindowView() = default;
};

} // namespace chat
