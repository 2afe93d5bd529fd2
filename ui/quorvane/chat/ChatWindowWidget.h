#pragma once

#include "ui/quorvane/chat/ChatWindowView.h"
#include "ui/quorvane/chat/ExpandingTextView.h"
#include "ui/quorvane/lists/menus/MenuServices.h"
#include "ui/quorvane/media/MediaTrayController.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QWindow>

#include <memory>

class QDockWidget;
class QLabel;
class QToolButton;

namespace chatlog {
class ChatLogEnvironment;
class ChatLogWidget;
} // namespace chatlog

namespace lists {
class ContactListWidget;
} // namespace lists

namespace media {
class EmoticonPanelController;
class MediaTrayWidget;
class MessagePackTrayWidget;
} // namespace media

namespace chat {

class ChatComposerBar;
class ChatLogViewAdapter;
class ChatWindowController;

// The chat window on screen: a toolbar with the target's avatar and the voice, camera, photo
// and location controls (and, for a group, the member drawer's), the chat log, the composer
// bar with the media and emoticon buttons or the read-only label, and the media tray with the
// message packs and the emoticons, which the controller's tray slides. It draws and forwards
// input to its controller; Escape closes it as its close button does.
class ChatWindowWidget final : public QMainWindow,
                               public ChatWindowView,
                               public media::MediaTrayHost,
                               private ExpandingTextViewEventDelegate {
public:
    // The log reads the desktop through the environment, which must outlive the window.
    ChatWindowWidget(ChatWindowController& controller, chatlog::ChatLogEnvironment& logEnvironment);
    // The log on the program's shared desktop environment.
    explicit ChatWindowWidget(ChatWindowController& controller);
    ~ChatWindowWidget() override;

    // ChatWindowView
    ChatLog& chatLog() override;
    void showWindow() override;
    void showMiniaturised() override;
    [[nodiscard]] bool isMiniaturised() const override { return miniaturised_; }
    void requestUserAttention() override;
    void performClose() override;
    [[nodiscard]] const void* windowHandle() const override { return this; }
    void setTargetDetails(const QString& title, const QImage& image) override;
    void setComposePanels(const ComposePanels& panels) override;
    [[nodiscard]] QString dockBadgeLabel() const override { return badgeLabel_; }
    void setDockBadgeLabel(const QString& label) override;
    [[nodiscard]] QString composerText() const override;
    void setComposerText(const QString& text) override;
    void focusComposerAtEnd() override;
    void setDrawerContent(lists::ContactListController& memberList) override;
    void setDrawerContentSizes(QSize minimum, QSize maximum, QSize size) override;
    bool toggleDrawer() override;
    void setSidebarImage(const QString& imageName) override;
    [[nodiscard]] media::MediaTrayHost& mediaTrayHost() override { return *this; }
    [[nodiscard]] media::MediaTrayView& mediaTrayView() override;
    [[nodiscard]] media::MessagePackPanel& messagePackPanel() override;

    // media::MediaTrayHost
    void resizeTextFieldToFit() override;
    [[nodiscard]] int composerBarHeight() const override;
    void resizeGutterToHeight(int height) override;
    void setComposerBarEnabled(bool enabled) override;

    // The page's HTML, put on the clipboard as plain text.
    void copyChatHTML();
    // What the member list's contact menus reach (details, the delete question's window).
    void setMemberMenus(const lists::MenuServices& menus) { memberMenus_ = menus; }

    [[nodiscard]] ExpandingTextView& textField() const { return *textField_; }
    [[nodiscard]] QToolButton* emoticonButton() const { return emoticonButton_; }
    [[nodiscard]] chatlog::ChatLogWidget& chatLogWidget() const { return *logWidget_; }
    [[nodiscard]] media::MediaTrayWidget& trayWidget() const { return *tray_; }
    [[nodiscard]] QDockWidget* drawer() const { return drawer_; }
    // The drawer's member list; null until the drawer is first opened.
    [[nodiscard]] lists::ContactListWidget* memberList() const { return memberList_; }
    [[nodiscard]] QToolButton* sidebarButton() const { return sidebarButton_; }
    [[nodiscard]] media::MessagePackTrayWidget& packPanel() const { return *packs_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildToolbar();
    void buildContent();
    // ExpandingTextViewEventDelegate
    void expandingTextViewSizeChanged() override;
    void expandingTextViewOnEnterKey() override;
    void layoutContent();
    void updateWindowIcon();
    // Follows the window system's word on the window: its state and whether it is exposed.
    void watchWindowSystem();
    // Out of sight: minimised and not exposed. Coming back into sight tells the controller.
    void updateMiniaturised();

    ChatWindowController& controller_;
    chatlog::ChatLogEnvironment& logEnvironment_;
    QWidget* content_ = nullptr;
    chatlog::ChatLogWidget* logWidget_ = nullptr;
    std::unique_ptr<ChatLogViewAdapter> log_;
    ChatComposerBar* composerBar_ = nullptr;
    ExpandingTextView* textField_ = nullptr;
    QToolButton* mediaButton_ = nullptr;
    QToolButton* emoticonButton_ = nullptr;
    QLabel* readOnlyLabel_ = nullptr;
    class PackTrayHost;
    std::unique_ptr<PackTrayHost> packHost_;
    media::MessagePackTrayWidget* packs_ = nullptr;
    std::unique_ptr<media::EmoticonPanelController> emoticons_;
    media::MediaTrayWidget* tray_ = nullptr;
    // The chat log ends above the tray: the tray is in and its slide has finished.
    bool trayIn_ = false;
    QDockWidget* drawer_ = nullptr;
    lists::ContactListWidget* memberList_ = nullptr;
    lists::MenuServices memberMenus_;
    // The drawer's first width, taken when it first opens.
    int drawerWidth_ = 0;
    // The drawer's width when it last closed, for its next opening.
    int lastDrawerWidth_ = 0;
    // What opening the drawer added to the window's width and took from its x, given back
    // when it closes.
    int drawerGrowth_ = 0;
    int drawerShift_ = 0;
    QToolButton* sidebarButton_ = nullptr;
    QLabel* avatarLabel_ = nullptr;
    QImage targetImage_;
    QString badgeLabel_;
    QPointer<QWindow> watchedWindow_;
    bool miniaturised_ = false;
};

} // namespace chat
