#include "core/quorvane/ConversationStore.h"

#include "core/api/ApiGroups.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Events.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "core/api/Records.h"
#include "core/api/Subscriptions.h"
#include "core/quorvane/ContactLookup.h"
#include "core/quorvane/ConversationDatabase.h"
#include "core/quorvane/ConversationReader.h"
#include "core/quorvane/ConversationUnreadCount.h"
#include "core/quorvane/SqlTransaction.h"
#include "core/quorvane/UnwrittenSpill.h"
#include "platform/dispatch/MainThread.h"
#include "support/logging/VxLog.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* kMarkSessionBreak = "UPDATE `%s` SET discontinuity = -1 WHERE rowid = "
                                          "(SELECT MAX(rowid) FROM `%s`)";
constexpr const char* kConversationIds = "SELECT id FROM conversations";
constexpr const char* kConversationList = "SELECT id, unread_count FROM conversations";
constexpr const char* kUnreadCount = "SELECT unread_count FROM conversations WHERE id = ?";
constexpr const char* kDropTable = "DROP TABLE `%s`";
constexpr const char* kDeleteConversation = "DELETE FROM `conversations` WHERE id = ?";

// The delivery type of a message read back from this store.
constexpr std::int32_t kReadBack = 3;

sql::Connection& connection() {
    return ConversationDatabase::Instance()->Connection();
}

// The first words (at most `most`) of a text separated by white space.
std::vector<std::string_view> words(std::string_view text, std::size_t most) {
    std::vector<std::string_view> found;
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    std::size_t at = text.find_first_not_of(kSpace);
    while (at != std::string_view::npos && found.size() < most) {
        const std::size_t end = text.find_first_of(kSpace, at);
        found.push_back(text.substr(at, end == std::string_view::npos ? end : end - at));
        at = end == std::string_view::npos ? end : text.find_first_not_of(kSpace, end);
    }
    return found;
}

// The whole text as a decimal number of type T; empty for anything else.
template <typename T>
std::optional<T> decimal(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    T value{};
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

bool olderFirst(const ConversationListEntry& a, const ConversationListEntry& b) {
    const fwk::Time& left = a.message->localTime;
    const fwk::Time& right = b.message->localTime;
    if (left.Seconds() != right.Seconds()) {
        return left.Seconds() < right.Seconds();
    }
    return left.Microseconds() < right.Microseconds();
}

// Leaves out the rows of an earlier run's spill file that the history has already: that run
// may have written some before it could take them off the file. Each is looked up as a
// message sent again is (ConversationWriter::Holds), whatever the number of rows.
void dropStored(std::vector<HistoryRow>& rows) {
    std::size_t kept = 0;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const std::optional<ConversationName> name =
            ConversationName::FromText(rows[index].conversation);
        const bool stored =
            name && ConversationWriter::Holds(*name, rows[index], rows[index].data.size());
        if (!stored) {
            if (kept != index) {
                rows[kept] = std::move(rows[index]);
            }
            ++kept;
        }
    }
    if (kept != rows.size()) {
        VX_LOG(logging::kLogInfo, "%zu kept messages were in the history already",
               rows.size() - kept);
    }
    rows.resize(kept);
}

} // namespace

ConversationStore::ConversationStore()
    : newComplete_(api::subscribe<api::events::MessagesNewComplete>(
          [this](void* message) { WriteMessage(static_cast<Q::Message*>(message)); })),
      newOutgoing_(api::subscribe<api::events::MessagesNewOutgoing>(
          [this](void* message) { WriteMessage(static_cast<Q::Message*>(message)); })),
      sessionEnded_(api::subscribe<api::events::SessionEnded>([this] { MarkSessionBreaks(); })),
      unwritten_([this](Q::Message* message) { return WriteNow(message); }) {
    // Made at start-up right after the data store: from here on the protocol client's
    // unread messages are counted.
    ConversationUnreadCount::BindToApi();
    ConversationDatabase::SetBatchListener(
        [this](bool committed) { unwritten_.BatchEnded(committed); });
    // The acknowledgement waits for the spill file through MakeLasting, so nothing on the main
    // thread waits for the spill file's worker (which it would without a kept listener).
    unwritten_.SetKeptListener([this](bool kept) {
        if (kept && lastingListener_) {
            lastingListener_();
        }
    });
    KeepUnwrittenOnDisk();
}

bool ConversationStore::DeliveredBefore(const VX_MESSAGEDATA& received) {
    QV_ASSERT_MAIN_THREAD();
    constexpr std::int32_t kLive = 1;
    constexpr std::int32_t kStored = 2;
    const bool timed = received.tvServerTime.tv_sec != 0 || received.tvServerTime.tv_usec != 0;
    if (!timed || (received.deliveryType != kLive && received.deliveryType != kStored)) {
        return false;
    }
    // The protocol client's record leaves the group flag to the target: without it a group
    // message would be looked for in its sender's private conversation.
    VX_MESSAGEDATA data = received;
    data.targetIsGroup = data.hTarget != nullptr && data.hTarget->isGroup();
    Q::Contactable* const partner = PartnerOf(data);
    if (partner == nullptr) {
        return false;
    }
    const counted_ptr<ConversationWriter> writer = GetWriter(partner);
    const std::optional<HistoryRow> row = writer->RowOf(data);
    if (!row) {
        return false;
    }
    const std::size_t total = data.isComplete
                                  ? row->data.size()
                                  : std::max<std::size_t>(row->data.size(), data.in_cbTotalSize);
    const auto same = [&row, total, &data](const HistoryRow& kept) {
        return data.isComplete ? SameDelivery(kept, *row) : SameDeliveryStart(kept, *row, total);
    };
    if (writer->Holds(*row, total)) {
        return true;
    }
    // What waits to be written, compared by its server time first: its rows are made only
    // for a message of the same second and microsecond.
    bool found = false;
    unwritten_.ForEachWaiting(
        [this, &found, &same, &row, &data](Q::Message* message) {
            if (found) {
                return;
            }
            VX_MESSAGEDATA waiting{};
            api::VX_GetMessageInfo(message, &waiting);
            if (waiting.tvServerTime.tv_sec != data.tvServerTime.tv_sec ||
                waiting.tvServerTime.tv_usec != data.tvServerTime.tv_usec) {
                return;
            }
            Q::Contactable* const waitingPartner = PartnerOf(waiting);
            if (waitingPartner == nullptr) {
                return;
            }
            const std::optional<HistoryRow> kept = GetWriter(waitingPartner)->RowOf(waiting);
            found = kept && kept->conversation == row->conversation && same(*kept);
        },
        [&found, &same, &row](const HistoryRow& kept) {
            found = found || (kept.conversation == row->conversation && same(kept));
        });
    return found;
}

void ConversationStore::TakePreviousSpill(UnwrittenSpill& spill, UnwrittenSpill::Contents& left) {
    for (const UnwrittenSpill::Place& place : UnwrittenSpill::PreviousPlaces()) {
        // Refuses, and says so, a file that is not the user's own and private to the user.
        UnwrittenSpill previous({place});
        UnwrittenSpill::Contents taken = previous.Load();
        if (previous.Holder().empty()) {
            continue;
        }
        if (taken.rows.empty()) {
            previous.Remove();
            continue;
        }
        // An earlier version's messages came before this version's; one taken over already
        // (its file outlived the move) is not taken twice.
        std::vector<HistoryRow> rows;
        for (HistoryRow& row : taken.rows) {
            const bool there =
                std::any_of(left.rows.begin(), left.rows.end(), [&row](const HistoryRow& kept) {
                    return kept.serverTime == row.serverTime &&
                           kept.conversation == row.conversation && SameDelivery(kept, row);
                });
            if (!there) {
                rows.push_back(std::move(row));
            }
        }
        rows.insert(rows.end(), left.rows.begin(), left.rows.end());
        if (!spill.Save(rows)) {
            VX_LOG(logging::kLogError,
                   "%zu messages that an earlier version kept in %s%s could not be taken over; "
                   "the file is left where it is until they can",
                   rows.size() - left.rows.size(), place.folder.c_str(), place.name.c_str());
            continue;
        }
        VX_LOG(logging::kLogInfo,
               "%zu messages that an earlier version kept in %s%s are taken over",
               rows.size() - left.rows.size(), place.folder.c_str(), place.name.c_str());
        // Only now that this version's file holds them, synchronised, does the old one go.
        previous.Remove();
        left = spill.Load();
    }
}

void ConversationStore::BeginReceive() {
    ConversationDatabase::BeginBatchScope();
}

void ConversationStore::EndReceive() {
    ConversationDatabase::EndBatchScope();
}

void ConversationStore::BeforeSend() {
    ConversationDatabase::CommitBatch();
}

void ConversationStore::MakeLasting(std::function<void(bool lasting)> done) {
    QV_ASSERT_MAIN_THREAD();
    // Committed, and what waits handed to the spill file's worker (not waited for).
    ConversationDatabase::CommitBatch();
    // What waits in memory only may not be acknowledged; what the spill file keeps, synced,
    // may: it stays there until the history that took it is synced. Both answers come from
    // workers; done hears once both are in.
    struct Answers {
        int left = 2;
        bool lasting = true;
        std::function<void(bool)> done;
    };
    auto answers = std::make_shared<Answers>();
    answers->done = std::move(done);
    const auto answered = [answers, alive = std::weak_ptr<bool>(alive_)](bool lasting) {
        answers->lasting = answers->lasting && lasting;
        if (--answers->left == 0 && !alive.expired()) {
            answers->done(answers->lasting);
        }
    };
    unwritten_.WhenHandedOver(answered);
    ConversationDatabase::Instance()->SyncCommittedThen(answered);
}

bool ConversationStore::MakeLastingNow() {
    QV_ASSERT_MAIN_THREAD();
    ConversationDatabase::CommitBatch();
    if (unwritten_.Waiting()) {
        unwritten_.Settle();
    }
    const bool synced = ConversationDatabase::Instance()->SyncCommitted();
    return synced && (!unwritten_.Waiting() || unwritten_.Kept());
}

void ConversationStore::KeepUnwrittenOnDisk() {
    ConversationDatabase* const database = ConversationDatabase::Instance();
    const std::string& path = database->Path();
    const bool programHistory = ConversationDatabase::UsesDefaultFolder();
    auto spill = std::make_unique<UnwrittenSpill>(UnwrittenSpill::PlacesFor(
        path.substr(0, path.rfind('/') + 1), programHistory, database->HistoryId()));
    UnwrittenSpill::Contents left = spill->Load();
    if (programHistory) {
        TakePreviousSpill(*spill, left);
    }
    const bool fileThere = !spill->Holder().empty();
    unwritten_.UseSpill(
        std::move(spill),
        [this](Q::Message* message) -> std::optional<HistoryRow> {
            VX_MESSAGEDATA data{};
            api::VX_GetMessageInfo(message, &data);
            Q::Contactable* const partner = PartnerOf(data);
            if (partner == nullptr) {
                return std::nullopt;
            }
            return GetWriter(partner)->RowOf(data);
        },
        [](const HistoryRow& row) { return ConversationWriter::WriteRow(row); },
        database->SyncOnAnyThread());
    if (!fileThere) {
        return;
    }
    const std::size_t inFile = left.rows.size();
    // What an earlier run could not write goes in first, in its order, each message once.
    dropStored(left.rows);
    if (!left.rows.empty()) {
        VX_LOG(logging::kLogInfo, "%zu messages kept by a previous run are written to the history",
               left.rows.size());
    }
    // The file is written anew or removed only once the history that took its rows is on the
    // disk; one whose rows the history has already goes at once.
    unwritten_.Carry(std::move(left.rows), inFile);
    if (unwritten_.Retry()) {
        VX_LOG(logging::kLogInfo, "The messages kept by a previous run are in the history");
    }
}

ConversationStore::~ConversationStore() {
    alive_.reset();
    newComplete_.reset();
    newOutgoing_.reset();
    sessionEnded_.reset();
    ConversationDatabase::SetBatchListener({});
    // The last chance for the messages that wait: what is still refused now is kept on the
    // disk for the next start, or, where no folder takes it, lost.
    if (unwritten_.Waiting() && !unwritten_.Retry()) {
        unwritten_.Settle();
        if (unwritten_.Kept()) {
            VX_LOG(logging::kLogInfo,
                   "%zu messages could not be written to the history; they are kept for the "
                   "next start",
                   unwritten_.Count());
        } else {
            VX_LOG(logging::kLogError,
                   "%zu messages could not be written to the history and are lost",
                   unwritten_.Count());
        }
    }
    writers_.clear();
}

Q::Contactable* ConversationStore::PartnerOf(Q::Message* message) {
    if (message == nullptr) {
        return nullptr;
    }
    VX_MESSAGEDATA data{};
    api::VX_GetMessageInfo(message, &data);
    return PartnerOf(data);
}

Q::Contactable* ConversationStore::PartnerOf(const VX_MESSAGEDATA& data) {
    // Messages read back from here and adverts are not kept.
    const bool advert = data.szAdvertURL != nullptr && data.szAdvertURL[0] != '\0';
    if (data.deliveryType == kReadBack || advert) {
        return nullptr;
    }
    return api::partnerOf(data);
}

bool ConversationStore::WriteNow(Q::Message* message) {
    Q::Contactable* const partner = PartnerOf(message);
    return partner == nullptr || GetWriter(partner)->WriteMessage(message);
}

void ConversationStore::WriteMessage(Q::Message* message) {
    QV_ASSERT_MAIN_THREAD();
    if (message == nullptr) {
        return;
    }
    // Read once: both the partner and the row come from it.
    VX_MESSAGEDATA data{};
    api::VX_GetMessageInfo(message, &data);
    Q::Contactable* const partner = PartnerOf(data);
    if (partner == nullptr) {
        return;
    }
    // Never ahead of a message that waits: the history keeps the order of arrival.
    if (unwritten_.Waiting()) {
        unwritten_.Keep(message);
        return;
    }
    ConversationDatabase* const database = ConversationDatabase::Instance();
    if (!GetWriter(partner)->WriteMessage(message, data)) {
        // The sync worker restarting the log keeps it from the writer for a moment.
        if (database->LastWriteWasBusy()) {
            unwritten_.LogWasBusy();
        }
        // A batch that lost a write is undone whole: its other messages wait with this one.
        database->AbandonBatch();
        unwritten_.Keep(message);
        return;
    }
    if (database->InBatch()) {
        unwritten_.HoldForBatch(message);
    }
}

counted_ptr<ConversationWriter> ConversationStore::GetWriter(Q::Contactable* partner) {
    if (partner == nullptr) {
        return {};
    }
    auto found = writers_.find(partner);
    if (found == writers_.end()) {
        found =
            writers_
                .emplace(partner, counted_ptr<ConversationWriter>(new ConversationWriter(partner)))
                .first;
    }
    return found->second;
}

void ConversationStore::MarkRead(Q::Contactable* partner) {
    if (const counted_ptr<ConversationWriter> writer = GetWriter(partner)) {
        writer->ResetUnreadCount();
    }
}

void ConversationStore::MarkConversationRead(Q::Contactable* partner) {
    QV_ASSERT_MAIN_THREAD();
    if (partner == nullptr) {
        return;
    }
    ConversationUnreadCount::Instance()->Clear(partner, partner->isGroup());
    MarkRead(partner);
}

void ConversationStore::MarkSessionBreaks() {
    QV_ASSERT_MAIN_THREAD();
    // The messages that wait belong before the break.
    unwritten_.Retry();
    ConversationDatabase::Instance()->JoinBatch();
    sql::Connection& db = connection();
    std::vector<ConversationName> names;
    {
        sql::Statement ids = db.Prepare(kConversationIds);
        while (ids.Step() == SQLITE_ROW) {
            if (std::optional<ConversationName> name =
                    ConversationName::FromText(ids.ColumnText(0))) {
                names.push_back(std::move(*name));
            }
        }
    }
    // One transaction for all of them: one write of the file at start-up, however many
    // conversations there are. A conversation that fails is skipped.
    sql::Transaction transaction(db);
    for (const ConversationName& name : names) {
        sql::Statement mark = db.Prepare(name.Substitute(kMarkSessionBreak));
        mark.Step();
    }
    transaction.Commit();
}

std::int32_t ConversationStore::UnreadCount(Q::Contactable* partner) {
    if (partner == nullptr) {
        return 0;
    }
    const std::optional<ConversationName> name = ConversationName::ForPartner(partner);
    if (!name) {
        return 0;
    }
    // The counts of a batch under way are read as they will be committed.
    ConversationDatabase::Instance()->WriteDeferredCounts();
    sql::Statement count = connection().Prepare(kUnreadCount);
    count.BindText(1, name->Text());
    if (count.Step() != SQLITE_ROW) {
        return 0;
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        count.ColumnInt64(0), 0, std::numeric_limits<std::int32_t>::max()));
}

std::vector<ConversationListEntry> ConversationStore::LoadConversationList() {
    // The counts of a batch under way are read as they will be committed.
    ConversationDatabase::Instance()->WriteDeferredCounts();
    std::vector<ConversationListEntry> entries;
    ServiceHandle* const mine = api::VX_GetMyService();
    const std::string account = ConversationName::AccountText(mine);
    sql::Statement rows = connection().Prepare(kConversationList);
    while (rows.Step() == SQLITE_ROW) {
        const std::vector<std::string_view> parts = words(rows.ColumnText(0), 3);
        if (parts.size() < 3 || parts[0] != account) {
            continue;
        }
        const std::string_view kind = parts[1];
        std::string_view idText = parts[2];
        idText = idText.substr(0, idText.find('.'));

        Q::Contactable* partner = nullptr;
        Q::Group* group = nullptr;
        if (kind == "group") {
            if (const std::optional<std::int64_t> id = decimal<std::int64_t>(idText)) {
                group = api::VX_GetGroup(*id, false);
                partner = group;
            }
        } else if (const std::optional<std::uint64_t> id = decimal<std::uint64_t>(idText)) {
            // A contact of another account (named by its hash text) is not the client's.
            partner = FindContact(mine, static_cast<std::int64_t>(*id));
        }
        if (partner == nullptr) {
            continue;
        }
        {
            ConversationReader reader(partner);
            reader.SetHistory(false);
            if (Q::Message* const newest = reader.Next(true)) {
                // A count from a file written before counts were clamped may lie outside them.
                const auto unread = static_cast<std::int32_t>(std::clamp<std::int64_t>(
                    rows.ColumnInt64(1), 0, std::numeric_limits<std::int32_t>::max()));
                entries.push_back({partner, unread, reader.Discontinuity(), newest});
            }
        }
        api::VX_ReleaseGroup(group);
    }
    api::VX_ReleaseService(mine);
    std::stable_sort(entries.begin(), entries.end(), olderFirst);
    return entries;
}

void ConversationStore::DeleteConversation(Q::Contactable* partner) {
    QV_ASSERT_MAIN_THREAD();
    if (partner == nullptr) {
        return;
    }
    if (const auto found = writers_.find(partner); found != writers_.end()) {
        found->second->DropDeferredCount();
        writers_.erase(found);
    }
    const std::optional<ConversationName> name = ConversationName::ForPartner(partner);
    unwritten_.ForgetIf([partner](Q::Message* message) { return PartnerOf(message) == partner; },
                        name ? name->Text() : std::string());
    if (!name) {
        return;
    }
    ConversationDatabase::Instance()->JoinBatch();
    // A writer still held elsewhere must not take the row for granted any more.
    ConversationDatabase::Instance()->ForgetRows();
    sql::Connection& db = connection();
    db.Execute(name->Substitute(kDropTable).c_str());
    sql::Statement remove = db.Prepare(kDeleteConversation);
    remove.BindText(1, name->Text());
    remove.Step();
}

void ConversationStore::DeleteAll() {
    QV_ASSERT_MAIN_THREAD();
    writers_.clear();
    ConversationDatabase::Instance()->Reset();
    unwritten_.Clear();
}

void ConversationStore::RestoreUnreadCounts() {
    ConversationUnreadCount* const counts = ConversationUnreadCount::Instance();
    for (const ConversationListEntry& entry : LoadConversationList()) {
        if (entry.unreadCount != 0) {
            counts->SetCount(entry.partner, entry.partner->isGroup(), entry.unreadCount);
        }
        entry.message->release();
    }
}
