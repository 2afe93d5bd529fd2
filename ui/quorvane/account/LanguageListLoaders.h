#pragma once

#include "ui/quorvane/account/ProfilePageController.h"

#include <memory>

namespace account {

// The language list as the program fetches it from the web API.
[[nodiscard]] std::unique_ptr<LanguageListLoader> makeWebLanguageListLoader();

} // namespace account
