#pragma once

#include "core/api/counted_ptr.h"
#include "core/client/AwaitingContactRequests.h"
#include "core/client/PendingRequests.h"
#include "core/client/RequestHost.h"
#include "core/libcommon/Signal.h"
#include "core/libcommon/VexilonObject.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct ServiceHandle;

namespace Q {
class Contact;
class Group;
class Message;
} // namespace Q

namespace qvtest {

// The protocol client as the requests and the outgoing queue see it, without a connection:
// written packets are kept, the session's contacts, blocked ids, history and awaiting
// requests are plain members.
class FakeRequestHost final : public RequestHost {
public:
    explicit FakeRequestHost(ServiceHandle* service);
    ~FakeRequestHost() override;

    bool writePacket(fwk::VexilonPacket& packet) override;
    void SetConnectionState(int state) override;
    Q::Contact* GetContact(long long id, bool create) override;
    std::set<std::uint64_t>& BlockedIds() override { return blockedIds; }
    void SetHistoryTarget(void* target) override { historyTarget = target; }
    void SetHistoryPeerId(std::uint64_t id) override { historyPeerId = id; }
    AwaitingContactRequests& AwaitingContacts() override { return awaiting; }
    PendingRequests& Pending() override { return pending; }
    ServiceHandle* MyService() override { return service_; }

    // Each packet as it was handed over, in its text form.
    std::vector<std::string> written;
    std::vector<fwk::VexilonPacket> writtenPackets;
    // Called on every write, after the packet is kept; may change the packet, as the
    // connection does when it cuts or enciphers it.
    void (*onWrite)(fwk::VexilonPacket& packet) = nullptr;
    std::vector<int> statesSet;
    std::set<std::uint64_t> blockedIds;
    void* historyTarget = nullptr;
    std::uint64_t historyPeerId = 0;
    AwaitingContactRequests awaiting;
    PendingRequests pending;

private:
    ServiceHandle* service_ = nullptr;
    // Owns one reference of each.
    std::map<long long, Q::Contact*> contacts_;
};

// A client session with only the data store, on a temporary settings file, the user's own
// service (online), the user's own contact answering "Service/<service>/GetMyHandle",
// "connection.state" 100 and a fake client host.
class RequestsFixture : public SessionTest {
protected:
    RequestsFixture();
    ~RequestsFixture() override;

    static void SetConnectionState(int state);
    void SetServiceOnline(int status);

    // A contact of the user's service with one reference for the test, released at the end.
    Q::Contact* MakeContact(long long id, const char* username = "");
    // A group of the store with that id (the store keeps it).
    Q::Group* MakeGroup(long long id);

    ServiceHandle* service = nullptr;
    Q::Contact* me = nullptr;
    std::unique_ptr<FakeRequestHost> host;

private:
    static std::size_t MyHandle(void* context, void* argument);

    std::vector<Q::Contact*> contacts_;
    std::vector<Q::Group*> groups_;
};

// Records the calls of a named event in one shared log, as "<name>:<argument address>".
class EventLog final {
public:
    explicit EventLog(std::vector<std::string>& log) : log_(log) {}
    void Listen(const char* name);
    [[nodiscard]] static std::string Entry(const char* name, const void* argument);

private:
    class Listener final : public fwk::Slot<void*> {
    public:
        Listener(std::vector<std::string>& log, const char* name);
        void Invoke(void* argument) override;

    private:
        std::vector<std::string>& log_;
        std::string name_;
        counted_ptr<fwk::Signal<void*>> signal_;
    };

    std::vector<std::string>& log_;
    std::vector<std::unique_ptr<Listener>> listeners_;
};

} // namespace qvtest
