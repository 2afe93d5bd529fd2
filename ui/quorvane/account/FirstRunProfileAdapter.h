#pragma once

#include "ui/quorvane/account/FirstRunServices.h"
#include "ui/quorvane/profile/MyExtendedProfile.h"

namespace account {

// The user's own extended profile as the first-run pages write it.
class FirstRunProfileAdapter final : public FirstRunProfile {
public:
    FirstRunProfileAdapter() = default;

    void setLanguage(std::int64_t languageID) override;
    void setHometown(const QString& name) override { profile_.setHometown(name); }
    void setGender(int gender) override { profile_.setGender(gender); }
    // The language set here, else the stored one.
    [[nodiscard]] std::int64_t language() const override;
    void save() override { profile_.save(); }

private:
    // Not asking the server for the profile: the first run only writes it, and the answer to a
    // request sent just before the save would bring back the server's older copy after it and
    // replace what was saved here (a gender chosen on a second visit to the page was lost so).
    profile::MyExtendedProfile profile_{false};
};

} // namespace account
