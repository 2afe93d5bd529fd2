// Writing a long conversation and reading its newest page: the conversation store (a
// ConversationWriter per message, a ConversationReader for the page) against the same rows
// written and read by plain prepared SQLite statements, each in its own file of one
// scratch folder. The store's writes also keep the conversation's unread count, as they do
// in the client. After the usual table the program prints the time ratios.

#include "benchmarks/common/Ratios.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/Data.h"
#include "core/api/FunctionNames.h"
#include "core/api/Message.h"
#include "core/api/Records.h"
#include "core/quorvane/ConversationDatabase.h"
#include "core/quorvane/ConversationReader.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/TimeBlob.h"
#include "platform/foundation/UserDefaults.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kMessages = 100000;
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
        // Files in memory where the machine offers it: the disk's flushes would hide what
        // the two ways of writing cost.
        const fs::path base = fs::is_directory("/dev/shm") && access("/dev/shm", W_OK) == 0
                                  ? fs::path("/dev/shm")
                                  : fs::temp_directory_path();
        std::string pattern = (base / "qv-bench-conversations-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        folder_ = pattern;
        platform::UserDefaults::setStandard(
            std::make_unique<platform::UserDefaults>((folder_ / "quorvane.ini").string()));
        ConversationDatabase::SetFolder(folder_.string());

        service_ = api::VX_GetMyService();
        VX_SERVICEDATA account{};
        account.uFlags = VX_SERVICEDATA::kUserName;
        account.szUserName = "alice";
        api::VX_UpdateService(service_, &account);
        me_ = newContact(100);
        partner_ = newContact(kContactId);
        api::VX_RegisterFunction(api::ServiceFunctionName(service_, "GetMyHandle").c_str(),
                                 myHandle, me_);
    }

    ~Scene() {
        ConversationStore::DestroyInstance();
        ConversationDatabase::DestroyInstance();
        me_->release();
        partner_->release();
        api::VX_ReleaseService(service_);
        vexilon::Data::DestroyInstance();
        platform::UserDefaults::setStandard(nullptr);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    [[nodiscard]] Q::Contact* Partner() const { return partner_; }
    [[nodiscard]] std::string PlainPath() const { return (folder_ / "plain.db3").string(); }
    [[nodiscard]] const fs::path& Folder() const { return folder_; }

    // The messages as the protocol client hands them to the store, made before timing.
    [[nodiscard]] std::vector<Q::Message*> Messages() const {
        std::vector<Q::Message*> messages;
        messages.reserve(kMessages);
        for (int n = 0; n < kMessages; ++n) {
            auto* message = new Q::Message();
            message->setSender(partner_);
            message->setTarget(me_);
            message->type = "text/plain";
            message->payload = payload(n);
            message->isComplete = true;
            message->deliveryType = 1;
            const timeval local = localTime(n);
            message->localTime.Set(local.tv_sec, static_cast<std::int32_t>(local.tv_usec));
            message->serverTime.Set(local.tv_sec - 1, 0);
            messages.push_back(message);
        }
        return messages;
    }

    bool storeWritten = false;
    bool plainWritten = false;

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
    ServiceHandle* service_ = nullptr;
    Q::Contact* me_ = nullptr;
    Q::Contact* partner_ = nullptr;
};

Scene* scene = nullptr;

void writeStore() {
    std::error_code ignored;
    ConversationStore::DestroyInstance();
    ConversationDatabase::DestroyInstance();
    fs::remove(scene->Folder() / ConversationDatabase::kFileName, ignored);
    std::vector<Q::Message*> messages = scene->Messages();
    ConversationStore* const store = ConversationStore::Instance();
    for (Q::Message* message : messages) {
        store->WriteMessage(message);
    }
    for (Q::Message* message : messages) {
        message->release();
    }
    scene->storeWritten = true;
}

// The same rows by hand: one prepared INSERT, the same six values bound per row.
bool writePlain(benchmark::State* state) {
    std::error_code ignored;
    fs::remove(scene->PlainPath(), ignored);
    sqlite3* db = nullptr;
    if (sqlite3_open(scene->PlainPath().c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    if (state != nullptr) {
        state->ResumeTiming();
    }
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr);
    bool ok = true;
    for (int n = 0; n < kMessages && ok; ++n) {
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
    }
    sqlite3_finalize(insert);
    if (state != nullptr) {
        state->PauseTiming();
    }
    sqlite3_close(db);
    scene->plainWritten = ok;
    return ok;
}

void storeWrite(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ignored;
        ConversationStore::DestroyInstance();
        ConversationDatabase::DestroyInstance();
        fs::remove(scene->Folder() / ConversationDatabase::kFileName, ignored);
        std::vector<Q::Message*> messages = scene->Messages();
        ConversationStore* const store = ConversationStore::Instance();
        state.ResumeTiming();
        for (Q::Message* message : messages) {
            store->WriteMessage(message);
        }
        state.PauseTiming();
        for (Q::Message* message : messages) {
            message->release();
        }
        state.ResumeTiming();
    }
    scene->storeWritten = true;
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kMessages);
}

void plainWrite(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        if (!writePlain(&state)) {
            state.SkipWithError("plain SQLite write failed");
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kMessages);
}

void storeRead(benchmark::State& state) {
    if (!scene->storeWritten) {
        writeStore();
    }
    int read = 0;
    for (auto _ : state) {
        ConversationReader reader(scene->Partner());
        read = 0;
        while (read < kPage) {
            Q::Message* const message = reader.Next(true);
            if (message == nullptr) {
                break;
            }
            benchmark::DoNotOptimize(message->payload.data());
            message->release();
            ++read;
        }
    }
    if (read != kPage) {
        state.SkipWithError("the store gave fewer rows than a page");
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kPage);
}

// The same page by hand: one SELECT, the columns copied out as the store does.
void plainRead(benchmark::State& state) {
    if (!scene->plainWritten && !writePlain(nullptr)) {
        state.SkipWithError("plain SQLite write failed");
        return;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(scene->PlainPath().c_str(), &db) != SQLITE_OK) {
        state.SkipWithError("plain SQLite open failed");
        sqlite3_close(db);
        return;
    }
    int read = 0;
    for (auto _ : state) {
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, kSelect, -1, &select, nullptr);
        read = 0;
        while (read < kPage && sqlite3_step(select) == SQLITE_ROW) {
            const void* const data = sqlite3_column_blob(select, 4);
            std::string copy(static_cast<const char*>(data),
                             std::size_t(sqlite3_column_bytes(select, 4)));
            std::string type(reinterpret_cast<const char*>(sqlite3_column_text(select, 3)));
            const timeval server =
                DecodeTimeBlob({static_cast<const std::uint8_t*>(sqlite3_column_blob(select, 1)),
                                std::size_t(sqlite3_column_bytes(select, 1))});
            benchmark::DoNotOptimize(copy.data());
            benchmark::DoNotOptimize(type.data());
            benchmark::DoNotOptimize(server);
            ++read;
        }
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    if (read != kPage) {
        state.SkipWithError("plain SQLite gave fewer rows than a page");
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kPage);
}

struct Comparison {
    const char* what;
    const char* store;
    const char* plain;
};

} // namespace

int main(int argc, char** argv) {
    const std::string write = "Write100000/";
    const std::string read = "ReadNewest250/";
    const Comparison comparisons[] = {
        {"write 100,000 messages", "Write100000/store", "Write100000/plain"},
        {"read the newest 250", "ReadNewest250/store", "ReadNewest250/plain"},
    };
    // Writing takes seconds: once is enough, and real time is what counts.
    benchmark::RegisterBenchmark((write + "store").c_str(), storeWrite)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((write + "plain").c_str(), plainWrite)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((read + "store").c_str(), storeRead)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((read + "plain").c_str(), plainRead)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    scene = new Scene();
    qvbench::RatioReporter reporter(qvbench::RatioReporter::Key::FunctionName);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    delete scene;
    scene = nullptr;

    std::printf("\nThe conversation store against plain prepared SQLite (real time; ratio = "
                "store / plain, above 1 means the store is slower)\n");
    for (const Comparison& c : comparisons) {
        const auto times = reporter.ratio(c.store, c.plain);
        std::printf("  %-24s ", c.what);
        if (!times) {
            std::printf("not measured\n");
            continue;
        }
        std::printf("store %12.3f ms   plain %12.3f ms   ratio %5.2f\n", times->first * 1e3,
                    times->second * 1e3, times->value());
    }
    return 0;
}
