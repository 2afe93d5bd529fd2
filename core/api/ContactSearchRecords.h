#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Q {
class Contact;
} // namespace Q

// The record of the contact search command ("Connection/SearchContacts"): the windows fill it
// and the protocol client carries it out as a provider query.
namespace api {

// What a contact search asks for, in the order the provider query takes it.
struct ContactSearchParameters {
    std::int32_t offset = 0;
    // Written only from 1 to 99.
    std::int32_t maxResults = 0;
    std::string nickname;
    std::string firstName;
    std::string lastName;
    // A range only when maxAge is above minAge.
    std::uint16_t minAge = 0;
    std::uint16_t maxAge = 0;
    // 1 male, 2 female, anything else no preference.
    std::int32_t gender = 0;
    std::string tags;
    double latitude = 0;
    double longitude = 0;
};

// How a contact search ended.
struct ContactSearchOutcome {
    static constexpr std::int32_t kNoFailure = 0;
    // The request failed with a response code (not connected, no answer).
    static constexpr std::int32_t kFailedWithCode = 1;
    // The reply was not JSON.
    static constexpr std::int32_t kNotJson = 2;

    bool succeeded = false;
    std::int32_t failureKind = kNoFailure;
    // The response code, or the HTTP status of a reply that was not JSON.
    std::int32_t errorCode = 0;
    // The people found, in the reply's order. They belong to the client's contact map; a
    // caller that keeps one past the call retains it.
    std::vector<Q::Contact*> results;
};

// The argument of "Connection/SearchContacts". The command copies it, so it may live on the
// caller's stack.
struct ContactSearchCommand : ContactSearchParameters {
    // Called once, on the main thread, when the search ends. The call may come before the
    // command returns (a client that is offline fails at once) or long after the caller has
    // gone: a completion that reaches its caller checks it through a weak handle or a QPointer.
    std::function<void(const ContactSearchOutcome& outcome)> completion;
};

} // namespace api
