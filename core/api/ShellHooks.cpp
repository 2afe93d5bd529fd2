#include "core/api/ShellHooks.h"

#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "core/api/Commands.h"
#include "support/logging/VxLog.h"

namespace {

void logLoginError(const char* failureText) {
    VX_LOG(logging::kLogWarning, "Login failed: %s", failureText != nullptr ? failureText : "");
}

LoginErrorHook loginErrorHook = &logLoginError;

std::size_t callRegister(const api::RegisterRequest& registerRequest) {
    ServiceHandle* const mine = api::VX_GetMyService();
    const std::size_t result = api::call<api::commands::Register>(mine, registerRequest);
    api::VX_ReleaseService(mine);
    return result;
}

} // namespace

void SetLoginErrorHook(LoginErrorHook hook) {
    loginErrorHook = hook != nullptr ? hook : &logLoginError;
}

void VXHandleLoginError(const char* failureText) {
    loginErrorHook(failureText);
}

namespace shell {

std::size_t OnRegisterButton(const char* email, const char* password,
                             const api::RegisterRequest& registerRequest) {
    ServiceHandle* const mine = api::VX_GetMyService();
    VX_SERVICEDATA credentials{};
    credentials.uFlags = VX_SERVICEDATA::kUserName | VX_SERVICEDATA::kPassword;
    credentials.szUserName = email;
    credentials.szPassword = password;
    api::VX_UpdateService(mine, &credentials);
    api::VX_ReleaseService(mine);
    return callRegister(registerRequest);
}

std::size_t OnCaptchaButton(const char* answer, const api::RegisterRequest& registerRequest) {
    api::VX_SetVariableString("Registration/Captcha/Response", answer);
    return callRegister(registerRequest);
}

} // namespace shell
