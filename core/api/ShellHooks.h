#pragma once

#include "core/api/RegistrationRecords.h"

#include <cstddef>

// The application shell's operations that the core calls, each a small function: the core
// works without a shell (its own tests), and the shell puts its own login-error hook in.

// The login-error hook: the protocol client calls it with the reason of a failed login or
// the text shown when the user was signed out by another device. The caller uses the text
// no further.
using LoginErrorHook = void (*)(const char* failureText);

// Replaces the hook; null restores the default, which logs the text at warning level.
void SetLoginErrorHook(LoginErrorHook hook);

void VXHandleLoginError(const char* failureText);

namespace shell {

// The sign-up path of the sign-in window: stores the e-mail address and the password in the
// user's own service (szUserName, szPassword) and then calls "ServiceType/%p/Register" with
// the registration request, returning what it returns.
std::size_t OnRegisterButton(const char* email, const char* password,
                             const api::RegisterRequest& registerRequest);

// The captcha sheet: stores the typed answer in "Registration/Captcha/Response" and calls
// "ServiceType/%p/Register" again.
std::size_t OnCaptchaButton(const char* answer, const api::RegisterRequest& registerRequest);

} // namespace shell
