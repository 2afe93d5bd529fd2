// The chat window's history: the stored conversation that fills the log when the window opens
// or comes back from the dock, and older messages downloaded from the server on demand into
// placeholders below the history button.

#include "ui/quorvane/chat/ChatWindowController.h"

#include "core/api/ApiMessages.h"
#include "core/api/ApiVariables.h"
#include "core/api/CommandRecords.h"
#include "core/api/Commands.h"
#include "core/api/UnreadCountKeeper.h"
#include "core/quorvane/ConversationReader.h"
#include "core/quorvane/ConversationStore.h"
#include "platform/appkit/NextTurn.h"
#include "ui/quorvane/chat/ChatLog.h"
#include "ui/quorvane/chat/ChatWindowView.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace chat {

namespace {

constexpr int kFewestStored = 50;
constexpr int kMostStored = 250;
constexpr std::uint32_t kSessionBreakAbove = 100;
constexpr std::uint32_t kHistoryIntervalMs = 500;
constexpr long long kCodeStarted = 0;
constexpr long long kCodeEndOfHistory = 8;
constexpr long long kCodeNotConnected = 100;

} // namespace

int ChatWindowController::unreadCount() const {
    // After a restart or a new sign-in the stored count may be all there is until the lists
    // bring it back, which they do the same way.
    const int counted = api::VX_GetUnreadCount(target_, targetIsGroup_);
    return counted != 0 ? counted : ConversationStore::Instance()->UnreadCount(target_);
}

void ChatWindowController::addStoredMessagesToLog() {
    addStoredMessagesToLog(std::clamp(unreadCount(), kFewestStored, kMostStored));
}

void ChatWindowController::addStoredMessagesToLog(int n) {
    addStoredRowsToLog(n, StoredRows{});
}

void ChatWindowController::addStoredRowsToLog(int n, const StoredRows& rows) {
    struct Kept {
        Q::Message* message;
        std::int32_t discontinuity;
    };
    std::vector<Kept> kept;
    // Received messages not read yet, newest first. A session break ends the shown history
    // only among rows that were read: one that came before the break, unread, is shown
    // whatever breaks lie between. Missed messages count in as their gap's history button.
    int unreadLeft = unreadCount();
    {
        ConversationReader reader(target_);
        while (static_cast<int>(kept.size()) < n) {
            Q::Message* const message = reader.Next(true);
            if (message == nullptr) {
                break;
            }
            const std::int64_t row = reader.RowId();
            if (row <= rows.floor) {
                api::VX_ReleaseMessage(message);
                break;
            }
            if (row > rows.liveAfter && row <= rows.liveThrough) {
                // Shown as it came.
                api::VX_ReleaseMessage(message);
                continue;
            }
            const std::int32_t discontinuity = reader.Discontinuity();
            // What the log held back since its floor was never shown, breaks or not.
            const bool breakEnds = rows.floor == 0 && unreadLeft <= 0;
            if (breakEnds && static_cast<std::uint32_t>(discontinuity) > kSessionBreakAbove) {
                api::VX_ReleaseMessage(message);
                break;
            }
            kept.push_back({message, discontinuity});
            const std::int64_t accounted =
                (reader.Received() ? 1 : 0) + std::max<std::int32_t>(discontinuity, 0);
            unreadLeft = static_cast<int>(std::max<std::int64_t>(unreadLeft - accounted, 0));
        }
    }
    for (auto row = kept.rbegin(); row != kept.rend(); ++row) {
        addMessageToLog(row->message);
        api::VX_ReleaseMessage(row->message);
        // A gap gets a history button; a session break shown for its unread row does not, as
        // the button would stand below messages that are not older.
        if (row->discontinuity > 0) {
            chatLog().addHistoryScrollIndicator(row->discontinuity);
        }
    }
    ConversationStore::Instance()->MarkConversationRead(target_);
}

bool ChatWindowController::logHeldBack() const {
    return heldBackAfter_.has_value() || view_->isMiniaturised();
}

void ChatWindowController::holdBackLog() {
    if (!heldBackAfter_.has_value()) {
        heldBackAfter_ = newestStoredRow();
    }
}

void ChatWindowController::catchUpLog() {
    if (closed_ || !logLoaded_ || view_->isMiniaturised()) {
        return;
    }
    const std::optional<std::int64_t> heldBackAfter = std::exchange(heldBackAfter_, std::nullopt);
    if (!firstLoadDone_) {
        firstLoadDone_ = true;
        // Rows stored after the window was made came live, until the log began to hold back;
        // the ones stored since then are the held-back ones and load with the others.
        StoredRows rows;
        rows.liveAfter = storedMark_;
        rows.liveThrough = heldBackAfter.value_or(std::numeric_limits<std::int64_t>::max());
        addStoredRowsToLog(std::clamp(unreadCount(), kFewestStored, kMostStored), rows);
    } else if (heldBackAfter.has_value()) {
        // Only what was stored while the log held back: whatever the unread count says (the
        // user's own messages, missed messages counted in, a count cleared elsewhere), the
        // rows it shows already are not shown again.
        StoredRows rows;
        rows.floor = *heldBackAfter;
        addStoredRowsToLog(kMostStored, rows);
    }
}

void ChatWindowController::windowDidDeminiaturize() {
    if (closed_) {
        return;
    }
    catchUpLog();
    view_->setDockBadgeLabel(QString());
}

void ChatWindowController::downloadMessageHistory(int count, int row) {
    (void)downloadMessageHistoryAtRow(count, row);
}

bool ChatWindowController::downloadMessageHistoryAtRow(int count, int row) {
    if (closed_ || count <= 0 || api::VX_GetVariableInt("connection.state") != 100) {
        return false;
    }
    if (nHistoryDownloads_ > 0 && row != nHistoryDownloadRow_) {
        return false;
    }
    nHistoryDownloadRow_ = row;
    for (int i = 0; i < count; ++i) {
        chatLog().addHistoryPlaceholder();
    }
    if (nHistoryDownloads_ == nActiveHistoryDownloads_ && historyTimer_ == 0) {
        historyTimer_ = platform::timers().start(kHistoryIntervalMs, [this] { requestHistory(); });
    }
    nHistoryDownloads_ += count;
    return true;
}

void ChatWindowController::requestHistory() {
    if (mesgHistRequestState_ != kHistoryIdle || closed_) {
        return;
    }
    if (nHistoryDownloads_ <= 0) {
        // The timer runs only while placeholders wait to be requested.
        stopHistoryTimer();
        return;
    }
    int skip = 0;
    const timeval from = chatLog().timestampAfterRow(nHistoryDownloadRow_, &skip);
    mesgHistRequestState_ = kHistorySending;

    api::MessageHistoryRequest request;
    request.count = -nHistoryDownloads_;
    request.skip = skip;
    request.hTarget = target_;
    request.targetIsGroup = targetIsGroup_;
    request.fromTime.seconds = from.tv_sec;
    request.fromTime.microseconds = static_cast<std::int32_t>(from.tv_usec);
    request.includeSelf = true;
    request.callback = &ChatWindowController::OnHistoryResponse;
    request.context = this;

    // Taken before the call: the answer may come inside it when the request cannot be sent.
    historyKeepAlive_ = shared_from_this();
    nActiveHistoryDownloads_ = nHistoryDownloads_;
    stopHistoryTimer();
    if (api::call<api::commands::RequestMessageHistory>(request) == 0) {
        // Nobody sends history requests: the download ends here instead of waiting forever.
        if (mesgHistRequestState_ == kHistorySending) {
            endHistoryRequest(false);
        }
    }
}

void ChatWindowController::OnHistoryResponse(void* context, long long* code) {
    if (context != nullptr && code != nullptr) {
        static_cast<ChatWindowController*>(context)->historyResponse(*code);
    }
}

void ChatWindowController::historyResponse(long long code) {
    if (mesgHistRequestState_ == kHistoryIdle) {
        return;
    }
    if (code == kCodeStarted) {
        mesgHistRequestState_ = kHistoryReceiving;
        return;
    }
    if (code == kCodeNotConnected) {
        stopHistoryTimer();
    }
    endHistoryRequest(code == kCodeEndOfHistory);
}

void ChatWindowController::endHistoryRequest(bool noOlderHistory) {
    mesgHistRequestState_ = kHistoryIdle;
    if (nActiveHistoryDownloads_ != 0) {
        // Fewer messages came than were asked for.
        removeWaitingPlaceholders();
        if (noOlderHistory && !closed_) {
            chatLog().removeHistoryButton();
        }
    }
    nActiveHistoryDownloads_ = 0;
    if (historyKeepAlive_ != nullptr) {
        platform::appkit::performOnNextTurn([keep = std::move(historyKeepAlive_)] {});
        historyKeepAlive_.reset();
    }
}

void ChatWindowController::removeWaitingPlaceholders() {
    while (nHistoryDownloads_ > 0) {
        if (!closed_) {
            chatLog().popHistoryPlaceholder();
        }
        --nHistoryDownloads_;
    }
}

void ChatWindowController::stopHistoryTimer() {
    if (historyTimer_ != 0) {
        const platform::TimerId going = historyTimer_;
        historyTimer_ = 0;
        platform::timers().cancel(going);
    }
}

} // namespace chat
