#pragma once

#include "core/api/RegistrationRecords.h"
#include "core/libcommon/Singleton.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct ServiceHandle;

using RegistrationResult = api::RegistrationResult;

// The account registration: the client connects to a chat server without logging in,
// tunnels a captcha request and the registration request through it as web requests, and logs
// in as the new user on the same connection once the account exists. Holds the caller's
// callback between the rounds. Main thread only.
class Registration final : public fwk::Singleton<Registration> {
public:
    // Made by its owner (the client session, or a test), which installs it.
    Registration();
    using Callback = api::RegistrationCallback;
    // The argument of "ServiceType/%p/Register".
    using RegisterRequest = api::RegisterRequest;

    enum Code : std::uint32_t {
        kCreated = 0,
        kCaptchaRequired = 1,
        kIncorrectCaptcha = 2,
        kFailed = 3,
        kRefused = 4,
        kNotAuthorised = 5,
    };

    ~Registration() override;

    // "ServiceType/%p/Register": 0 unless "connection.state" is 0; otherwise the account is
    // marked to go online, the callback is kept and the client connects to register.
    static std::size_t Register(void* context, const RegisterRequest& request);
    // Registers "ServiceType/<service>/Register".
    static void RegisterCommand(ServiceHandle* service);

    // The connection is up (state 38): the captcha request when no captcha key is held, the
    // registration request otherwise, at the front of the web-request queue.
    void Start();
    // A registration that created no account: the account and its stored credentials are
    // cleared, the connection closed and the callback told.
    void Finish(std::uint32_t code, const char* data, std::uint64_t length);

    // The start of both requests' URLs: the endpoint, the language, the app id and the
    // client id.
    [[nodiscard]] static std::string BaseUrl(bool facebook);
    // The captcha key drawn from two rand() values: their product's low 32 bits as a signed
    // number.
    [[nodiscard]] static std::int32_t DrawCaptchaKey();

    [[nodiscard]] bool Facebook() const { return facebook_; }

private:
    class CaptchaRequest;
    class RegistrationRequest;

    void Report(std::uint32_t code, const char* data, std::uint64_t length);
    void EnqueueRegistrationRequest();

    Callback callback_ = nullptr;
    void* context_ = nullptr;
    bool facebook_ = false;
};
