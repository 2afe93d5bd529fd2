#pragma once

#include "platform/web/ScriptReplyGuard.h"
#include "ui/quorvane/chatlog/ChatLogPage.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class QWebChannel;
class QJsonValue;
class QVariant;
class QWebEngineProfile;

namespace web {
class GuardedWebPage;
class ProgramCosts;
class RendererWatchdog;
} // namespace web

namespace chatlog {

class ChatLogBridge;

// The log's page in the web engine: our page, style sheet and script from the program's
// resources, the bridge on a web channel, and the row changes sent as one script call per
// turn of the main loop (held until the page has loaded). Links the user clicks go to the
// link handler, those in a rich message's frame too, and nothing else does: not a script's
// navigation, which the page's own script does not confirm as a click; the frames load only
// their own documents. The page itself never leaves its address. The frames' heights, which
// their documents tell the page, are kept by row here, for a page loaded again. A watchdog ends the
// page's renderer when it takes too much memory or time (RendererWatchdog.h); the log's own changes
// go in batches of a bounded size, one waiting in the page at a time, and heartbeats behind them
// are given their time. When the page's renderer ends, the client first hears which rows had just
// reached it (so that it finds the rich message to blame), then the page is loaded again and its
// client puts the rows back. The client hears when the page has stayed quiet for a while after the
// last rows it took.
class WebChatLogPage final : public QObject, public ChatLogPage {
public:
    using LinkHandler = std::function<void(const QUrl& url)>;

    // `costs` (what the program's watchdogs share) outlives the page.
    WebChatLogPage(QWebEngineProfile* profile, web::ProgramCosts& costs, LinkHandler linkClicked,
                   QObject* parent = nullptr);
    ~WebChatLogPage() override;

    [[nodiscard]] web::GuardedWebPage& webPage() { return *page_; }
    // The address of the log's page.
    [[nodiscard]] static QUrl pageURL();

    void load(ChatLogPageClient& client) override;
    void appendRow(ItemId id, const ui::DomNode& element) override;
    void insertRowBefore(ItemId id, ItemId before, const ui::DomNode& element) override;
    void replaceRow(ItemId old, ItemId id, const ui::DomNode& element) override;
    void updateRow(ItemId id, const ui::DomNode& element) override;
    void removeRow(ItemId id) override;
    void setScrolledToBottom(bool following) override;
    void scrollToBottomIfFollowing() override;

    // Sends the changes that wait now, when the page has loaded.
    void flush();
    // Called after each batch the page has applied (tests wait on it).
    void setAppliedHandler(std::function<void()> handler) { applied_ = std::move(handler); }

private:
    // One change of the page: 'a' append, 'i' insert before `other`, 'r' replace `other` by
    // `id`, 'u' update, 'd' remove, 's' set bScrolledToBottom, 'b' scroll when following; 0 for
    // one that was folded into a later one.
    struct Operation {
        char kind = 0;
        ItemId id = 0;
        ItemId other = 0;
        QString html;
        bool following = false;
    };
    // The row's frame height as the page last told it, for the row's element.
    [[nodiscard]] QJsonValue knownHeight(ItemId id) const;
    // Keeps the frames' heights that a batch's answer carries.
    void keepHeights(const QVariant& heard);
    void enqueue(Operation operation);
    void schedule();
    // Sends the next batch when none waits in the page.
    void sendNextBatch();
    void checkQuiet();
    void onLoadFinished(bool ok);
    void onRendererEnded(int status);
    void onRanAway();
    // The rows sent to the page that its renderer may not have settled yet, oldest first.
    [[nodiscard]] std::vector<ItemId> freshRows();
    void dropSettledRows();
    // A link click the engine reported: handed on once the page confirms the user made it.
    void confirmLinkClick(const QUrl& url);
    void clearPending();

    LinkHandler linkClicked_;
    web::GuardedWebPage* page_ = nullptr;
    QWebChannel* channel_ = nullptr;
    std::unique_ptr<ChatLogBridge> bridge_;
    ChatLogPageClient* client_ = nullptr;
    bool loaded_ = false;
    // The page had loaded before its renderer ended: the next load restores the rows.
    bool restoring_ = false;
    int restarts_ = 0;
    web::RendererWatchdog* watchdog_ = nullptr;
    // The watchdog ended the renderer; its end is reported to the client already.
    bool ranAway_ = false;
    // The client held back what was to blame for the renderer's end.
    bool heldBack_ = false;
    // Rows sent to the page, with when (RendererWatchdog::nowMs), until the page has answered
    // long enough after them.
    std::deque<std::pair<ItemId, std::int64_t>> sentRows_;
    // Batches made and not sent yet, each a script and the rows it carries.
    struct Batch {
        QString script;
        std::vector<ItemId> rows;
    };
    std::deque<Batch> batches_;
    // Batches sent to the renderer it has not answered yet, and the renderer they went to.
    int batchesInFlight_ = 0;
    // When the newest rows were sent, and whether the client heard of the quiet after them.
    std::int64_t lastSentAt_ = 0;
    bool quietTold_ = true;
    QTimer* quietTimer_ = nullptr;
    std::uint64_t generation_ = 0;
    bool scheduled_ = false;
    std::vector<Operation> pending_;
    // Row -> the waiting operation that carries its element, so that a row changed several
    // times in one turn is sent once.
    QHash<ItemId, std::size_t> carrying_;
    // The waiting scroll, when no change of bScrolledToBottom came after it.
    std::optional<std::size_t> scroll_;
    std::function<void()> applied_;
    // Rows' frame heights as the page told them.
    QHash<ItemId, int> rowHeights_;
    // Last: the page, a child, goes after this object's members and answers its pending calls.
    web::ScriptReplyGuard replies_;
};

} // namespace chatlog
