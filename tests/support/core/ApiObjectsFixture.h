#pragma once

#include "tests/support/core/StoreFixture.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ServiceHandle;

namespace Q {
class Contact;
} // namespace Q

namespace qvtest {

// One DataMap entry in its binary form: key, a zero byte, a 16-bit big-endian length and
// the value. Written here independently of the DataMap code, so that tests check bytes.
[[nodiscard]] std::string MapEntry(std::string_view key, std::string_view value);

// A store with the user's own service and, standing in for the protocol client, the
// functions "Connection/SendSubProfileUpdate" (each map sent is kept in its binary form),
// "Service/<own handle>/GetMyHandle" (answers with me, when set) and
// "Service/<own handle>/AdminContact" (keeps each request).
class ApiObjectsFixture : public StoreFixture {
protected:
    ApiObjectsFixture();
    ~ApiObjectsFixture() override;

    // A new contact of the user's service with the id, with one reference for the test,
    // released at the end.
    Q::Contact* makeContact(long long id, std::uint64_t reputation = 0);

    struct AdminCall {
        Q::Contact* target = nullptr;
        void* group = nullptr;
        std::int32_t action = 0;
    };

    ServiceHandle* myService = nullptr;
    Q::Contact* me = nullptr;
    std::vector<std::string> sentUpdates;
    std::vector<AdminCall> adminCalls;

private:
    static std::size_t recordUpdate(void* context, void* argument);
    static std::size_t myHandle(void* context, void* argument);
    static std::size_t adminContact(void* context, void* argument);

    std::vector<Q::Contact*> contacts_;
};

} // namespace qvtest
