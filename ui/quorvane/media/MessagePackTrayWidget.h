#pragma once

#include "platform/web/ScriptReplyGuard.h"
#include "ui/quorvane/media/MessagePackTrayController.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QParallelAnimationGroup;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QWebEngineView;

namespace peercontent {
class PeerContentRoom;
} // namespace peercontent

namespace media {

class VXMPMessagePacksView;

// The message-pack panel of a chat window's tray on screen: the pack tiles (page 0) and the
// entry pages of a pack with the selector, back and send buttons (page 1), an error label with
// its retry button, and a busy mask over it all. It owns the panel's controller, which it hands
// its input to.
class MessagePackTrayWidget final : public QWidget,
                                    public MessagePackTrayView,
                                    public MessagePackPanel {
public:
    // The entries' pages share `peerContent` (the messages held back, the watchdogs'
    // measures) with the chat logs; it outlives the panel. The web getter, when given, must
    // outlive the panel; by default one of its own on the program's download cache.
    MessagePackTrayWidget(MessagePackTrayHost& host,
                          MessagePackTrayController::HistoryWriter writeHistory,
                          peercontent::PeerContentRoom& peerContent, CachedWebGet* web = nullptr,
                          QWidget* parent = nullptr);
    ~MessagePackTrayWidget() override;

    [[nodiscard]] MessagePackTrayController& controller() const { return *controller_; }

    // MessagePackPanel
    void requestMessagePackListAndClearCache(bool clear) override;
    [[nodiscard]] int selectedTabIndex() const override { return currentPage(); }

    // MessagePackTrayView
    void showPage(int page) override;
    [[nodiscard]] int currentPage() const override;
    void setMaskVisible(bool visible, bool animated) override;
    void showError(const QString& text) override;
    void hideError() override;
    void setPacks(const std::vector<std::shared_ptr<ui::VXMessagePack>>& packs) override;
    void setMessages(const std::vector<ui::VXMessagePackMessage>& messages) override;
    void scrollToMessage(int index) override;
    void setSelector(bool visible, bool previousEnabled, bool nextEnabled) override;
    void setSendButtonEnabled(bool enabled) override;
    void evaluateInVisibleEntry(const QString& script,
                                std::function<void(const QString&)> done) override;

    // For tests and screenshots.
    [[nodiscard]] bool isMaskVisible() const;
    [[nodiscard]] QString errorText() const;
    [[nodiscard]] bool isErrorVisible() const;
    [[nodiscard]] std::vector<VXMPMessagePacksView*> tiles() const;
    [[nodiscard]] const std::vector<QWebEngineView*>& entryViews() const { return entryViews_; }
    [[nodiscard]] QWidget& entryContainer() const { return *entryContainer_; }
    [[nodiscard]] QPushButton& sendButton() const { return *sendButton_; }
    // Whether the entry's page shows (has loaded) the sentence of an entry held back for
    // running away.
    [[nodiscard]] bool isEntryWithheld(std::size_t index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Return or Enter given to the tray itself (its buttons pass it on) presses Send, the
    // page's default button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Return or Enter, without modifiers and not repeated, on the entries' page while Send can
    // be pressed.
    [[nodiscard]] bool sendsOnEnter(const QKeyEvent& event) const;
    [[nodiscard]] bool isEntryView(const QObject* object) const;
    // A key that an entry page takes: Send too when the page's focus is in a one-line field.
    void enterOnEntryPage(QWebEngineView& view, const QKeyEvent& event);
    void layoutEntries();
    void layoutTiles();
    void selectTile(VXMPMessagePacksView* tile);

    peercontent::PeerContentRoom& peerContent_;
    std::unique_ptr<CachedWebGet> ownWeb_;
    QStackedWidget* pages_ = nullptr;
    QScrollArea* packScroll_ = nullptr;
    QWidget* packGrid_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QPushButton* retryButton_ = nullptr;
    QWidget* entryContainer_ = nullptr;
    QToolButton* previousButton_ = nullptr;
    QToolButton* nextButton_ = nullptr;
    QPushButton* sendButton_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QWidget* mask_ = nullptr;
    std::vector<QWebEngineView*> entryViews_;
    int currentEntry_ = 0;
    QPointer<QParallelAnimationGroup> entrySlide_;
    std::unique_ptr<MessagePackTrayController> controller_;
    // Last: the entry views, children, go after this object and answer their pending calls.
    web::ScriptReplyGuard replies_;
};

} // namespace media
