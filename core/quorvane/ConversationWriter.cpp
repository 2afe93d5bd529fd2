#include "core/quorvane/ConversationWriter.h"

#include "core/api/ApiMessages.h"
#include "core/api/Contactable.h"
#include "core/api/Message.h"
#include "core/api/Records.h"
#include "core/quorvane/ConversationDatabase.h"
#include "core/quorvane/SqlTransaction.h"
#include "core/quorvane/TimeBlob.h"
#include "platform/dispatch/MainThread.h"
#include "support/logging/VxLog.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS `%s`\n"
                                     "(\n"
                                     "sender Text NULL,\n"
                                     "serverTime BLOB NOT NULL,\n"
                                     "localTime BLOB NOT NULL,\n"
                                     "type Text NOT NULL,\n"
                                     "data BLOB NOT NULL,\n"
                                     "discontinuity Integer NOT NULL\n"
                                     ")";
// Messages sent again are looked up by their server time: the index keeps that look-up one
// step whatever the size of the conversation.
constexpr const char* kCreateIndex =
    "CREATE INDEX IF NOT EXISTS `%s serverTime` ON `%s` (serverTime)";
constexpr const char* kTableExists =
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?";
constexpr const char* kIndexExists =
    "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?";
// Whether the conversation holds a message: only rows of the same server time, type and
// sender are looked at, and of those only the length of the data is read unless it is the
// whole message's; then its first bytes (all of them for a whole message) are compared.
constexpr const char* kFindDelivery =
    "SELECT 1 FROM `%s` WHERE serverTime = ?1 AND type = ?2 AND sender IS ?3 AND "
    "length(data) = ?4 AND (?5 = 0 OR substr(data, 1, ?5) = ?6) LIMIT 1";
constexpr const char* kInsertMessage = "INSERT INTO `%s` (sender, serverTime, localTime, type, "
                                       "data, discontinuity) VALUES (?, ?, ?, ?, ?, ?)";
constexpr const char* kInsertConversation =
    "INSERT INTO `conversations` (id, unread_count) VALUES (?, ?)";
// Counts and missed marks stop at the largest 32-bit count: a server that reports the same
// group twice or again with every profile must not wrap them negative (-1 reads as a break).
constexpr const char* kAddUnread =
    "UPDATE `conversations` SET unread_count = MIN(unread_count + ?, 2147483647) WHERE id = ?";
constexpr const char* kResetUnread = "UPDATE `conversations` SET unread_count = 0 WHERE id = ?";
constexpr const char* kNewestRow =
    "SELECT discontinuity, rowid FROM `%s` ORDER BY rowid DESC LIMIT 1";
constexpr const char* kNewestRows = "SELECT sender, serverTime, localTime, type, data FROM `%s` "
                                    "ORDER BY rowid DESC LIMIT ?";
constexpr const char* kMarkBreak = "UPDATE `%s` SET discontinuity = -1 WHERE rowid = ?";
constexpr const char* kAddMissed =
    "UPDATE `%s` SET discontinuity = MIN(discontinuity + ?, 2147483647) WHERE rowid = ?";

constexpr std::int64_t kMaxCount = std::numeric_limits<std::int32_t>::max();

// The sender column's value for a received private message.
constexpr std::int64_t kReceivedPrivate = 1;

std::span<const std::uint8_t> payload(const VX_MESSAGEDATA& data) {
    if (data.pData == nullptr) {
        return {};
    }
    return {reinterpret_cast<const std::uint8_t*>(data.pData), data.cbData};
}

sql::Connection& connection() {
    return ConversationDatabase::Instance()->Connection();
}

// The sender column's text of a received message (a number kept as its decimal text); empty
// for the user's own message, whose sender is NULL.
std::optional<std::string_view> senderText(const Q::Contactable* partner,
                                           const VX_MESSAGEDATA& data, std::array<char, 24>& room) {
    if (data.deliveryType == 0) {
        return std::nullopt;
    }
    const std::int64_t sender = !partner->isGroup()       ? kReceivedPrivate
                                : data.hSource != nullptr ? data.hSource->id
                                                          : 0;
    const auto written = std::to_chars(room.data(), room.data() + room.size(), sender);
    return std::string_view(room.data(), std::size_t(written.ptr - room.data()));
}

// Binds a row to kFindDelivery: its data is the first part of a message of `total` bytes.
void bindDelivery(sql::Statement& find, const HistoryRow& row, std::size_t total) {
    find.BindBlob(1, row.serverTime);
    find.BindText(2, row.type);
    if (row.sender) {
        find.BindText(3, *row.sender);
    } else {
        find.BindNull(3);
    }
    find.BindInt64(4, static_cast<std::int64_t>(total));
    find.BindInt64(5, static_cast<std::int64_t>(row.data.size()));
    find.BindBlob(
        6, std::span(reinterpret_cast<const std::uint8_t*>(row.data.data()), row.data.size()));
}

bool stepFound(sql::Statement& find) {
    const bool found = find.Step() == SQLITE_ROW;
    find.Reset();
    return found;
}

std::uint8_t unreadAdd(const VX_MESSAGEDATA& data) {
    const bool received = data.deliveryType == 1 || data.deliveryType == 2;
    return received && !data.isRead ? 1 : 0;
}

} // namespace

ConversationWriter::ConversationWriter(Q::Contactable* partner)
    : partner_(partner), name_(ConversationName::ForPartner(partner)) {
    if (partner_ != nullptr) {
        partner_->retain();
    }
    Prepare();
}

ConversationWriter::~ConversationWriter() {
    if (deferred_ && ConversationDatabase::HasInstance()) {
        ConversationDatabase::Instance()->Undefer(this);
        WriteDeferredCount();
    }
    insertMessage_ = {};
    insertConversation_ = {};
    addUnread_ = {};
    findDelivery_ = {};
    if (partner_ != nullptr) {
        partner_->release();
    }
}

bool ConversationWriter::Prepare() {
    if (!name_) {
        return false;
    }
    ConversationDatabase* const database = ConversationDatabase::Instance();
    // A rollback may have taken the table made in its transaction along: in a new epoch the
    // table is made again if need be.
    if (insertMessage_.IsPrepared() && insertConversation_.IsPrepared() &&
        addUnread_.IsPrepared() && findDelivery_.IsPrepared() && preparedIn_ == database->Epoch()) {
        return true;
    }
    sql::Connection& db = connection();
    // Its result is not needed: a table that cannot be made fails the prepare below.
    MakeTable(*name_);
    preparedIn_ = database->Epoch();
    insertMessage_ = db.Prepare(name_->Substitute(kInsertMessage));
    insertConversation_ = db.Prepare(kInsertConversation);
    addUnread_ = db.Prepare(kAddUnread);
    findDelivery_ = db.Prepare(name_->Substitute(kFindDelivery));
    return insertMessage_.IsPrepared() && insertConversation_.IsPrepared() &&
           addUnread_.IsPrepared();
}

bool ConversationWriter::WriteMessage(Q::Message* message) {
    QV_ASSERT_MAIN_THREAD();
    if (message == nullptr) {
        return true; // nothing that could ever be written
    }
    VX_MESSAGEDATA data{};
    api::VX_GetMessageInfo(message, &data);
    return WriteMessage(message, data);
}

bool ConversationWriter::WriteMessage(Q::Message* message, const VX_MESSAGEDATA& data) {
    QV_ASSERT_MAIN_THREAD();
    if (message == nullptr || !name_) {
        return true; // nothing that could ever be written
    }
    if (!Prepare()) {
        VX_LOG(logging::kLogError, "prepared_write_stmt fail: %s",
               connection().ErrorMessage().c_str());
        return false;
    }
    ConversationDatabase::Instance()->JoinBatch();
    // The row and its unread count go in together: one write of the file, not two, and no
    // row without its count (inside a batch, both join the batch's transaction).
    sql::Transaction transaction(connection());

    // The sender column holds text: a number bound to it would be turned into the same decimal
    // text by SQLite on every insert, so it is bound as that text.
    std::array<char, 24> room{};
    if (const std::optional<std::string_view> sender = senderText(partner_, data, room)) {
        insertMessage_.BindText(1, *sender);
    } else {
        insertMessage_.BindNull(1);
    }
    const TimeBlob serverTime = EncodeTimeBlob(data.tvServerTime);
    const TimeBlob localTime = EncodeTimeBlob(data.tvLocalTime);
    insertMessage_.BindBlob(2, serverTime);
    insertMessage_.BindBlob(3, localTime);
    insertMessage_.BindText(4, data.szType != nullptr ? data.szType : "");
    insertMessage_.BindBlob(5, payload(data));
    insertMessage_.BindInt64(6, 0);
    if (insertMessage_.Step() != SQLITE_DONE) {
        VX_LOG(logging::kLogError, "prepared_write_stmt fail: %s",
               connection().ErrorMessage().c_str());
        insertMessage_.Reset();
        ConversationDatabase::Instance()->ForgetRows(); // the guard rolls back what it began
        return false;
    }
    // Each of the six values is bound again for the next message.
    insertMessage_.Rewind();

    UnreadCountAdd(unreadAdd(data));
    if (transaction.Commit() != SQLITE_OK) {
        VX_LOG(logging::kLogError, "prepared_write_stmt fail: %s",
               connection().ErrorMessage().c_str());
        ConversationDatabase::Instance()->ForgetRows(); // the guard rolls it back
        return false;
    }
    return true;
}

void ConversationWriter::UnreadCountAdd(int n) {
    QV_ASSERT_MAIN_THREAD();
    if (!name_) {
        return;
    }
    ConversationDatabase* const database = ConversationDatabase::Instance();
    if (rowKnownIn_ != 0 && rowKnownIn_ == database->Epoch()) {
        // Sending keeps the row of a conversation that has one as it is: no write at all.
        if (n == 0) {
            return;
        }
        // Inside a batch the counts of a conversation add up, written once at the commit.
        if (database->InBatch()) {
            deferredUnread_ = std::min<std::int64_t>(deferredUnread_ + n, kMaxCount);
            if (!deferred_) {
                deferred_ = true;
                database->DeferCount(this);
            }
            return;
        }
    }
    Prepare();
    database->JoinBatch();
    AddToStoredCount(n);
}

void ConversationWriter::WriteDeferredCount() {
    const std::int64_t n = std::exchange(deferredUnread_, 0);
    deferred_ = false;
    if (n != 0 && Prepare()) {
        AddToStoredCount(n);
    }
}

void ConversationWriter::DropDeferredCount() {
    if (deferred_ && ConversationDatabase::HasInstance()) {
        ConversationDatabase::Instance()->Undefer(this);
    }
    deferred_ = false;
    deferredUnread_ = 0;
}

void ConversationWriter::AddToStoredCount(std::int64_t n) {
    ConversationDatabase* const database = ConversationDatabase::Instance();
    const std::string& id = name_->Text();
    addUnread_.BindInt64(1, n);
    addUnread_.BindText(2, id);
    if (addUnread_.Step() == SQLITE_DONE && connection().Changes() > 0) {
        addUnread_.Reset();
        rowKnownIn_ = database->Epoch();
        return;
    }
    insertConversation_.BindText(1, id);
    insertConversation_.BindInt64(2, std::min<std::int64_t>(n, kMaxCount));
    if (insertConversation_.Step() != SQLITE_DONE) {
        VX_LOG(logging::kLogError, "prepared_toc_insert_stmt fail: %s",
               connection().ErrorMessage().c_str());
        rowKnownIn_ = 0;
    } else {
        rowKnownIn_ = database->Epoch();
    }
    addUnread_.Reset();
    insertConversation_.Reset();
}

void ConversationWriter::ResetUnreadCount() {
    QV_ASSERT_MAIN_THREAD();
    if (!name_) {
        return;
    }
    // A count still waiting would otherwise be added after the reset.
    deferredUnread_ = 0;
    ConversationDatabase::Instance()->JoinBatch();
    sql::Statement reset = connection().Prepare(kResetUnread);
    reset.BindText(1, name_->Text());
    reset.Step();
}

void ConversationWriter::AddDiscontinuity(int n) {
    QV_ASSERT_MAIN_THREAD();
    if (!name_) {
        return;
    }
    ConversationDatabase::Instance()->JoinBatch();
    sql::Connection& db = connection();
    std::int64_t rowId = 0;
    {
        sql::Statement newest = db.Prepare(name_->Substitute(kNewestRow));
        if (newest.Step() != SQLITE_ROW || n == 0 || newest.ColumnInt64(0) == -1) {
            return;
        }
        rowId = newest.ColumnInt64(1);
    }
    if (n == -1) {
        sql::Statement mark = db.Prepare(name_->Substitute(kMarkBreak));
        mark.BindInt64(1, rowId);
        mark.Step();
    } else {
        sql::Statement add = db.Prepare(name_->Substitute(kAddMissed));
        add.BindInt64(1, n);
        add.BindInt64(2, rowId);
        add.Step();
    }
}

std::optional<HistoryRow> ConversationWriter::RowOf(const VX_MESSAGEDATA& data) const {
    if (!name_) {
        return std::nullopt;
    }
    HistoryRow row;
    row.conversation = name_->Text();
    std::array<char, 24> room{};
    if (const std::optional<std::string_view> sender = senderText(partner_, data, room)) {
        row.sender = std::string(*sender);
    }
    row.serverTime = EncodeTimeBlob(data.tvServerTime);
    row.localTime = EncodeTimeBlob(data.tvLocalTime);
    row.type = data.szType != nullptr ? data.szType : "";
    const std::span<const std::uint8_t> bytes = payload(data);
    row.data.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    row.unreadAdd = unreadAdd(data);
    return row;
}

bool ConversationWriter::WriteRow(const HistoryRow& row) {
    QV_ASSERT_MAIN_THREAD();
    const std::optional<ConversationName> name = ConversationName::FromText(row.conversation);
    if (!name) {
        return true; // never writable: nothing to keep it for
    }
    sql::Connection& db = connection();
    sql::Transaction transaction(db);
    MakeTable(*name);
    sql::Statement insert = db.Prepare(name->Substitute(kInsertMessage));
    if (row.sender) {
        insert.BindText(1, *row.sender);
    } else {
        insert.BindNull(1);
    }
    insert.BindBlob(2, row.serverTime);
    insert.BindBlob(3, row.localTime);
    insert.BindText(4, row.type);
    insert.BindBlob(
        5, std::span(reinterpret_cast<const std::uint8_t*>(row.data.data()), row.data.size()));
    insert.BindInt64(6, 0);
    if (insert.Step() != SQLITE_DONE) {
        VX_LOG(logging::kLogError, "prepared_write_stmt fail: %s", db.ErrorMessage().c_str());
        ConversationDatabase::Instance()->ForgetRows();
        return false;
    }
    sql::Statement add = db.Prepare(kAddUnread);
    add.BindInt64(1, row.unreadAdd);
    add.BindText(2, name->Text());
    const bool added = add.Step() == SQLITE_DONE && db.Changes() > 0;
    if (!added) {
        sql::Statement make = db.Prepare(kInsertConversation);
        make.BindText(1, name->Text());
        make.BindInt64(2, row.unreadAdd);
        if (make.Step() != SQLITE_DONE) {
            VX_LOG(logging::kLogError, "prepared_toc_insert_stmt fail: %s",
                   db.ErrorMessage().c_str());
            ConversationDatabase::Instance()->ForgetRows();
            return false;
        }
    }
    if (transaction.Commit() != SQLITE_OK) {
        ConversationDatabase::Instance()->ForgetRows();
        return false;
    }
    return true;
}

std::vector<HistoryRow> ConversationWriter::NewestRows(const ConversationName& name,
                                                       std::size_t most) {
    std::vector<HistoryRow> rows;
    if (most == 0) {
        return rows;
    }
    sql::Statement select = connection().Prepare(name.Substitute(kNewestRows));
    select.BindInt64(1, static_cast<std::int64_t>(
                            std::min<std::size_t>(most, std::numeric_limits<std::int64_t>::max())));
    while (select.Step() == SQLITE_ROW) {
        HistoryRow& row = rows.emplace_back();
        row.conversation = name.Text();
        if (!select.IsNull(0)) {
            row.sender = std::string(select.ColumnText(0));
        }
        const auto blob = [&select](int column, TimeBlob& into) {
            const std::span<const std::uint8_t> bytes = select.ColumnBlob(column);
            into = {};
            std::copy_n(bytes.begin(), std::min(bytes.size(), into.size()), into.begin());
        };
        blob(1, row.serverTime);
        blob(2, row.localTime);
        row.type = std::string(select.ColumnText(3));
        const std::span<const std::uint8_t> data = select.ColumnBlob(4);
        row.data.assign(reinterpret_cast<const char*>(data.data()), data.size());
    }
    std::reverse(rows.begin(), rows.end());
    return rows;
}

void ConversationWriter::MakeTable(const ConversationName& name) {
    sql::Connection& db = connection();
    bool exists = false;
    {
        sql::Statement table = db.Prepare(kTableExists);
        table.BindText(1, name.Text());
        exists = table.Step() == SQLITE_ROW;
    }
    if (!exists) {
        // A new table and its index go in together; a failure fails the write that follows.
        db.Execute(name.Substitute(kCreateTable).c_str());
        db.Execute(name.Substitute(kCreateIndex).c_str());
        return;
    }
    // A table of an older file gets its index, but never inside a transaction of others: a
    // full disk would undo the writes before it.
    if (!db.InTransaction()) {
        MakeIndex(db, name);
    }
}

bool ConversationWriter::MakeIndex(sql::Connection& db, const ConversationName& name) {
    {
        // Bound text is not copied: the name outlives the step.
        const std::string indexName = name.Text() + " serverTime";
        sql::Statement index = db.Prepare(kIndexExists);
        index.BindText(1, indexName);
        if (index.Step() == SQLITE_ROW) {
            return true;
        }
    }
    return db.Execute(name.Substitute(kCreateIndex).c_str()) == SQLITE_OK;
}

bool ConversationWriter::Holds(const HistoryRow& row, std::size_t total) {
    QV_ASSERT_MAIN_THREAD();
    if (!Prepare()) {
        return false;
    }
    bindDelivery(findDelivery_, row, total);
    return stepFound(findDelivery_);
}

bool ConversationWriter::Holds(const ConversationName& name, const HistoryRow& row,
                               std::size_t total) {
    sql::Statement find = connection().Prepare(name.Substitute(kFindDelivery));
    if (!find.IsPrepared()) {
        return false;
    }
    bindDelivery(find, row, total);
    return stepFound(find);
}
