/*
 * Prepares an own contact with a stored profile, registers the client functions the page calls and
 * attaches a view that remembers the last form, so that tests can load, edit and save without a
 * server. The profile travels as one serialised map under the key "ext" in the shared user data:
 * store() writes it, the page works on it, and stored() reads it back. Loading the page leaves a
 * language request waiting, which load() answers at once.
 */
#pragma once

#include "ui/quorvane/account/tests/AccountFixture.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiProfile.h"
#include "core/api/Contact.h"
#include "core/api/DataMap.h"
#include "core/api/DataMapHandle.h"
#include "core/api/FunctionNames.h"
#include "core/api/Records.h"
#include "tests/support/FakeWebApiClient.h"
#include "ui/quorvane/account/ProfilePageController.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace accounttest {

using account::ProfileForm;
using account::ProfilePageController;

// Keeps a copy of the form last shown, so tests see what the page displayed. A change made
// directly to the page's own form does not appear here until the page shows it.
class FakeProfileView final : public account::ProfilePageView {
public:
    void showProfileForm(const ProfileForm& form) override { shown = form; }
    void scrollToTop() override { ++scrolled; }
    // The view's own address serves as the window, so a test can check that an alert was attached
    // to this view.
    [[nodiscard]] const void* sheetWindow() const override { return this; }

    ProfileForm shown;
    int scrolled = 0;
};

// The web API's reply listing English (1), Deutsch (3) and Eesti (39), in that order.
inline const QByteArray kLanguages = R"([{"name": "languages", "value": [
    {"name": "language", "value": {"language_id": 1, "name": "English", "code": "en"}},
    {"name": "language", "value": {"language_id": 3, "name": "Deutsch", "code": "de"}},
    {"name": "language", "value": {"language_id": 39, "name": "Eesti", "code": "et"}}]}])";

// Items are stored under their index as text: {"a.example", "b.example"} becomes "0" and "1". An
// empty item also takes up an index.
inline std::string listOf(const std::vector<std::string>& items) {
    DataMap list;
    for (std::size_t i = 0; i < items.size(); ++i) {
        list.Set(std::to_string(i), items[i]);
    }
    return list.Serialise();
}

// The stored profile: a woman, it's complicated, looking for dating and networking.
inline const std::map<std::string, std::string> kStored = {
    {"name1", "Ada"},
    {"name3", "Lind"},
    {"dob_d", "9"},
    {"dob_m", "11"},
    {"dob_y", "1988"},
    {"dob_flags", "1"},
    {"utc_offset", "60"},
    {"optout", "1"},
    {"sex", "2"},
    {"relstatus", "5"},
    {"after", "10"},
    {"about", "Hiker"},
    {"lang", "39"},
    {"home", "Tartu"},
    {"urls", listOf({"a.example", "b.example"})},
    {"tags", listOf({"hiking"})},
};

// The own contact (2000) with the profile data, and the client's functions the page reaches.
class ProfilePageFixture : public AccountFixture {
protected:
    ProfilePageFixture() {
        VX_CONTACTDATA record{};
        // Names the two fields filled in below.
        record.uFlags = VX_CONTACTDATA::kContactId | VX_CONTACTDATA::kService;
        record.contactId = 2000;
        record.hService = service_;
        me_ = api::VX_CreateContact(&record);
        // The contact uses the same shared data that store() and stored() work on, so the page and
        // the tests see one profile.
        me_->setUserData(api::MyProfileUserData());
        // The callbacks are static functions, so the fixture is passed as context for them to
        // reach its members. This name and the next are built for the service; the last one is
        // fixed.
        api::VX_RegisterFunction(api::ServiceFunctionName(service_, "GetMyHandle").c_str(),
                                 &myHandle, this);
        api::VX_RegisterFunction(api::ServiceFunctionName(service_, "RequestProfile").c_str(),
                                 &requestProfile, this);
        api::VX_RegisterFunction("Connection/SendSubProfileUpdate", &sendUpdate, this);
        store(kStored);
        // Starts connected, so tests of saving work unless they change the state.
        setConnectionState(100);
        page_.setView(&pageView_);
    }
    // The page lets go of the view first, then the reference from creating the contact is given
    // back.
    ~ProfilePageFixture() override {
        page_.setView(nullptr);
        me_->release();
    }

    // Replaces the whole profile: keys not given here are gone afterwards, not kept from an
    // earlier call.
    static void store(const std::map<std::string, std::string>& entries) {
        DataMap ext;
        for (const auto& [key, value] : entries) {
            ext.Set(key, value);
        }
        api::MyProfileUserData()->map->Set("ext", ext.Serialise());
    }
    // Needs an "ext" entry to exist, which the constructor has stored. The result is an ordinary
    // map, so whole profiles can be compared.
    [[nodiscard]] static std::map<std::string, std::string> stored() {
        DataMap ext;
        (void)ext.Parse(*api::MyProfileUserData()->map->Find("ext"));
        return {ext.entries().begin(), ext.entries().end()};
    }

    // The page loaded, with the language list answered.
    void load() {
        page_.loadProfile();
        // If this assertion fails it ends load() but not the calling test.
        ASSERT_TRUE(webApi_.replyBody(kLanguages));
    }

    Q::Contact* me_ = nullptr;
    int profileRequests_ = 0;
    int updatesSent_ = 0;
    qvtest::FakeWebApiClient webApi_;
    FakeProfileView pageView_;
    ProfilePageController page_{alerts_, webApi_};

private:
    // Hands the contact back as an integer, the result type that registered functions share.
    static std::size_t myHandle(void* context, void* /*argument*/) {
        return reinterpret_cast<std::size_t>(static_cast<ProfilePageFixture*>(context)->me_);
    }
    static std::size_t requestProfile(void* context, void* /*argument*/) {
        ++static_cast<ProfilePageFixture*>(context)->profileRequests_;
        return 1;
    }
    static std::size_t sendUpdate(void* context, void* /*argument*/) {
        ++static_cast<ProfilePageFixture*>(context)->updatesSent_;
        return 1;
    }
};

} // namespace accounttest
