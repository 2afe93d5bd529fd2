/*
 * Reads the language id from a short-lived own profile; 0, which an absent attribute also gives,
 * selects the device's language.
 */
#include "ui/quorvane/profile/ProfileLanguage.h"

#include "ui/common/QuorvaneLanguage.h"
#include "ui/quorvane/profile/MyExtendedProfile.h"

namespace profile {

std::int64_t profileLanguage() {
    const MyExtendedProfile profile;
    const int language = profile.language();
    return language != 0 ? language : ui::QuorvaneLanguage::deviceLanguage();
}

} // namespace profile
