#pragma once

#include "ui/quorvane/account/FirstRunServices.h"

#include <cstdint>

namespace account {

// Stand-in for the user's extended profile until the program has one: it keeps the language
// it is given and sends nothing anywhere.
class FirstRunProfileStandIn final : public FirstRunProfile {
public:
    void setLanguage(std::int64_t languageID) override { language_ = languageID; }
    void setHometown(const QString& /*name*/) override {}
    void setGender(int /*gender*/) override {}
    [[nodiscard]] std::int64_t language() const override { return language_; }
    void save() override {}

private:
    std::int64_t language_ = 0;
};

} // namespace account
