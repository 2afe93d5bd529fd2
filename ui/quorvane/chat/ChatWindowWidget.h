#pragma once

#include "ui/quorvane/chat/ChatWindowView.h"
#include "ui/quorvane/chat/ExpandingTextView.h"

#include <QImage>
#include <QMainWindow>

#include <memory>

class QDockWidget;
class QLabel;
class QListWidget;
class QToolButton;

namespace chatlog {
class ChatLogWidget;
} // namespace chatlog

namespace chat {

class ChatComposerBar;
class ChatLogViewAdapter;
class ChatWindowController;
class StandInMediaTray;

// The chat window on screen: a toolbar with the target's avatar and the voice, camera, photo
// and location controls (and, for a group, the member drawer's), the chat log, the composer
// bar with the media and emoticon buttons or the read-only label, and the media tray. It
// draws and forwards input to its controller; Escape closes it as its close button does.
class ChatWindowWidget final : public QMainWindow,
                               public ChatWindowView,
                               private ExpandingTextViewEventDelegate {
public:
    explicit ChatWindowWidget(ChatWindowController& controller);
    ~ChatWindowWidget() override;

    // ChatWindowView
    ChatLog& chatLog() override;
    void showWindow() override;
    void showMiniaturised() override;
    [[nodiscard]] bool isMiniaturised() const override;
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
    bool toggleDrawer() override;

    // The page's HTML, put on the clipboard as plain text.
    void copyChatHTML();

    [[nodiscard]] ExpandingTextView& textField() const { return *textField_; }
    [[nodiscard]] chatlog::ChatLogWidget& chatLogWidget() const { return *logWidget_; }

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

    ChatWindowController& controller_;
    QWidget* content_ = nullptr;
    chatlog::ChatLogWidget* logWidget_ = nullptr;
    std::unique_ptr<ChatLogViewAdapter> log_;
    ChatComposerBar* composerBar_ = nullptr;
    ExpandingTextView* textField_ = nullptr;
    QToolButton* mediaButton_ = nullptr;
    QToolButton* emoticonButton_ = nullptr;
    QLabel* readOnlyLabel_ = nullptr;
    StandInMediaTray* tray_ = nullptr;
    bool trayIn_ = false;
    QDockWidget* drawer_ = nullptr;
    QListWidget* memberList_ = nullptr;
    QToolButton* sidebarButton_ = nullptr;
    QLabel* avatarLabel_ = nullptr;
    QImage targetImage_;
    QString badgeLabel_;
    bool wasMinimised_ = false;
};

} // namespace chat
