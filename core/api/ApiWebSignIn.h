#pragma once

#include <cstddef>
#include <string>

namespace api {

// The link that signs the user in to the service's web pages and then opens the redirect
// link: "https://<web host>/c/autosigninredirect.php?", then, when the user's own service
// has a user name and a password digest, "email=<user name>&md5=<digest>&", then
// "redirect=<redirect link>"; the three values are percent-encoded. A null redirect counts
// as the empty text.
[[nodiscard]] std::string AutoSignInURL(const char* redirect);

// AutoSignInURL into the buffer: returns the link's length, and copies the link with its NUL
// when the buffer is given and length + 1 is at most size.
std::size_t VX_GetAutoSignInURL(const char* redirect, char* buffer, std::size_t size);

} // namespace api
