// The conversation history against plain prepared SQLite statements writing the same rows,
// side by side in alternating samples, on a memory file system (/dev/shm) and on the disk
// (/var/tmp, where a user's home folder would be):
//   - 10,000 received messages, each handed over as the client hands over one "MESG" that came
//     alone: "messages.new", the unread count, "messages.new.complete" (on which the store
//     writes it, committed on its own), against one prepared INSERT per row in a
//     write-ahead-log file with "synchronous" NORMAL, committing each row;
//   - the same messages arriving in bursts of 100 (100 "MESG" in one read of the socket: one
//     batch scope around them, as the connection opens it), against the plain INSERTs in
//     transactions of 100;
//   - both again with the acknowledgements' syncs (one before every acknowledgement, which
//     leaves after every 251st packet), against the same writes without them;
//   - 10,000 messages sent by the user ("messages.new.outgoing"), one at a time;
//   - the newest 250 rows read back, as the chat window reads them, against one SELECT;
//   - the check of a new received message against a conversation of 1,000 pictures of
//     200 KiB, against the same check in a conversation of 1,000 short texts.
// No window is open, so every received message counts as unread.

#include "benchmarks/common/Compare.h"
#include "core/api/ApiEvents.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Data.h"
#include "core/api/DataStoreObjects.h"
#include "core/api/FunctionNames.h"
#include "core/api/Message.h"
#include "core/api/Records.h"
#include "core/api/UnreadCountKeeper.h"
#include "core/quorvane/ConversationDatabase.h"
#include "core/quorvane/ConversationName.h"
#include "core/quorvane/ConversationObjects.h"
#include "core/quorvane/ConversationReader.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/TimeBlob.h"
#include "platform/foundation/UserDefaults.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Fewer in a quick run, which only shows that every side still runs.
const int kMessages = qvbench::FullOrQuick(10000, 500);
constexpr int kBurst = 100;

// A side that failed or wrote a history unlike the other's: no ratio for it, and the program
// ends with status 1.
bool failures = false;
void failed(const std::string& what) {
    std::fflush(stdout);
    std::fprintf(stderr, "conversations bench: %s\n", what.c_str());
    failures = true;
}
constexpr int kPage = 250;
constexpr std::int64_t kContactId = 7;
constexpr std::int64_t kFirstSecond = 1700000000;

constexpr const char* kCreate = "CREATE TABLE IF NOT EXISTS `plain`\n"
                                "(\n"
                                "sender Text NULL,\n"
                                "serverTime BLOB NOT NULL,\n"
                                "localTime BLOB NOT NULL,\n"
                                "type Text NOT NULL,\n"
                                "data BLOB NOT NULL,\n"
                                "discontinuity Integer NOT NULL\n"
                                ")";
// The history indexes every conversation by server time (to find a message sent again): the
// plain side keeps the same index.
constexpr const char* kCreateIndex =
    "CREATE INDEX IF NOT EXISTS `plain serverTime` ON `plain` (serverTime)";
constexpr const char* kInsert = "INSERT INTO `plain` (sender, serverTime, localTime, type, data, "
                                "discontinuity) VALUES (?, ?, ?, ?, ?, ?)";
constexpr const char* kCreateConversations = "CREATE TABLE IF NOT EXISTS `conversations`\n"
                                             "(\n"
                                             "id Text PRIMARY KEY NOT NULL,\n"
                                             "unread_count Integer NOT NULL\n"
                                             ")";
constexpr const char* kInsertConversation =
    "INSERT INTO `conversations` (id, unread_count) VALUES (?, 0)";
constexpr const char* kAddUnread =
    "UPDATE `conversations` SET unread_count = unread_count + ? WHERE id = ?";
constexpr const char* kSelect = "SELECT sender, serverTime, localTime, type, data, "
                                "discontinuity, rowid FROM `plain` ORDER BY rowid DESC";

// The text of the n-th message, about as long as a chat line.
std::string payload(int n) {
    return "message number " + std::to_string(n) + " of a long conversation";
}

// Every message's text, made once before timing for the plain side, as the messages of the
// history's side are.
const std::vector<std::string>& payloads() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> made;
        made.reserve(kMessages);
        for (int n = 0; n < kMessages; ++n) {
            made.push_back(payload(n));
        }
        return made;
    }();
    return texts;
}

timeval localTime(int n) {
    timeval time{};
    time.tv_sec = static_cast<time_t>(kFirstSecond + n);
    time.tv_usec = static_cast<suseconds_t>(n % 1000000);
    return time;
}

// The data store with a signed-in user and one contact, and two scratch folders (one in
// memory, one on the disk), each holding the store's file and the plain database beside it.
// Made once, for every benchmark of the run.
class Scene {
public:
    Scene() {
        memory_ = makeFolder("/dev/shm");
        disk_ = makeFolder("/var/tmp");
        platform::UserDefaults::setStandard(
            std::make_unique<platform::UserDefaults>((disk_ / "quorvane.ini").string()));
        store_.emplace();

        service_ = api::VX_GetMyService();
        VX_SERVICEDATA account{};
        account.uFlags = VX_SERVICEDATA::kUserName;
        account.szUserName = "alice";
        api::VX_UpdateService(service_, &account);
        me_ = newContact(100);
        partner_ = newContact(kContactId);
        other_ = newContact(kContactId + 1);
        api::VX_RegisterFunction(api::ServiceFunctionName(service_, "GetMyHandle").c_str(),
                                 myHandle, me_);
        UseFolder(memory_);
    }

    ~Scene() {
        conversations_.reset();
        me_->release();
        partner_->release();
        other_->release();
        api::VX_ReleaseService(service_);
        store_.reset();
        platform::UserDefaults::setStandard(nullptr);
        std::error_code ignored;
        fs::remove_all(memory_, ignored);
        fs::remove_all(disk_, ignored);
    }

    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    [[nodiscard]] Q::Contact* Me() const { return me_; }
    [[nodiscard]] Q::Contact* Partner() const { return partner_; }
    // A second contact, whose conversation holds other messages.
    [[nodiscard]] Q::Contact* Other() const { return other_; }
    [[nodiscard]] const fs::path& Memory() const { return memory_; }
    [[nodiscard]] const fs::path& Disk() const { return disk_; }
    [[nodiscard]] const fs::path& Folder() const { return folder_; }
    [[nodiscard]] std::string PlainPath() const { return (folder_ / "plain.db3").string(); }

    // The history (and the plain file) from now on in `folder`.
    void UseFolder(const fs::path& folder) {
        conversations_.reset();
        folder_ = folder;
        ConversationDatabase::SetFolder(folder_.string());
        conversations_.emplace();
    }

    // The conversation objects go (the file is closed); made again over what the folder holds.
    void EndConversations() { conversations_.reset(); }
    void StartConversations() { conversations_.emplace(); }

private:
    static fs::path makeFolder(const char* parent) {
        std::string pattern = (fs::path(parent) / "qv-bench-conversations-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror(parent);
            std::exit(1);
        }
        return pattern;
    }

    Q::Contact* newContact(std::int64_t id) const {
        auto* contact = new Q::Contact();
        contact->id = id;
        contact->setService(service_);
        contact->updateHash();
        return contact;
    }

    static std::size_t myHandle(void* contact, void* /*argument*/) {
        return reinterpret_cast<std::size_t>(contact);
    }

    fs::path memory_;
    fs::path disk_;
    fs::path folder_;
    std::optional<vexilon::DataStoreObjects> store_;
    std::optional<ConversationObjects> conversations_;
    ServiceHandle* service_ = nullptr;
    Q::Contact* me_ = nullptr;
    Q::Contact* partner_ = nullptr;
    Q::Contact* other_ = nullptr;
};

Scene* scene = nullptr;

// The received messages as the protocol client makes them from the packets' headers and
// bodies, made before timing: making them is the packet reader's work, not the history's.
std::vector<Q::Message*> incomingMessages() {
    std::vector<Q::Message*> messages;
    messages.reserve(kMessages);
    for (int n = 0; n < kMessages; ++n) {
        const std::string body = payload(n);
        VX_MESSAGEDATA record{};
        record.uFlags = VX_MESSAGEDATA::kCorrelationId | VX_MESSAGEDATA::kSource |
                        VX_MESSAGEDATA::kTarget | VX_MESSAGEDATA::kType | VX_MESSAGEDATA::kData |
                        VX_MESSAGEDATA::kComplete | VX_MESSAGEDATA::kDeliveryType |
                        VX_MESSAGEDATA::kServerTime | VX_MESSAGEDATA::kLocalTime |
                        VX_MESSAGEDATA::kTotalSize | VX_MESSAGEDATA::kFailed |
                        VX_MESSAGEDATA::kRead | VX_MESSAGEDATA::kAdvertURL |
                        VX_MESSAGEDATA::kCaption | VX_MESSAGEDATA::kAdvertUID;
        record.correlationId = 1000 + n;
        record.hSource = scene->Partner();
        record.hTarget = scene->Me();
        record.isComplete = true;
        record.szType = "text/plain";
        record.szAdvertUID = "";
        record.szAdvertURL = "";
        record.szCaption = "";
        record.pData = body.data();
        record.cbData = body.size();
        record.deliveryType = 1;
        record.tvLocalTime = localTime(n);
        record.tvServerTime = record.tvLocalTime;
        record.tvServerTime.tv_sec -= 1;
        record.tvServerTime.tv_usec = 0;
        messages.push_back(api::VX_CreateMessage(&record));
    }
    return messages;
}

// The user's messages as the chat window hands them over, made before timing.
std::vector<Q::Message*> outgoingMessages() {
    std::vector<Q::Message*> messages;
    messages.reserve(kMessages);
    for (int n = 0; n < kMessages; ++n) {
        auto* message = new Q::Message();
        message->setSender(scene->Me());
        message->setTarget(scene->Partner());
        message->type = "text/plain";
        message->payload = payload(n);
        message->isComplete = true;
        message->deliveryType = 0;
        const timeval local = localTime(n);
        message->localTime.Set(local.tv_sec, static_cast<std::int32_t>(local.tv_usec));
        message->serverTime.Set(local.tv_sec - 1, 0);
        messages.push_back(message);
    }
    return messages;
}

// One complete private "MESG" from the partner, as the protocol client hands it over once it
// has made the message: "messages.new", counted unread unless a handler read it,
// "messages.new.complete" (on which the store writes it).
void receive(Q::Message* message) {
    api::VX_EmitEvent("messages.new", message);
    VX_MESSAGEDATA stored{};
    api::VX_GetMessageInfo(message, &stored);
    if (!stored.isRead) {
        api::VX_AddUnreadMessage(message);
    }
    api::VX_EmitEvent("messages.new.complete", message);
}

void removeDatabase(const fs::path& path) {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        fs::remove(path.string() + suffix, ignored);
    }
}

// An empty history file in the current folder, and no unread counts.
void emptyStore() {
    scene->EndConversations();
    removeDatabase(scene->Folder() / ConversationDatabase::kFileName);
    scene->StartConversations();
}

// The received messages from an empty file: one at a time, or in bursts as one read of the
// socket delivers them (the connection's batch scope around each).
void receiveAll(const std::vector<Q::Message*>& messages, int burst) {
    emptyStore();
    for (std::size_t n = 0; n < messages.size(); ++n) {
        if (burst > 1 && n % std::size_t(burst) == 0) {
            ConversationDatabase::BeginBatchScope();
        }
        receive(messages[n]);
        if (burst > 1 && (n + 1) % std::size_t(burst) == 0) {
            ConversationDatabase::EndBatchScope();
        }
    }
}

// The same as the client acknowledges them: once more than 250 packets wait for an
// acknowledgement (every 251st message here, inside the burst that brings it), the history's
// commits are made to last before the ping leaves (one sync of the write-ahead log), and once
// more after the last message.
void receiveAcknowledged(const std::vector<Q::Message*>& messages, int burst) {
    constexpr std::size_t kAcknowledgeEvery = 251;
    emptyStore();
    for (std::size_t n = 0; n < messages.size(); ++n) {
        if (burst > 1 && n % std::size_t(burst) == 0) {
            ConversationDatabase::BeginBatchScope();
        }
        receive(messages[n]);
        if ((n + 1) % kAcknowledgeEvery == 0) {
            qvbench::Keep(ConversationStore::Instance()->MakeLastingNow());
        }
        if (burst > 1 && (n + 1) % std::size_t(burst) == 0) {
            ConversationDatabase::EndBatchScope();
        }
    }
    qvbench::Keep(ConversationStore::Instance()->MakeLastingNow());
}

std::string where();

// What the syncs before the acknowledgements cost: the history's writes with them against
// the same writes without them.
void compareAcknowledged(const std::string& name, const std::vector<Q::Message*>& messages,
                         int burst) {
    const qvbench::Result result = qvbench::Compare(
        [&](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                receiveAcknowledged(messages, burst);
            }
        },
        [&](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                receiveAll(messages, burst);
            }
        },
        qvbench::Options{.samples = 9, .sampleSeconds = 0, .fixedIterations = 1});
    qvbench::PrintRatio(name + "_" + where(), result, 0.9, "per 10,000 messages");
}

void sendAll(const std::vector<Q::Message*>& messages) {
    emptyStore();
    for (Q::Message* const message : messages) {
        api::VX_NotifyOutgoingMessage(message);
    }
}

// The same rows by hand: one prepared INSERT, the same six values bound per row, in a file
// written ahead with "synchronous" NORMAL; each row on its own, or in transactions of `burst`.
// Received rows also add to the conversation's stored unread count in the same transaction.
bool writePlain(int burst, bool received) {
    removeDatabase(scene->PlainPath());
    const std::optional<ConversationName> name = ConversationName::ForPartner(scene->Partner());
    sqlite3* db = nullptr;
    if (!name || sqlite3_open(scene->PlainPath().c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, kCreateConversations, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, kCreateIndex, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const std::string& id = name->Text();
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* addUnread = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr);
    sqlite3_prepare_v2(db, kAddUnread, -1, &addUnread, nullptr);
    sqlite3_prepare_v2(db, "BEGIN", -1, &begin, nullptr);
    sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
    sqlite3_bind_text(addUnread, 2, id.data(), int(id.size()), SQLITE_STATIC);
    bool ok = true;
    {
        sqlite3_stmt* conversation = nullptr;
        sqlite3_prepare_v2(db, kInsertConversation, -1, &conversation, nullptr);
        sqlite3_bind_text(conversation, 1, id.data(), int(id.size()), SQLITE_STATIC);
        ok = sqlite3_step(conversation) == SQLITE_DONE;
        sqlite3_finalize(conversation);
    }
    // One transaction holds `perCommit` rows, and their count when they were received.
    const int perCommit = std::max(burst, 1);
    for (int n = 0; n < kMessages && ok; ++n) {
        const bool opens = n % perCommit == 0;
        const bool closes = (n + 1) % perCommit == 0;
        const bool explicitTransaction = received || burst > 1;
        if (explicitTransaction && opens) {
            sqlite3_step(begin);
            sqlite3_reset(begin);
        }
        const std::string& text = payloads()[std::size_t(n)];
        const timeval local = localTime(n);
        timeval server = local;
        server.tv_sec -= 1;
        server.tv_usec = 0;
        const TimeBlob serverBlob = EncodeTimeBlob(server);
        const TimeBlob localBlob = EncodeTimeBlob(local);
        if (received) {
            sqlite3_bind_int64(insert, 1, 1);
        } else {
            sqlite3_bind_null(insert, 1);
        }
        sqlite3_bind_blob(insert, 2, serverBlob.data(), int(serverBlob.size()), SQLITE_STATIC);
        sqlite3_bind_blob(insert, 3, localBlob.data(), int(localBlob.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, "text/plain", -1, SQLITE_STATIC);
        sqlite3_bind_blob(insert, 5, text.data(), int(text.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert, 6, 0);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
        if (received && closes) {
            sqlite3_bind_int64(addUnread, 1, perCommit);
            ok = ok && sqlite3_step(addUnread) == SQLITE_DONE;
            sqlite3_reset(addUnread);
        }
        if (explicitTransaction && closes) {
            ok = ok && sqlite3_step(commit) == SQLITE_DONE;
            sqlite3_reset(commit);
        }
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(addUnread);
    sqlite3_finalize(begin);
    sqlite3_finalize(commit);
    sqlite3_close(db);
    return ok;
}

std::string where() {
    return scene->Folder() == scene->Memory() ? "tmpfs" : "disk";
}

// Both sides must have written the same history: the store's rows equal the plain rows, in
// the same order, a received message that nobody read counts as unread, and both files hold
// the same conversation row with the same count.
void checkSameRows(const std::string& name, bool received) {
    const std::optional<ConversationName> table = ConversationName::ForPartner(scene->Partner());
    sqlite3* db = nullptr;
    const std::string store = (scene->Folder() / ConversationDatabase::kFileName).string();
    if (!table || sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        failed(name + ": the history cannot be read back");
        return;
    }
    const std::string attach = "ATTACH '" + scene->PlainPath() + "' AS plain";
    const std::string columns = "rowid, sender, serverTime, localTime, type, data, discontinuity";
    const std::string compare =
        "SELECT (SELECT count(*) FROM (SELECT " + columns + " FROM `" + table->Text() +
        "` EXCEPT SELECT " + columns + " FROM plain.`plain`)), (SELECT count(*) FROM `" +
        table->Text() +
        "`), (SELECT unread_count FROM conversations), (SELECT count(*) FROM (SELECT id, "
        "unread_count FROM conversations EXCEPT SELECT id, unread_count "
        "FROM plain.conversations))";
    sqlite3_stmt* select = nullptr;
    bool same = false;
    if (sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, compare.c_str(), -1, &select, nullptr) == SQLITE_OK &&
        sqlite3_step(select) == SQLITE_ROW) {
        same = sqlite3_column_int64(select, 0) == 0 &&
               sqlite3_column_int64(select, 1) == kMessages &&
               sqlite3_column_int64(select, 2) == (received ? kMessages : 0) &&
               sqlite3_column_int64(select, 3) == 0;
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    if (!same) {
        failed(name + ": the history differs from the plain rows or counts");
    }
}

void compareWrites(const std::string& name, const std::function<void()>& ours, int burst,
                   bool received, double goal) {
    bool plainOk = true;
    const qvbench::Result result = qvbench::Compare(
        [&](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                ours();
            }
        },
        [&](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                plainOk = writePlain(burst, received) && plainOk;
            }
        },
        qvbench::Options{.samples = 9, .sampleSeconds = 0, .fixedIterations = 1});
    if (!plainOk) {
        failed(name + ": the plain SQLite writes failed");
        return;
    }
    qvbench::PrintRatio(name + "_" + where(), result, goal,
                        ("per " + std::to_string(kMessages) + " messages").c_str());
    checkSameRows(name, received);
}

// One row of the plain read, decoded into owned values: what a reader of the history needs
// from each row (the store makes a message of the same values).
struct PlainRow {
    std::string sender;
    timeval serverTime{};
    timeval localTime{};
    std::string type;
    std::string data;
    std::int64_t discontinuity = 0;
    std::int64_t rowId = 0;
};

std::span<const std::uint8_t> blobOf(sqlite3_stmt* select, int column) {
    return {static_cast<const std::uint8_t*>(sqlite3_column_blob(select, column)),
            std::size_t(sqlite3_column_bytes(select, column))};
}

std::string textOf(sqlite3_stmt* select, int column) {
    const auto* const text = reinterpret_cast<const char*>(sqlite3_column_text(select, column));
    return text != nullptr ? std::string(text, std::size_t(sqlite3_column_bytes(select, column)))
                           : std::string();
}

// The newest page as the chat window reads it (a message made of each row), against one
// SELECT with every column the store reads decoded into owned values.
void compareReads(const std::vector<Q::Message*>& messages) {
    receiveAll(messages, 1);
    if (!writePlain(1, true)) {
        failed("read: the plain SQLite writes failed");
        return;
    }
    // Opened as the store opens its file: without SQLite's own locking of each call, which
    // a connection used on one thread does not need.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(scene->PlainPath().c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    int storeRead = 0;
    int plainRead = 0;
    const qvbench::Result result = qvbench::Compare(
        [&](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                ConversationReader reader(scene->Partner());
                storeRead = 0;
                while (storeRead < kPage) {
                    Q::Message* const message = reader.Next(true);
                    if (message == nullptr) {
                        break;
                    }
                    qvbench::Keep(message->payload.data());
                    qvbench::Keep(message->type.data());
                    qvbench::Keep(reader.RowId());
                    message->release();
                    ++storeRead;
                }
            }
        },
        [&](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                sqlite3_stmt* select = nullptr;
                sqlite3_prepare_v2(db, kSelect, -1, &select, nullptr);
                plainRead = 0;
                while (plainRead < kPage && sqlite3_step(select) == SQLITE_ROW) {
                    PlainRow row;
                    row.sender = textOf(select, 0);
                    row.serverTime = DecodeTimeBlob(blobOf(select, 1));
                    row.localTime = DecodeTimeBlob(blobOf(select, 2));
                    row.type = textOf(select, 3);
                    const std::span<const std::uint8_t> data = blobOf(select, 4);
                    row.data.assign(reinterpret_cast<const char*>(data.data()), data.size());
                    row.discontinuity = sqlite3_column_int64(select, 5);
                    row.rowId = sqlite3_column_int64(select, 6);
                    qvbench::Keep(row.sender.data());
                    qvbench::Keep(row.data.data());
                    qvbench::Keep(row.type.data());
                    qvbench::Keep(row.serverTime.tv_sec);
                    qvbench::Keep(row.localTime.tv_sec);
                    qvbench::Keep(row.discontinuity);
                    qvbench::Keep(row.rowId);
                    ++plainRead;
                }
                sqlite3_finalize(select);
            }
        });
    sqlite3_close(db);
    if (storeRead != kPage || plainRead != kPage) {
        failed("read: fewer rows than a page (store " + std::to_string(storeRead) + ", plain " +
               std::to_string(plainRead) + ")");
        return;
    }
    qvbench::PrintRatio("history_read_newest_250_" + where(), result, 0.9, "per page");
}

// The check of a received message that is new (was it sent before?), as the first message of
// a login makes it: a short text in a conversation of pictures of 200 KiB ("ours") against the
// same text in a conversation of as many short texts: what the conversation holds must not
// make it dearer. The login is begun anew before every check (connection.state 100, then 40), so
// that nothing read for an earlier one is reused.
void compareRedelivery() {
    const int rows = qvbench::FullOrQuick(1000, 100);
    constexpr std::size_t kPicture = 200 * 1024;
    emptyStore();
    const std::string picture(kPicture, '\xAB');
    const auto message = [](Q::Contact* from, const std::string& type, const std::string& data,
                            int n) {
        VX_MESSAGEDATA record{};
        record.uFlags = VX_MESSAGEDATA::kSource | VX_MESSAGEDATA::kTarget | VX_MESSAGEDATA::kType |
                        VX_MESSAGEDATA::kData | VX_MESSAGEDATA::kComplete |
                        VX_MESSAGEDATA::kDeliveryType | VX_MESSAGEDATA::kServerTime |
                        VX_MESSAGEDATA::kLocalTime;
        record.hSource = from;
        record.hTarget = scene->Me();
        record.isComplete = true;
        record.szType = type.c_str();
        record.pData = data.data();
        record.cbData = data.size();
        record.deliveryType = 1;
        record.tvLocalTime = localTime(n);
        record.tvServerTime = localTime(n);
        return record;
    };
    ConversationDatabase::BeginBatchScope();
    for (int n = 0; n < rows; ++n) {
        for (Q::Contact* const from : {scene->Partner(), scene->Other()}) {
            const bool pictures = from == scene->Partner();
            const std::string type = pictures ? "image/jpeg" : "text/plain";
            const std::string body = pictures ? picture : payload(n);
            const VX_MESSAGEDATA record = message(from, type, body, n);
            Q::Message* const made = api::VX_CreateMessage(&record);
            receive(made);
            made->release();
        }
        if ((n + 1) % 50 == 0) {
            ConversationDatabase::EndBatchScope();
            ConversationDatabase::BeginBatchScope();
        }
    }
    ConversationDatabase::EndBatchScope();
    const std::string text = payload(rows);
    const std::string jpeg = "image/jpeg";
    const std::string plain = "text/plain";
    // The same short text in both: only what the conversations hold differs.
    const VX_MESSAGEDATA newPicture = message(scene->Partner(), plain, text, rows);
    const VX_MESSAGEDATA newText = message(scene->Other(), plain, text, rows);
    const VX_MESSAGEDATA oldPicture = message(scene->Partner(), jpeg, picture, 0);
    ConversationStore* const store = ConversationStore::Instance();
    const auto check = [store](const VX_MESSAGEDATA& record) {
        api::VX_SetVariableInt("connection.state", 100);
        api::VX_SetVariableInt("connection.state", 40);
        return store->DeliveredBefore(record);
    };
    // Both sides must answer rightly: a new message is new, one sent again is known.
    if (check(newPicture) || check(newText) || !check(oldPicture)) {
        failed("redelivery: a check answered wrongly");
    }
    const qvbench::Result result = qvbench::Compare(
        [&](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                qvbench::Keep(check(newPicture));
            }
        },
        [&](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                qvbench::Keep(check(newText));
            }
        });
    api::VX_SetVariableInt("connection.state", 0);
    qvbench::PrintRatio("history_redelivery_check_pictures_" + where(), result, 0.5,
                        ("per check, " + std::to_string(rows) + " stored").c_str());
}

// Which comparisons run: all, or those whose name holds the text given with
// --benchmark_filter= (a plain substring).
std::string& filter() {
    static std::string text;
    return text;
}

bool wanted(const std::string& name) {
    return filter().empty() || name.find(filter()) != std::string::npos;
}

} // namespace

int main(int argc, char** argv) {
    qvbench::ParseArguments(argc, argv);
    for (int n = 1; n < argc; ++n) {
        const std::string_view argument = argv[n];
        constexpr std::string_view kFilter = "--benchmark_filter=";
        if (argument.starts_with(kFilter)) {
            filter() = argument.substr(kFilter.size());
        }
    }
    scene = new Scene();
    const std::vector<Q::Message*> received = incomingMessages();
    const std::vector<Q::Message*> sent = outgoingMessages();
    qvbench::Keep(payloads().data());
    std::printf("The conversation history against plain prepared SQLite, %d messages in %s and "
                "%s\n",
                kMessages, scene->Memory().c_str(), scene->Disk().c_str());
    for (const fs::path& folder : {scene->Memory(), scene->Disk()}) {
        scene->UseFolder(folder);
        const std::string place = "_" + where();
        if (wanted("history_received_one_at_a_time" + place)) {
            compareWrites(
                "history_received_one_at_a_time", [&] { receiveAll(received, 1); }, 1, true, 0.9);
        }
        if (wanted("history_received_bursts_of_100" + place)) {
            compareWrites(
                "history_received_bursts_of_100", [&] { receiveAll(received, kBurst); }, kBurst,
                true, 0.9);
        }
        if (wanted("history_acknowledged_one_at_a_time" + place)) {
            compareAcknowledged("history_acknowledged_one_at_a_time", received, 1);
        }
        if (wanted("history_acknowledged_bursts_of_100" + place)) {
            compareAcknowledged("history_acknowledged_bursts_of_100", received, kBurst);
        }
        if (wanted("history_sent_one_at_a_time" + place)) {
            compareWrites(
                "history_sent_one_at_a_time", [&] { sendAll(sent); }, 1, false, 0.9);
        }
        if (wanted("history_read_newest_250" + place)) {
            compareReads(received);
        }
        if (wanted("history_redelivery_check_pictures" + place)) {
            compareRedelivery();
        }
    }
    for (Q::Message* message : received) {
        message->release();
    }
    for (Q::Message* message : sent) {
        message->release();
    }
    delete scene;
    scene = nullptr;
    return failures ? 1 : 0;
}
