#include "ui/quorvane/chatlog/WebChatLogPage.h"

#include "platform/web/BundleScheme.h"
#include "platform/web/GuardedWebPage.h"
#include "platform/web/RendererWatchdog.h"
#include "ui/common/DomNode.h"
#include "ui/quorvane/chatlog/ChatLogBridge.h"
#include "ui/quorvane/chatlog/ChatLogRequestFilter.h"
#include "ui/quorvane/chatlog/RichMessageFrame.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <utility>

namespace chatlog {

namespace {

QJsonValue rowKey(ItemId id) {
    return QString::number(id);
}

// The page's own script and the channel's run in the application's script world, where the
// bridge is; the page's document cannot reach it. Rich messages live in frames of their own.
constexpr quint32 kPageWorld = QWebEngineScript::ApplicationWorld;

QString resourceText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A renderer that keeps ending (a page that crashes it every time) is not started forever.
// Ends that held back the message to blame do not count: the next page runs without it.
constexpr int kMaxRestarts = 8;

// How long a row stays to blame for a renderer that runs away: its frame loads and runs its
// scripts after the row reaches the page, so a row is cleared only by a heartbeat sent this
// long after it that the page answered.
constexpr std::int64_t kSettleMs = 1000;

// How long the page must answer after the newest rows before it counts as quiet: a suspect
// brought back alone stands this long on trial.
constexpr std::int64_t kQuietMs = 5000;

// The most changes in one script call: a long log put back after a restart, or a burst of
// thousands of messages, goes in many short calls, and the watchdog's heartbeats run between
// them, so that no call holds a renderer on a busy machine near its limit.
constexpr qsizetype kMaxOperationsPerBatch = 200;

} // namespace

QUrl WebChatLogPage::pageURL() {
    return QUrl(web::bundleURL(QStringLiteral("chatlog/ChatLogView.html")));
}

WebChatLogPage::WebChatLogPage(QWebEngineProfile* profile, web::ProgramCosts& costs,
                               LinkHandler linkClicked, QObject* parent)
    : QObject(parent) {
    linkClicked_ = std::move(linkClicked);
    page_ = new web::GuardedWebPage(
        profile, pageURL(), [this](const QUrl& url) { confirmLinkClick(url); }, this);
    page_->setFrameFilter(&isRichFrameDocument);
    // A link clicked in a card opens as one in a text message does, once the page has heard
    // the same click from the frame.
    page_->setFrameLinkHandler([this](const QUrl& url) { confirmLinkClick(url); });
    page_->setUrlRequestInterceptor(new ChatLogRequestFilter(this));
    QWebEngineScript pageScript;
    pageScript.setName(QStringLiteral("ChatLogView"));
    pageScript.setWorldId(kPageWorld);
    pageScript.setInjectionPoint(QWebEngineScript::DocumentReady);
    pageScript.setRunsOnSubFrames(false);
    pageScript.setSourceCode(resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + u'\n' +
                             resourceText(QStringLiteral(":/chatlog/ChatLogView.js")));
    page_->scripts().insert(pageScript);
    connect(page_, &QWebEnginePage::loadFinished, this, &WebChatLogPage::onLoadFinished);
    connect(page_, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                onRendererEnded(static_cast<int>(status));
            });
    watchdog_ = new web::RendererWatchdog(
        *page_, kPageWorld, costs, [this](web::RendererWatchdog::Cause) { onRanAway(); }, this);
    quietTimer_ = new QTimer(this);
    quietTimer_->setInterval(250);
    connect(quietTimer_, &QTimer::timeout, this, &WebChatLogPage::checkQuiet);
}

void WebChatLogPage::checkQuiet() {
    if (!loaded_ || quietTold_ || !batches_.empty() || batchesInFlight_ > 0) {
        return;
    }
    if (watchdog_->answeredSentAt() >= lastSentAt_ + kQuietMs) {
        quietTold_ = true;
        quietTimer_->stop();
        if (client_ != nullptr) {
            client_->pageQuiet();
        }
    }
}

WebChatLogPage::~WebChatLogPage() {
    // The page goes after this object: what it signals while it goes is not ours to hear.
    page_->disconnect(this);
    if (channel_ != nullptr && bridge_) {
        channel_->deregisterObject(bridge_.get());
    }
}

void WebChatLogPage::load(ChatLogPageClient& client) {
    if (client_ != nullptr) {
        return;
    }
    client_ = &client;
    bridge_ = std::make_unique<ChatLogBridge>(client);
    channel_ = new QWebChannel(this);
    channel_->registerObject(QString::fromLatin1(ChatLogBridge::kName), bridge_.get());
    page_->setWebChannel(channel_, kPageWorld);
    page_->loadOnce();
}

void WebChatLogPage::onLoadFinished(bool ok) {
    if (!ok || loaded_) {
        return;
    }
    loaded_ = true;
    lastSentAt_ = web::RendererWatchdog::nowMs();
    quietTold_ = false;
    quietTimer_->start();
    if (restoring_) {
        restoring_ = false;
        // The client puts in every row as it stands now, what changed meanwhile included.
        clearPending();
        batches_.clear();
        if (client_ != nullptr) {
            client_->pageReloaded();
        }
    } else if (client_ != nullptr) {
        client_->pageLoaded();
    }
    flush();
}

void WebChatLogPage::dropSettledRows() {
    const std::int64_t settled = watchdog_->answeredSentAt();
    while (!sentRows_.empty() && sentRows_.front().second + kSettleMs <= settled) {
        sentRows_.pop_front();
    }
}

std::vector<ItemId> WebChatLogPage::freshRows() {
    dropSettledRows();
    std::vector<ItemId> fresh;
    fresh.reserve(sentRows_.size());
    for (const auto& row : sentRows_) {
        fresh.push_back(row.first);
    }
    return fresh;
}

void WebChatLogPage::onRanAway() {
    ranAway_ = true;
    heldBack_ = client_ != nullptr && client_->rendererEnded(freshRows(), true);
}

void WebChatLogPage::onRendererEnded(int status) {
    // Whatever the renderer showed or was about to apply is gone with it.
    const bool ranAway = std::exchange(ranAway_, false);
    bool heldBack = std::exchange(heldBack_, false);
    if (client_ == nullptr) {
        return;
    }
    if (!ranAway && status != QWebEnginePage::NormalTerminationStatus) {
        heldBack = client_->rendererEnded(freshRows(), false);
    }
    sentRows_.clear();
    batches_.clear();
    ++generation_;
    batchesInFlight_ = 0;
    watchdog_->setOwnWorkPending(false);
    // An end that held back the content to blame is not a page that crashes every time.
    if (!heldBack && restarts_ >= kMaxRestarts) {
        return;
    }
    if (!heldBack) {
        ++restarts_;
    }
    restoring_ = restoring_ || loaded_;
    loaded_ = false;
    // Loaded from the main loop, not from inside the engine's report.
    QTimer::singleShot(0, this, [this] { page_->loadAgain(); });
}

void WebChatLogPage::confirmLinkClick(const QUrl& url) {
    // The engine reports a script's navigation as a link click too: only a link that the user
    // clicked, as the page's own script saw it, opens, and each click opens one address.
    page_->runJavaScript(QStringLiteral("chatLogTakeLinkClick()"), kPageWorld,
                         [alive = replies_.watch(), this, url](const QVariant& clicked) {
                             if (!alive.expired() && linkClicked_ &&
                                 QUrl(clicked.toString()) == url) {
                                 linkClicked_(url);
                             }
                         });
}

void WebChatLogPage::clearPending() {
    pending_.clear();
    carrying_.clear();
    scroll_.reset();
}

void WebChatLogPage::enqueue(Operation operation) {
    const char kind = operation.kind;
    if (kind == 'a' || kind == 'i' || kind == 'r' || kind == 'u') {
        carrying_.insert(operation.id, pending_.size());
    } else if (kind == 'd') {
        carrying_.remove(operation.id);
    } else if (kind == 's') {
        scroll_.reset();
    } else if (kind == 'b') {
        if (scroll_) {
            // Scrolling once after the later rows does what scrolling twice would.
            pending_[*scroll_].kind = 0;
        }
        scroll_ = pending_.size();
    }
    pending_.push_back(std::move(operation));
    schedule();
}

void WebChatLogPage::schedule() {
    if (scheduled_ || !loaded_) {
        return;
    }
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        flush();
    });
}

void WebChatLogPage::flush() {
    if (!loaded_ || pending_.empty()) {
        return;
    }
    QJsonArray operations;
    std::vector<ItemId> rows;
    const auto cut = [&] {
        if (operations.isEmpty()) {
            return;
        }
        const QByteArray json = QJsonDocument(operations).toJson(QJsonDocument::Compact);
        batches_.push_back(
            {QStringLiteral("chatLogApply(%1);").arg(QString::fromUtf8(json)), std::move(rows)});
        operations = QJsonArray();
        rows.clear();
    };
    for (const Operation& operation : pending_) {
        const QString kind(QChar::fromLatin1(operation.kind));
        switch (operation.kind) {
        case 'a':
        case 'u':
            operations.append(
                QJsonArray{kind, rowKey(operation.id), operation.html, knownHeight(operation.id)});
            rows.push_back(operation.id);
            break;
        case 'i':
        case 'r':
            operations.append(QJsonArray{kind, rowKey(operation.id), rowKey(operation.other),
                                         operation.html, knownHeight(operation.id)});
            rows.push_back(operation.id);
            break;
        case 'd':
            operations.append(QJsonArray{kind, rowKey(operation.id)});
            break;
        case 's':
            operations.append(QJsonArray{kind, operation.following});
            break;
        case 'b':
            operations.append(QJsonArray{kind});
            break;
        default:
            break;
        }
        if (operations.size() >= kMaxOperationsPerBatch) {
            cut();
        }
    }
    cut();
    clearPending();
    sendNextBatch();
}

void WebChatLogPage::sendNextBatch() {
    if (!loaded_ || batchesInFlight_ > 0 || batches_.empty()) {
        return;
    }
    Batch batch = std::move(batches_.front());
    batches_.pop_front();
    const std::int64_t now = web::RendererWatchdog::nowMs();
    for (const ItemId id : batch.rows) {
        sentRows_.emplace_back(id, now);
    }
    if (!batch.rows.empty()) {
        lastSentAt_ = now;
        if (quietTold_) {
            quietTold_ = false;
            quietTimer_->start();
        }
    }
    dropSettledRows();
    ++batchesInFlight_;
    watchdog_->setOwnWorkPending(true);
    page_->runJavaScript(
        batch.script, kPageWorld,
        [alive = replies_.watch(), this, generation = generation_](const QVariant& heard) {
            if (alive.expired()) {
                return;
            }
            if (generation == generation_) {
                keepHeights(heard);
            }
            if (generation == generation_ && --batchesInFlight_ == 0) {
                watchdog_->setOwnWorkPending(false);
                sendNextBatch();
            }
            if (applied_) {
                applied_();
            }
        });
}

QJsonValue WebChatLogPage::knownHeight(ItemId id) const {
    const auto known = rowHeights_.constFind(id);
    return known != rowHeights_.constEnd() ? QJsonValue(*known) : QJsonValue();
}

void WebChatLogPage::keepHeights(const QVariant& heard) {
    // The page's own script answers; its numbers are still checked before they are kept.
    constexpr int kMaxHeight = 4000;
    const QVariantList list = heard.toList();
    for (const QVariant& entry : list) {
        const QVariantList pair = entry.toList();
        if (pair.size() != 2) {
            continue;
        }
        bool idOk = false;
        bool heightOk = false;
        const ItemId id = pair[0].toString().toULongLong(&idOk);
        const double height = pair[1].toDouble(&heightOk);
        if (idOk && heightOk && height >= 0 && height <= kMaxHeight) {
            rowHeights_.insert(id, static_cast<int>(height));
        }
    }
}

void WebChatLogPage::appendRow(ItemId id, const ui::DomNode& element) {
    enqueue({'a', id, 0, element.outerHTML(), false});
}

void WebChatLogPage::insertRowBefore(ItemId id, ItemId before, const ui::DomNode& element) {
    enqueue({'i', id, before, element.outerHTML(), false});
}

void WebChatLogPage::replaceRow(ItemId old, ItemId id, const ui::DomNode& element) {
    // The page's script reads 'r' as (old, new).
    if (old != id) {
        rowHeights_.remove(old);
    }
    enqueue({'r', id, old, element.outerHTML(), false});
}

void WebChatLogPage::updateRow(ItemId id, const ui::DomNode& element) {
    const auto carrier = carrying_.constFind(id);
    if (carrier != carrying_.constEnd()) {
        pending_[*carrier].html = element.outerHTML();
        return;
    }
    enqueue({'u', id, 0, element.outerHTML(), false});
}

void WebChatLogPage::removeRow(ItemId id) {
    rowHeights_.remove(id);
    enqueue({'d', id, 0, {}, false});
}

void WebChatLogPage::setScrolledToBottom(bool following) {
    enqueue({'s', 0, 0, {}, following});
}

void WebChatLogPage::scrollToBottomIfFollowing() {
    enqueue({'b', 0, 0, {}, false});
}

} // namespace chatlog
