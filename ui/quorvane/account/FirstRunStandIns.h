#pragma once

#include "ui/quorvane/account/FirstRunServices.h"

#include <functional>

namespace account {

// Stand-ins for the web API's language list and the user's extended profile until the
// program has them: the list never comes (the menu stays as it is), and the profile keeps
// what it is given without sending it anywhere.

class LanguageListStandIn final : public LanguageListLoader {
public:
    // `defer` runs a task on a later turn of the main loop.
    explicit LanguageListStandIn(std::function<void(std::function<void()>)> defer)
        : defer_(std::move(defer)) {}
    void loadLanguages(Done done) override;

private:
    std::function<void(std::function<void()>)> defer_;
};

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
