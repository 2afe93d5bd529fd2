#pragma once

#include "core/api/GroupSearchRecords.h"
#include "core/libcommon/WeakHandle.h"
#include "ui/common/CountryDictionary.h"
#include "ui/quorvane/account/AccountPages.h"
#include "ui/quorvane/account/FirstRunServices.h"
#include "ui/quorvane/account/GettingStartedView.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Q {
class Group;
} // namespace Q

namespace groups {
class GroupModel;
} // namespace groups

namespace ui {
class AlertPresenter;
} // namespace ui

namespace account {

// What the first-run pages work with. The references must outlive the controller.
struct GettingStartedParts {
    ui::AlertPresenter& alerts;
    LanguageListLoader& languages;
    // Makes the user's extended profile when Continue is pressed; none: nothing is saved.
    FirstRunProfileFactory newProfile;
    // Selects a page of the account window.
    std::function<void(int page)> selectPage;
    // Orders the account window out.
    std::function<void()> orderWindowOut;
    // The account window, for sheets, and its title, for the join messages.
    std::function<const void*()> sheetWindow;
    std::function<QString()> windowTitle;
    // Opens the group's page; none: the menu item does nothing.
    std::function<void(Q::Group* group)> showGroupProperties;
};

// Decides the two first-run pages of the account window after a new account: getting started
// (the language the user speaks, the country they live in and their gender, written to the
// extended profile) and suggested groups (groups in the user's language, offered for joining),
// which end with a closing alert that hides the window. Main thread only.
class GettingStartedController final : public GettingStartedPages {
public:
    enum class Gender { Male, Female };

    explicit GettingStartedController(GettingStartedParts parts);
    ~GettingStartedController() override;
    GettingStartedController(const GettingStartedController&) = delete;
    GettingStartedController& operator=(const GettingStartedController&) = delete;

    // The pages, once they exist; they must outlive the controller or be unset first.
    void setView(GettingStartedView* view);

    // GettingStartedPages.
    void loadGettingStarted() override;
    void loadSuggestedGroups() override;

    // Getting started's controls.
    void selectLanguage(int index) { selectedLanguage_ = index; }
    void selectCountry(int index) { selectedCountry_ = index; }
    void onGettingStartedGenderSelected(Gender sender, bool on);
    void onGettingStartedSkipButtonPressed() { goToNextScreen(); }
    void onGettingStartedContinueButtonPressed();
    void goToNextScreen();

    // Suggested groups' controls.
    void onSuggestedGroupsContinueButtonPressed();
    void joinSuggestedGroup(std::size_t index);
    void showSuggestedGroupProperties(std::size_t index);

    // What the pages show.
    [[nodiscard]] const std::vector<PopupItem>& languageItems() const { return languageItems_; }
    [[nodiscard]] int selectedLanguage() const { return selectedLanguage_; }
    [[nodiscard]] bool languagesLoading() const { return languagesLoading_; }
    [[nodiscard]] const std::vector<PopupItem>& countryItems() const { return countryItems_; }
    [[nodiscard]] int selectedCountry() const { return selectedCountry_; }
    [[nodiscard]] bool male() const { return male_; }
    [[nodiscard]] bool female() const { return female_; }
    [[nodiscard]] bool suggestedGroupsLoading() const { return suggestedGroupsLoading_; }
    [[nodiscard]] bool suggestedGroupsFailed() const { return suggestedGroupsFailed_; }
    [[nodiscard]] const std::vector<std::shared_ptr<groups::GroupModel>>& suggestedGroups() const {
        return suggestedGroups_;
    }
    [[nodiscard]] bool suggestedGroupJoined(std::size_t index) const;
    [[nodiscard]] const api::GroupSearchParameters& suggestedGroupsSearchParameters() const {
        return suggestedGroupsSearchParameters_;
    }
    [[nodiscard]] const FirstRunProfile* extendedProfile() const { return extendedProfile_.get(); }

private:
    class SuggestedGroupJoin;

    void languageRequestFinished(std::optional<std::vector<FirstRunLanguage>> languages);
    void onSearchResponse(std::uint64_t search, const std::vector<Q::Group*>& results);
    void allDone();
    // True when signed in; otherwise the "Not Connected" sheet.
    bool checkConnected();
    // The group has arrived in the client's group list: its tile is marked and follows that
    // group from now on (the search's copy of it hears of no new members).
    void groupJoined(const std::string& name, std::int64_t groupId);
    void showLanguages();
    void showSuggestedGroups();

    GettingStartedParts parts_;
    GettingStartedView* view_ = nullptr;

    std::vector<FirstRunLanguage> gettingStartedLanguages_;
    std::vector<PopupItem> languageItems_;
    int selectedLanguage_ = 0;
    bool languagesLoading_ = false;
    ui::CountryDictionary countries_;
    std::vector<PopupItem> countryItems_;
    int selectedCountry_ = 0;
    bool male_ = false;
    bool female_ = false;
    std::unique_ptr<FirstRunProfile> extendedProfile_;

    std::vector<std::shared_ptr<groups::GroupModel>> suggestedGroups_;
    api::GroupSearchParameters suggestedGroupsSearchParameters_;
    bool suggestedGroupsLoading_ = false;
    bool suggestedGroupsFailed_ = false;
    // The latest search; the answers of older ones are dropped.
    std::uint64_t search_ = 0;
    // Joins by the group's exact name, each with its own helper; kept for the page's life so
    // that a group joined stays marked when the list is loaded again.
    std::map<std::string, std::unique_ptr<SuggestedGroupJoin>> joins_;
    std::set<std::string> joined_;

    // Answers that arrive later see whether the controller is still there.
    fwk::WeakAnchor<GettingStartedController> anchor_{*this};
};

} // namespace account
