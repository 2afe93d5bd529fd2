#include "core/api/ShellHooks.h"

#include "core/api/ApiFunctions.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "core/api/FunctionNames.h"
#include "support/logging/VxLog.h"

namespace {

void logLoginError(const char* failureText) {
    VX_LOG(logging::kLogWarning, "Login failed: %s", failureText != nullptr ? failureText : "");
}

LoginErrorHook loginErrorHook = &logLoginError;

std::size_t callRegister(void* registerRequest) {
    ServiceHandle* const mine = api::VX_GetMyService();
    const std::string name = api::ServiceTypeFunctionName(mine, "Register");
    api::VX_ReleaseService(mine);
    return api::VX_CallFunction(name.c_str(), registerRequest);
}

} // namespace

void SetLoginErrorHook(LoginErrorHook hook) {
    loginErrorHook = hook != nullptr ? hook : &logLoginError;
}

void VXHandleLoginError(const char* failureText) {
    loginErrorHook(failureText);
}

namespace shell {

std::size_t OnRegisterButton(const char* email, const char* password, void* registerRequest) {
    ServiceHandle* const mine = api::VX_GetMyService();
    VX_SERVICEDATA credentials{};
    credentials.uFlags = VX_SERVICEDATA::kUserName | VX_SERVICEDATA::kPassword;
    credentials.szUserName = email;
    credentials.szPassword = password;
    api::VX_UpdateService(mine, &credentials);
    api::VX_ReleaseService(mine);
    return callRegister(registerRequest);
}

std::size_t OnCaptchaButton(const char* answer, void* registerRequest) {
    api::VX_SetVariableString("Registration/Captcha/Response", answer);
    return callRegister(registerRequest);
}

} // namespace shell
