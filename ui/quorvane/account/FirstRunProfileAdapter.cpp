#include "ui/quorvane/account/FirstRunProfileAdapter.h"

#include <limits>

namespace account {

void FirstRunProfileAdapter::setLanguage(std::int64_t languageID) {
    // Language ids are small; one out of range is no language the profile can keep.
    if (languageID < 0 || languageID > std::numeric_limits<int>::max()) {
        return;
    }
    profile_.setLanguage(static_cast<int>(languageID));
}

std::int64_t FirstRunProfileAdapter::language() const {
    return profile_.updatedLanguage().value_or(profile_.language());
}

} // namespace account
