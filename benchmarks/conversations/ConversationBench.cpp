// The conversation history against plain prepared SQLite statements writing the same rows,
// each in its own file in one folder of the temporary folder (on the disk, where the user's
// history is), side by side in alternating samples:
//   - 10,000 received messages stored one at a time (each commits on its own), against one
//     prepared INSERT per row in a write-ahead-log file with "synchronous" NORMAL;
//   - the same messages arriving in bursts of 100 (one receive each, one transaction), against
//     the plain INSERTs in transactions of 100;
//   - the newest 250 rows read back.
// The store's writes also keep the conversation's unread count, as they do in the client.

#include "benchmarks/common/Compare.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/Data.h"
#include "core/api/DataStoreObjects.h"
#include "core/api/FunctionNames.h"
#include "core/api/Message.h"
#include "core/api/Records.h"
#include "core/quorvane/ConversationDatabase.h"
#include "core/quorvane/ConversationObjects.h"
#include "core/quorvane/ConversationReader.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/TimeBlob.h"
#include "platform/foundation/UserDefaults.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kMessages = 10000;
constexpr int kBurst = 100;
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
constexpr const char* kInsert = "INSERT INTO `plain` (sender, serverTime, localTime, type, data, "
                                "discontinuity) VALUES (?, ?, ?, ?, ?, ?)";
constexpr const char* kSelect = "SELECT sender, serverTime, localTime, type, data, "
                                "discontinuity, rowid FROM `plain` ORDER BY rowid DESC";

// The text of the n-th message, about as long as a chat line.
std::string payload(int n) {
    return "message number " + std::to_string(n) + " of a long conversation";
}

timeval localTime(int n) {
    timeval time{};
    time.tv_sec = static_cast<time_t>(kFirstSecond + n);
    time.tv_usec = static_cast<suseconds_t>(n % 1000000);
    return time;
}

// The scratch folder, the data store with a signed-in user and one contact, and the plain
// database beside the store's. Made once, for every benchmark of the run.
class Scene {
public:
    Scene() {
        std::string pattern =
            (fs::temp_directory_path() / "qv-bench-conversations-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        folder_ = pattern;
        platform::UserDefaults::setStandard(
            std::make_unique<platform::UserDefaults>((folder_ / "quorvane.ini").string()));
        ConversationDatabase::SetFolder(folder_.string());
        store_.emplace();

        service_ = api::VX_GetMyService();
        VX_SERVICEDATA account{};
        account.uFlags = VX_SERVICEDATA::kUserName;
        account.szUserName = "alice";
        api::VX_UpdateService(service_, &account);
        me_ = newContact(100);
        partner_ = newContact(kContactId);
        api::VX_RegisterFunction(api::ServiceFunctionName(service_, "GetMyHandle").c_str(),
                                 myHandle, me_);
        StartConversations();
    }

    ~Scene() {
        conversations_.reset();
        me_->release();
        partner_->release();
        api::VX_ReleaseService(service_);
        store_.reset();
        platform::UserDefaults::setStandard(nullptr);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    [[nodiscard]] Q::Contact* Partner() const { return partner_; }
    [[nodiscard]] std::string PlainPath() const { return (folder_ / "plain.db3").string(); }
    [[nodiscard]] const fs::path& Folder() const { return folder_; }

    // The conversation objects go (the file is closed); made again over what the folder holds.
    void EndConversations() { conversations_.reset(); }
    void StartConversations() { conversations_.emplace(); }

    // The messages as the protocol client hands them to the store (received, or sent by the
    // user), made before timing.
    [[nodiscard]] std::vector<Q::Message*> Messages(bool received) const {
        std::vector<Q::Message*> messages;
        messages.reserve(kMessages);
        for (int n = 0; n < kMessages; ++n) {
            auto* message = new Q::Message();
            message->setSender(received ? partner_ : me_);
            message->setTarget(received ? me_ : partner_);
            message->type = "text/plain";
            message->payload = payload(n);
            message->isComplete = true;
            message->deliveryType = received ? 1 : 0;
            const timeval local = localTime(n);
            message->localTime.Set(local.tv_sec, static_cast<std::int32_t>(local.tv_usec));
            message->serverTime.Set(local.tv_sec - 1, 0);
            messages.push_back(message);
        }
        return messages;
    }

private:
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

    fs::path folder_;
    std::optional<vexilon::DataStoreObjects> store_;
    std::optional<ConversationObjects> conversations_;
    ServiceHandle* service_ = nullptr;
    Q::Contact* me_ = nullptr;
    Q::Contact* partner_ = nullptr;
};

Scene* scene = nullptr;

void removeDatabase(const fs::path& path) {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        fs::remove(path.string() + suffix, ignored);
    }
}

// The store from an empty file: the messages one at a time, or in bursts as one receive each
// delivers them.
void writeStore(const std::vector<Q::Message*>& messages, int burst) {
    scene->EndConversations();
    removeDatabase(scene->Folder() / ConversationDatabase::kFileName);
    scene->StartConversations();
    ConversationStore* const store = ConversationStore::Instance();
    for (std::size_t n = 0; n < messages.size(); ++n) {
        if (burst > 1 && n % std::size_t(burst) == 0) {
            ConversationDatabase::BeginBatchScope();
        }
        store->WriteMessage(messages[n]);
        if (burst > 1 && (n + 1) % std::size_t(burst) == 0) {
            ConversationDatabase::EndBatchScope();
        }
    }
}

// The same rows by hand: one prepared INSERT, the same six values bound per row, in a file
// written ahead with "synchronous" NORMAL; each row on its own, or in transactions of `burst`.
bool writePlain(int burst) {
    removeDatabase(scene->PlainPath());
    sqlite3* db = nullptr;
    if (sqlite3_open(scene->PlainPath().c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "BEGIN", -1, &begin, nullptr);
    sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
    bool ok = true;
    for (int n = 0; n < kMessages && ok; ++n) {
        if (burst > 1 && n % burst == 0) {
            sqlite3_step(begin);
            sqlite3_reset(begin);
        }
        const std::string text = payload(n);
        const timeval local = localTime(n);
        timeval server = local;
        server.tv_sec -= 1;
        server.tv_usec = 0;
        const TimeBlob serverBlob = EncodeTimeBlob(server);
        const TimeBlob localBlob = EncodeTimeBlob(local);
        sqlite3_bind_int64(insert, 1, 1);
        sqlite3_bind_blob(insert, 2, serverBlob.data(), int(serverBlob.size()), SQLITE_STATIC);
        sqlite3_bind_blob(insert, 3, localBlob.data(), int(localBlob.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, "text/plain", -1, SQLITE_STATIC);
        sqlite3_bind_blob(insert, 5, text.data(), int(text.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert, 6, 0);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
        if (burst > 1 && (n + 1) % burst == 0) {
            ok = ok && sqlite3_step(commit) == SQLITE_DONE;
            sqlite3_reset(commit);
        }
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(begin);
    sqlite3_finalize(commit);
    sqlite3_close(db);
    return ok;
}

void compareWrites(const std::vector<Q::Message*>& messages, const char* name, int burst,
                   double goal) {
    bool plainOk = true;
    const qvbench::Result result = qvbench::Compare(
        [&](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                writeStore(messages, burst);
            }
        },
        [&](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                plainOk = writePlain(burst) && plainOk;
            }
        },
        qvbench::Options{.samples = 5, .sampleSeconds = 0, .fixedIterations = 1});
    if (!plainOk) {
        std::printf("%s: the plain SQLite writes failed\n", name);
        return;
    }
    qvbench::PrintRatio(name, result, goal, "per 10,000 messages");
}

// The newest page as the chat window reads it, against one SELECT with the columns copied out
// as the store does.
void compareReads(const std::vector<Q::Message*>& messages) {
    writeStore(messages, 1);
    if (!writePlain(1)) {
        std::printf("read: the plain SQLite writes failed\n");
        return;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(scene->PlainPath().c_str(), &db) != SQLITE_OK) {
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
                    const void* const data = sqlite3_column_blob(select, 4);
                    std::string copy(static_cast<const char*>(data),
                                     std::size_t(sqlite3_column_bytes(select, 4)));
                    std::string type(reinterpret_cast<const char*>(sqlite3_column_text(select, 3)));
                    const timeval server = DecodeTimeBlob(
                        {static_cast<const std::uint8_t*>(sqlite3_column_blob(select, 1)),
                         std::size_t(sqlite3_column_bytes(select, 1))});
                    qvbench::Keep(copy.data());
                    qvbench::Keep(type.data());
                    qvbench::Keep(server.tv_sec);
                    ++plainRead;
                }
                sqlite3_finalize(select);
            }
        });
    sqlite3_close(db);
    if (storeRead != kPage || plainRead != kPage) {
        std::printf("read: fewer rows than a page (store %d, plain %d)\n", storeRead, plainRead);
        return;
    }
    // No goal is set for reading; the line shows where it stands.
    std::printf("read the newest %d rows: ours %.1f us, plain %.1f us (speed ratio %.2f)\n", kPage,
                result.oursSeconds * 1e6, result.theirsSeconds * 1e6, result.ratio());
}

} // namespace

int main(int argc, char** argv) {
    qvbench::ParseArguments(argc, argv);
    scene = new Scene();
    const std::vector<Q::Message*> sent = scene->Messages(false);
    const std::vector<Q::Message*> received = scene->Messages(true);
    std::printf("The conversation history against plain prepared SQLite, %d messages in %s\n",
                kMessages, scene->Folder().c_str());
    // The user's messages are stored one at a time, as they are sent.
    compareWrites(sent, "history_write_sent_one_at_a_time", 1, 0.9);
    // Received messages come in bursts, one receive's worth in one transaction.
    compareWrites(received, "history_write_received_bursts_of_100", kBurst, 0.9);
    // A message received on its own also counts it unread: two pages per commit where the
    // plain INSERT writes one. No goal is set for it; the line shows where it stands.
    compareWrites(received, "history_write_received_one_at_a_time", 1, 0.0);
    compareReads(received);
    for (Q::Message* message : sent) {
        message->release();
    }
    for (Q::Message* message : received) {
        message->release();
    }
    delete scene;
    scene = nullptr;
    return 0;
}
