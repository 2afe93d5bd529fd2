#pragma once

#include <cstdint>

// The records of the account registration command ("ServiceType/%p/Register"): the sign-in
// window fills the request and reads the result; the protocol client implements it.
namespace api {

// What the registration's callback receives.
struct RegistrationResult {
    std::uint32_t code = 0;
    // The bytes that go with the code (the captcha image, the service's answer), or null.
    const char* data = nullptr;
    std::uint64_t length = 0;
};

using RegistrationCallback = void (*)(void* context, RegistrationResult* result);

// The argument of "ServiceType/%p/Register".
struct RegisterRequest {
    std::uint32_t size = 32;
    RegistrationCallback callback = nullptr;
    void* context = nullptr;
    bool facebook = false;
};

} // namespace api
