/*
 * Lets a test play the part of the language list and the profile that the first-run pages work
 * with. Loads queue in the order they came and each answer finishes the oldest one. The profile's
 * setters write into a record the test owns, which has to outlive the profile.
 */
#pragma once

#include "ui/quorvane/account/FirstRunServices.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace accounttest {

// The web API's language list, answered when the test says.
class FakeLanguages final : public account::LanguageListLoader {
public:
    void loadLanguages(Done done) override { waiting.push_back(std::move(done)); }
    void answer(std::optional<std::vector<account::FirstRunLanguage>> languages) {
        Done done = std::move(waiting.front());
        // Taken out of the queue before the call, so a load started inside the callback joins a
        // consistent list. A load must be waiting: front() on an empty vector is undefined.
        waiting.erase(waiting.begin());
        done(std::move(languages));
    }
    std::vector<Done> waiting;
};

// What the controller wrote into the profiles it made.
struct ProfileRecord {
    std::optional<std::int64_t> language;
    std::optional<QString> hometown;
    std::optional<int> gender;
    int saves = 0;
};

class FakeProfile final : public account::FirstRunProfile {
public:
    explicit FakeProfile(ProfileRecord& record) : record_(record) {}
    void setLanguage(std::int64_t id) override { record_.language = id; }
    void setHometown(const QString& name) override { record_.hometown = name; }
    void setGender(int gender) override { record_.gender = gender; }
    [[nodiscard]] std::int64_t language() const override { return record_.language.value_or(0); }
    void save() override { ++record_.saves; }

private:
    ProfileRecord& record_;
};

} // namespace accounttest
