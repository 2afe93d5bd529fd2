#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace account {

// What the first-run pages need from outside the account window: the languages that the web
// API offers and the user's extended profile. Each is an interface here, so that the pages
// decide without a web service or a profile behind them.

// One language of the "I speak" menu.
struct FirstRunLanguage {
    std::int64_t languageID = 0;
    QString name;
    // The language the computer is set to.
    bool deviceLanguage = false;
};

// Asks the web API for its list of languages.
class LanguageListLoader {
public:
    // The languages in the reply's order; nothing when the reply was not JSON or none came.
    using Done = std::function<void(std::optional<std::vector<FirstRunLanguage>> languages)>;

    virtual ~LanguageListLoader() = default;
    // Calls `done` once, later, on the main thread (never inside this call).
    virtual void loadLanguages(Done done) = 0;

protected:
    LanguageListLoader() = default;
    LanguageListLoader(const LanguageListLoader&) = default;
    LanguageListLoader& operator=(const LanguageListLoader&) = default;
};

// The user's own extended profile, as far as the first-run pages write it.
class FirstRunProfile {
public:
    // Gender values.
    static constexpr int kMale = 1;
    static constexpr int kFemale = 2;

    virtual ~FirstRunProfile() = default;
    virtual void setLanguage(std::int64_t languageID) = 0;
    virtual void setHometown(const QString& name) = 0;
    virtual void setGender(int gender) = 0;
    [[nodiscard]] virtual std::int64_t language() const = 0;
    // Sends what was set to the server.
    virtual void save() = 0;

protected:
    FirstRunProfile() = default;
    FirstRunProfile(const FirstRunProfile&) = default;
    FirstRunProfile& operator=(const FirstRunProfile&) = default;
};

// Makes a new profile object for the user's own profile.
using FirstRunProfileFactory = std::function<std::unique_ptr<FirstRunProfile>()>;

} // namespace account
