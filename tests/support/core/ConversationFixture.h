#pragma once

#include "core/quorvane/ConversationObjects.h"
#include "tests/support/TestSession.h"
#include "tests/support/core/StoreFixture.h"

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ServiceHandle;
class LgAbstractLogger;

namespace Q {
class Contact;
class Contactable;
class Group;
class Message;
} // namespace Q

namespace qvtest {

// A column value as the tests compare it: NULL, or the value's bytes as text.
using Cell = std::optional<std::string>;
using Row = std::vector<Cell>;

// Keeps the error lines logged while it lives.
class LogCapture;

// A signed-in user ("alice") with a few contacts and groups known to a fake of the
// protocol client (its "GetMyHandle" and "GetContactHandle" functions), and the conversation
// database in a temporary folder, in a client session that starts only the data store, with
// the conversation objects of the fixture's own over it.
class ConversationFixture : public SessionTest {
public:
    // The user's own contact id.
    static constexpr std::int64_t kMyId = 100;

protected:
    ConversationFixture();
    ~ConversationFixture() override;

    // Destroys the conversation objects, as the end of the process would, and makes them
    // again, which opens the file again.
    void restartConversations();
    // The conversation objects go (the file is closed), as at the end of the process; and
    // are made again (the file opened) when they are not there.
    void endConversations() { conversations_.reset(); }
    void startConversations() {
        if (!conversations_) {
            conversations_.emplace();
        }
    }

    [[nodiscard]] const std::string& databaseFolder() const { return folder(); }
    [[nodiscard]] std::string databasePath() const;
    // The account text of the signed-in user.
    [[nodiscard]] std::string myHash() const;

    // A contact of the user's account known to the client.
    Q::Contact* contact(std::int64_t id);
    // A group of the user's account in the data store.
    Q::Group* group(std::int64_t id);
    [[nodiscard]] Q::Contact* me() { return contact(kMyId); }
    // Takes the contact out of the client's map (it stays alive for the test).
    void forgetContact(std::int64_t id);

    // Messages as the protocol client makes them. The caller releases them.
    [[nodiscard]] Q::Message* ownMessage(Q::Contactable* target, const std::string& type,
                                         const std::string& payload, timeval local = {});
    [[nodiscard]] Q::Message* receivedMessage(Q::Contact* sender, Q::Contactable* target,
                                              const std::string& type, const std::string& payload,
                                              timeval local = {});

    // Runs the query on a connection of its own, closed again at once.
    [[nodiscard]] std::vector<Row> query(const std::string& sql) const;
    [[nodiscard]] Cell scalar(const std::string& sql) const;

    // Transactions committed to the write-ahead log since its last checkpoint: its frames
    // that end a transaction.
    [[nodiscard]] std::size_t commitsInLog() const;

    // The error lines logged so far.
    [[nodiscard]] std::vector<std::string> errors() const;

    // The whole file, or nothing when it cannot be read.
    [[nodiscard]] static std::string readFile(const std::string& path);

    ServiceHandle* myService_ = nullptr;
    std::optional<ConversationObjects> conversations_;

private:
    std::map<std::int64_t, Q::Contact*> contacts_;
    std::vector<Q::Contact*> forgotten_;
    std::shared_ptr<LogCapture> log_;
};

// Builds a timeval.
[[nodiscard]] inline timeval at(std::int64_t seconds, std::int32_t microseconds = 0) {
    timeval time{};
    time.tv_sec = static_cast<time_t>(seconds);
    time.tv_usec = static_cast<suseconds_t>(microseconds);
    return time;
}

} // namespace qvtest
