/*
 * Creates an account over the chat connection in one or two rounds. Register stores the callback
 * and connects; Start, once the connection is up, queues either the captcha request or the
 * registration request, depending on the captcha key variable. If a captcha is needed, the
 * connection is closed and the caller told, and the next Register finds the key held and goes on
 * to the registration itself. A created account logs in on the open connection, while refusals and
 * failed requests go through Finish, which clears the credentials. The rounds share the callback,
 * the key and answer variables, and the service record.
 */
#include "core/client/Registration.h"

#include "core/api/ApiEvents.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiStore.h"
#include "core/api/ApiVariables.h"
#include "core/api/Commands.h"
#include "core/api/Records.h"
#include "core/client/MediaRequestQueue.h"
#include "core/client/VexilonClient.h"
#include "core/connection/RandomSource.h"
#include "core/libcommon/PlatformInfo.h"
#include "core/libcommon/VexilonObject.h"
#include "support/logging/VxLog.h"

#include <cstring>
#include <string>

#ifndef QV_WEB_HOST
#error "QV_WEB_HOST names the service's web host"
#endif

namespace {

constexpr const char* kCaptchaKey = "Registration/Captcha/Key";
constexpr const char* kCaptchaResponse = "Registration/Captcha/Response";

// The body of an HTTP response carried as a reply packet's body.
fwk::HttpResponse ReadResponse(const fwk::VexilonPacket& reply) {
    fwk::HttpResponse response;
    (void)response.Parse(reply.body, false);
    return response;
}

// The buffer starts zeroed and its last byte is set to zero after the call, so the text ends
// inside it; at most 126 characters come back.
std::string VariableText(const char* name) {
    char buffer[127] = {};
    (void)api::VX_GetVariableString(name, buffer, sizeof buffer);
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

// Only the desired status is flagged for update. The user name and password are not part of it,
// because the round after a captcha reads them from the same record.
void MarkOffline(ServiceHandle* service) {
    VX_SERVICEDATA update{};
    update.uFlags = VX_SERVICEDATA::kDesiredOnlineStatus;
    update.nDesiredOnlineStatus = 0;
    api::VX_UpdateService(service, &update);
}

} // namespace

// Asks whether a captcha is needed. The reply body is either the word NO_CAPTCHA, which leads
// straight to the registration request on this connection, or the captcha data to pass to the
// caller.
class Registration::CaptchaRequest final : public MediaRequestQueue::PendingMediaRequest {
public:
    CaptchaRequest() {
        std::string url = BaseUrl(false);
        const std::int32_t key = DrawCaptchaKey();
        // The key is stored as well as sent: RegistrationRequest reads it back to name the captcha
        // being answered, and Start tests it to see which round this is.
        api::VX_SetVariableInt(kCaptchaKey, key);
        url += "&request_captcha=" + std::to_string(key);
        packet.body = url;
        packet.encrypted = false;
    }

    void OnURL(fwk::VexilonPacket& reply) override {
        const fwk::HttpResponse response = ReadResponse(reply);
        if (response.body == "NO_CAPTCHA") {
            Registration::Instance()->EnqueueRegistrationRequest();
            return;
        }
        VexilonClient& client = *VexilonClient::Instance();
        // The connection is not kept open while the user solves the captcha. Finish is not used
        // here, since it would clear the credentials the next round needs. Report comes last, and
        // its data points into the local response, so it holds only during the callback.
        MarkOffline(client.MyService());
        client.SetRegistrationPending(false);
        client.Disconnect();
        Registration::Instance()->Report(kCaptchaRequired, response.body.data(),
                                         response.body.size());
    }

    void OnFailed(int /*code*/) override { Registration::Instance()->Finish(kFailed, nullptr, 0); }
};

// Sends the account data with the captcha key and answer. The constructor reads them at once, so
// the variables and the service record must be filled before the request is made.
class Registration::RegistrationRequest final : public MediaRequestQueue::PendingMediaRequest {
public:
    RegistrationRequest() {
        const std::string key = VariableText(kCaptchaKey);
        const std::string answer = VariableText(kCaptchaResponse);
        VX_SERVICEDATA record{};
        api::VX_GetServiceInfo(VexilonClient::Instance()->MyService(), &record);
        // A std::string must not be built from a null pointer, so missing credentials become empty
        // text.
        const std::string user = record.szUserName != nullptr ? record.szUserName : "";
        const std::string password = record.szPassword != nullptr ? record.szPassword : "";
        std::string url = BaseUrl(Registration::Instance()->Facebook());
        // Encoding keeps a character such as "&" inside a value from starting a new parameter.
        url += "&email=" + MediaRequestQueue::UrlEncode(user);
        url += "&password=" + MediaRequestQueue::UrlEncode(password);
        url += "&captcha_key=" + MediaRequestQueue::UrlEncode(key);
        url += "&captcha_response=" + MediaRequestQueue::UrlEncode(answer);
        packet.body = url;
        packet.encrypted = false;
    }

    void OnURL(fwk::VexilonPacket& reply) override {
        const fwk::HttpResponse response = ReadResponse(reply);
        // A reply uses up the key, whatever the body says. With the variable back at 0, the next
        // Start asks for a new captcha.
        api::VX_SetVariableInt(kCaptchaKey, 0);
        Registration& registration = *Registration::Instance();
        if (response.body == "OK") {
            VexilonClient& client = *VexilonClient::Instance();
            VX_SERVICEDATA record{};
            api::VX_GetServiceInfo(client.MyService(), &record);
            const std::string user = record.szUserName != nullptr ? record.szUserName : "";
            // The pending flag is cleared before the logon, which uses the connection that carried
            // the registration. Report is called directly because Finish would wipe the new
            // account's credentials and disconnect.
            client.SetRegistrationPending(false);
            client.SendPacket_Logon(user.c_str());
            const std::string fbc = response.GetHeader("newfbc");
            registration.Report(kCreated, fbc.c_str(), fbc.size());
            (void)api::VX_EmitEvent("registration/success", nullptr);
        } else if (response.body == "INCORRECT_CAPTCHA") {
            registration.Finish(kIncorrectCaptcha, nullptr, 0);
        } else if (response.body == "NOT_AUTHORISED") {
            registration.Finish(kNotAuthorised, response.body.data(), response.body.size());
        } else {
            // Any other body counts as a refusal, and its text is passed on to the callback.
            registration.Finish(kRefused, response.body.data(), response.body.size());
        }
    }

    void OnFailed(int /*code*/) override { Registration::Instance()->Finish(kFailed, nullptr, 0); }
};

Registration::Registration() = default;

Registration::~Registration() = default;

// The user name and password are not in the request; they must already be in the service record. A
// return of 1 means only that the attempt has begun, and the outcome comes through the callback.
// When the client is not offline, nothing is changed.
std::size_t Registration::Register(void* /*context*/, const RegisterRequest& request) {
    if (VexilonClient::GetConnectionState() != VexilonClient::kOffline) {
        return 0;
    }
    VexilonClient& client = *VexilonClient::Instance();
    VX_SERVICEDATA update{};
    update.uFlags = VX_SERVICEDATA::kDesiredOnlineStatus | VX_SERVICEDATA::kFailReason |
                    VX_SERVICEDATA::kFailCode;
    update.nDesiredOnlineStatus = 1;
    // Clearing the failure fields keeps the result of an earlier attempt from showing during this
    // one.
    update.szFailReason = "";
    update.nFailCode = 0;
    api::VX_UpdateService(client.MyService(), &update);
    Registration& registration = *Instance();
    // These members and the pending flag are set before connect(), because the later steps of the
    // connection depend on them.
    registration.callback_ = request.callback;
    registration.context_ = request.context;
    registration.facebook_ = request.facebook;
    client.SetRegistrationPending(true);
    client.connect();
    return 1;
}

void Registration::RegisterCommand(ServiceHandle* service) {
    // No context is registered, since Register ignores it and works on Instance().
    api::RegisterCommand(api::Entry<api::commands::Register, &Register>(), service, nullptr);
}

void Registration::Start() {
    if (api::VX_GetVariableInt(kCaptchaKey) == 0) {
        VexilonClient::Instance()->WebRequests().Enqueue(
            MediaRequestQueue::Handle(new CaptchaRequest()));
        return;
    }
    EnqueueRegistrationRequest();
}

void Registration::EnqueueRegistrationRequest() {
    VexilonClient::Instance()->WebRequests().Enqueue(
        MediaRequestQueue::Handle(new RegistrationRequest()));
}

// The credentials are cleared both in the service record and in the stored settings, so the failed
// account is not left in either. The callback runs last, after the pending flag is cleared and the
// connection closed.
void Registration::Finish(std::uint32_t code, const char* data, std::uint64_t length) {
    VexilonClient& client = *VexilonClient::Instance();
    VX_SERVICEDATA update{};
    update.uFlags = VX_SERVICEDATA::kUserName | VX_SERVICEDATA::kPassword |
                    VX_SERVICEDATA::kDesiredOnlineStatus | VX_SERVICEDATA::kFailReason |
                    VX_SERVICEDATA::kFailCode;
    update.szUserName = "";
    update.szPassword = "";
    update.nDesiredOnlineStatus = 0;
    update.szFailReason = "";
    update.nFailCode = 0;
    api::VX_UpdateService(client.MyService(), &update);
    api::VX_SetSettingString("connection.user", "");
    api::VX_SetSettingString("connection.pass", "");
    api::VX_SetSettingString("connection.pswd", "");
    api::VX_SetSettingEncrypted("connection.epwd", "");
    // The callback may keep the data only for the call; a copy outlives the closing.
    const std::string copy = data != nullptr ? std::string(data, length) : std::string();
    client.SetRegistrationPending(false);
    if (VexilonClient::GetConnectionState() != VexilonClient::kOffline) {
        client.Disconnect();
    }
    // Null data stays null, while an empty body gives a valid pointer with length 0, so the
    // callback can tell them apart.
    Report(code, data != nullptr ? copy.data() : nullptr, data != nullptr ? copy.size() : 0);
}

// Calls back synchronously with a result on the stack. The callback is kept afterwards and is
// replaced by the next Register.
void Registration::Report(std::uint32_t code, const char* data, std::uint64_t length) {
    if (callback_ == nullptr) {
        return;
    }
    RegistrationResult result;
    result.code = code;
    result.data = data;
    result.length = length;
    callback_(context_, &result);
}

std::string Registration::BaseUrl(bool facebook) {
    std::string url = "https://" QV_WEB_HOST;
    url += facebook ? "/c/fbregister.php" : "/ajax/createAccount.php";
    const char* language = api::VX_LocalizedString("iso lang code");
    // Getting the key itself back counts as having no translation, and English is used then.
    if (language == nullptr || std::strcmp(language, "iso lang code") == 0) {
        language = "en";
    }
    // The query string is opened here, so callers add their own parameters with "&".
    url += "?lang=";
    url += language;
    url += "&app_id=00000";
    char clientId[64] = {};
    // The client id is optional; without one the parameter is left out.
    if (GetClientId(clientId, sizeof clientId)) {
        clientId[sizeof clientId - 1] = '\0';
        url += "&d_id=";
        url += clientId;
    }
    return url;
}

std::int32_t Registration::DrawCaptchaKey() {
    // The product is taken modulo 2^32 in unsigned arithmetic: a signed multiplication would
    // overflow for most pairs of draws.
    const auto first = static_cast<std::uint32_t>(vexilon::RandomSource::Draw());
    const auto second = static_cast<std::uint32_t>(vexilon::RandomSource::Draw());
    // The result may be negative: 50000 times 50000 is 2500000000, which becomes -1794967296.
    return static_cast<std::int32_t>(first * second);
}
