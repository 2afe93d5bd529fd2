/*
 * Runs conversation objects over a real database file while two functions stand in for the
 * protocol client, both answering from the fixture's contact map. Tests make contacts, groups and
 * messages here and hand them to the conversation objects, then check the outcome from outside:
 * query() reads the file over a second connection, commitsInLog() parses the write-ahead log's
 * bytes, and errors() returns what was logged. The session has to be started before the
 * conversation objects are made, and they have to go before it stops.
 */
#include "tests/support/core/ConversationFixture.h"

#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/FunctionNames.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "core/api/Records.h"
#include "core/quorvane/ContactLookup.h"
#include "core/quorvane/ConversationDatabase.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/ConversationUnreadCount.h"
#include "support/logging/LgAbstractLogger.h"
#include "support/logging/LgLog.h"
#include "support/logging/LgLogMessage.h"
#include "support/logging/VxLog.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

namespace qvtest {

class LogCapture final : public LgAbstractLogger {
public:
    LogCapture() : LgAbstractLogger("test.conversations") {}

    void logMessage(const LgLogMessage& message) override {
        if (message.logFlag() == logging::kLogError) {
            const std::lock_guard lock(mutex_);
            lines_.push_back(message.logMsg());
        }
    }

    // Returns a copy made under the lock, so that a caller can go through it while other threads
    // still log.
    [[nodiscard]] std::vector<std::string> lines() const {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

namespace {

// The context is the contact map itself, not the fixture. Once the user's own contact has been
// forgotten, the answer is 0.
std::size_t getMyHandle(void* context, void* /*argument*/) {
    auto* fixture = static_cast<std::map<std::int64_t, Q::Contact*>*>(context);
    const auto found = fixture->find(ConversationFixture::kMyId);
    return found != fixture->end() ? reinterpret_cast<std::size_t>(found->second) : 0;
}

// Returns 1 for an unknown id too; the caller can tell only by the result field, which is then
// left as it came in.
std::size_t getContactHandle(void* context, void* argument) {
    auto* contacts = static_cast<std::map<std::int64_t, Q::Contact*>*>(context);
    auto* request = static_cast<ContactHandleRequest*>(argument);
    const auto found = contacts->find(request->id);
    if (found != contacts->end()) {
        request->result = found->second;
    }
    return 1;
}

} // namespace

ConversationFixture::ConversationFixture() {
    session_.start();
    conversations_.emplace();
    log_ = std::make_shared<LogCapture>();
    LgLog::addLogger(log_);

    myService_ = api::VX_GetMyService();
    VX_SERVICEDATA account{};
    account.uFlags = VX_SERVICEDATA::kUserName;
    account.szUserName = "alice";
    api::VX_UpdateService(myService_, &account);

    // Both functions get the map's address, so contacts added or forgotten later count at once,
    // without registering again.
    api::VX_RegisterFunction(api::ServiceFunctionName(myService_, "GetMyHandle").c_str(),
                             getMyHandle, &contacts_);
    api::VX_RegisterFunction(api::ServiceFunctionName(myService_, "GetContactHandle").c_str(),
                             getContactHandle, &contacts_);
    // Comes after myService_ is set, because contact() gives the new object that service.
    contact(kMyId);
}

ConversationFixture::~ConversationFixture() {
    // The conversation objects first, then the data store; the contacts and the service may
    // outlive the store.
    conversations_.reset();
    session_.stop();
    for (auto& [id, contact] : contacts_) {
        contact->release();
    }
    for (Q::Contact* contact : forgotten_) {
        contact->release();
    }
    api::VX_ReleaseService(myService_);
    LgLog::removeLogger(log_);
}

void ConversationFixture::restartConversations() {
    conversations_.reset();
    conversations_.emplace();
}

std::string ConversationFixture::databasePath() const {
    return folder() + "/" + ConversationDatabase::kFileName;
}

std::string ConversationFixture::myHash() const {
    VX_SERVICEDATA data{};
    api::VX_GetServiceInfo(myService_, &data);
    return data.szHash;
}

Q::Contact* ConversationFixture::contact(std::int64_t id) {
    // A reference to the map's slot: a missing id gets a null entry, which the new object then
    // fills, and a second call with the same id returns the same object. The reference from new
    // belongs to the fixture until its destructor.
    Q::Contact*& contact = contacts_[id];
    if (contact == nullptr) {
        contact = new Q::Contact();
        contact->id = id;
        contact->setService(myService_);
        contact->updateHash();
    }
    return contact;
}

void ConversationFixture::forgetContact(std::int64_t id) {
    const auto found = contacts_.find(id);
    if (found != contacts_.end()) {
        // Pointers the test already holds stay valid until the destructor. Calling contact() with
        // this id afterwards makes a second, different object.
        forgotten_.push_back(found->second);
        contacts_.erase(found);
    }
}

// The returned pointer carries no reference for the caller, unlike the messages made below.
Q::Group* ConversationFixture::group(std::int64_t id) {
    Q::Group* const group = api::VX_GetGroup(id, true);
    group->setService(myService_);
    // The store keeps its own reference.
    group->release();
    return group;
}

Q::Message* ConversationFixture::ownMessage(Q::Contactable* target, const std::string& type,
                                            const std::string& payload, timeval local) {
    auto* message = new Q::Message();
    message->setTarget(target);
    message->type = type;
    message->payload = payload;
    message->isComplete = true;
    message->deliveryType = 0;
    message->localTime.Set(local.tv_sec, static_cast<std::int32_t>(local.tv_usec));
    // Differs from the local time so that a test can tell which was used: a local time of at(1000,
    // 250000) gives a server time of 1001 s and 0.
    message->serverTime.Set(local.tv_sec + 1, 0);
    return message;
}

Q::Message* ConversationFixture::receivedMessage(Q::Contact* sender, Q::Contactable* target,
                                                 const std::string& type,
                                                 const std::string& payload, timeval local) {
    auto* message = new Q::Message();
    message->setSender(sender);
    message->setTarget(target);
    message->type = type;
    message->payload = payload;
    message->isComplete = true;
    message->deliveryType = 1;
    message->localTime.Set(local.tv_sec, static_cast<std::int32_t>(local.tv_usec));
    // Here the server time lies before the local one: 1000 s gives 999 s and 500. With the default
    // local time the seconds become -1.
    message->serverTime.Set(local.tv_sec - 1, 500);
    return message;
}

std::vector<Row> ConversationFixture::query(const std::string& sql) const {
    std::vector<Row> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << databasePath();
        // SQLite usually hands out a connection even when opening fails, and it has to be closed
        // as well.
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    }
    // After a failed prepare the statement is null, so the loop is skipped, finalizing does
    // nothing, and the result is empty.
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        Row row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            // The type is asked before the value is read, since reading may convert it. NULL
            // becomes an empty cell, while an empty string stays a string of length 0.
            if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
                row.emplace_back();
                continue;
            }
            // Numbers arrive as their text, so 42 compares as "42". The length is passed along
            // because values may hold zero bytes, and the pointer is null for an empty blob.
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
            const int length = sqlite3_column_bytes(statement, column);
            row.emplace_back(
                std::string(bytes != nullptr ? bytes : "", static_cast<std::size_t>(length)));
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// Gives nullopt for a NULL value and also when there is no row, so the two look alike to the test.
Cell ConversationFixture::scalar(const std::string& sql) const {
    const std::vector<Row> rows = query(sql);
    if (rows.empty() || rows.front().empty()) {
        return std::nullopt;
    }
    return rows.front().front();
}

std::string ConversationFixture::readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t ConversationFixture::commitsInLog() const {
    // The log's header: magic, version, page size, checkpoint, then two salts; each frame: page
    // number, the database's size after a commit (0 inside a transaction), the two salts, two
    // checksums, and the page. Frames of an earlier generation carry other salts.
    const std::string log = readFile(databasePath() + "-wal");
    const auto word = [&log](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t n = at; n < at + 4; ++n) {
            // Big-endian. The cast to an unsigned byte keeps bytes from 0x80 up from being
            // sign-extended over the higher ones.
            value = (value << 8) | static_cast<std::uint8_t>(log[n]);
        }
        return value;
    };
    if (log.size() < 32) {
        return 0;
    }
    // With a page size of 4096 a frame takes 4120 bytes, so frames start at 32, 4152 and so on. A
    // last frame that is cut short is not counted.
    const std::size_t frame = 24 + word(8);
    std::size_t commits = 0;
    for (std::size_t at = 32; at + frame <= log.size(); at += frame) {
        // Three frames of the current generation with sizes 0, 0 and 7 count as one commit.
        if (word(at + 8) == word(16) && word(at + 12) == word(20) && word(at + 4) != 0) {
            ++commits;
        }
    }
    return commits;
}

std::vector<std::string> ConversationFixture::errors() const {
    return log_->lines();
}

} // namespace qvtest
