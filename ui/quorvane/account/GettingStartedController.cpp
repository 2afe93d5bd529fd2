/*
 * Runs the two first-run pages from state kept here: it fills the menus, writes the answers to a
 * profile, searches for groups in the chosen language and joins those the user picks. Input
 * changes the fields first, and the fields are then pushed to the view, which may be null. The
 * language list, the search results and the closing alert's answer come back through handles from
 * `anchor_`, so an answer that outlives the controller does nothing. `loadGettingStarted` comes
 * before Continue, because the menu positions are resolved against the lists it builds.
 */
#include "ui/quorvane/account/GettingStartedController.h"

#include "core/api/ApiGroups.h"
#include "core/api/ApiVariables.h"
#include "core/api/Commands.h"
#include "core/api/Group.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/account/ServiceEditView.h"
#include "ui/quorvane/groups/GroupJoinHelper.h"
#include "ui/quorvane/groups/GroupJoinSheets.h"
#include "ui/quorvane/groups/GroupModel.h"

#include <limits>
#include <utility>

namespace account {

namespace {

constexpr const char* kConnectionState = "connection.state";
constexpr int kSignedIn = 100;

// The search of the suggested groups: the first few groups in the user's language.
constexpr const char* kGroupsAction = "quorvane_groups";
constexpr std::int32_t kSuggestedGroupsCount = 4;
constexpr std::int64_t kFirstLanguage = 1;
constexpr std::int64_t kLastLanguage = 45;
constexpr std::int64_t kEnglish = 1;

QString text(const char* key) {
    return ui::LocalizedString(key);
}

} // namespace

// One group joined from the page: its helper, the sheets of the page's window, and the
// password typed for it.
class GettingStartedController::SuggestedGroupJoin final
    : public groups::GroupJoinHelperDelegate,
      public groups::GroupPasswordSheetDelegate {
public:
    // `helper_` is built from the page's alerts and reports back to this object, so the page must
    // outlive the join.
    SuggestedGroupJoin(GettingStartedController& page, std::string name)
        : page_(page), name_(std::move(name)), helper_(page.parts_.alerts) {
        helper_.setGroupName(name_);
        helper_.setDelegate(this);
    }
    // The password sheet is shared by all joins of the page. Its delegate is cleared only if it is
    // still this join; clearing it regardless would cut off another join that asked for a password
    // later.
    ~SuggestedGroupJoin() override {
        helper_.setDelegate(nullptr);
        if (page_.view_ != nullptr && page_.view_->passwordSheet().delegate() == this) {
            page_.view_->passwordSheet().setDelegate(nullptr);
        }
    }
    SuggestedGroupJoin(const SuggestedGroupJoin&) = delete;
    SuggestedGroupJoin& operator=(const SuggestedGroupJoin&) = delete;

    void join() { helper_.joinGroup(); }

    // groups::GroupJoinHelperDelegate.
    [[nodiscard]] const void* window() const override {
        return page_.parts_.sheetWindow ? page_.parts_.sheetWindow() : nullptr;
    }
    [[nodiscard]] QString windowTitle() const override {
        return page_.parts_.windowTitle ? page_.parts_.windowTitle() : QString();
    }
    // Without a view there is no sheet to lend, and since a reference must be returned,
    // `noSheet()` takes its place.
    groups::GroupPasswordSheet& passwordWindowController() override {
        if (page_.view_ == nullptr) {
            return groups::noSheet();
        }
        // One sheet for the page: its answer goes to the join that asked last.
        groups::GroupPasswordSheet& sheet = page_.view_->passwordSheet();
        sheet.setDelegate(this);
        return sheet;
    }
    groups::ModalSheet& progressWindowController() override {
        return page_.view_ != nullptr ? page_.view_->progressSheet() : groups::noSheet();
    }
    void groupJoinHelperDidJoinGroupWithId(groups::GroupJoinHelper& /*helper*/,
                                           std::int64_t groupId) override {
        // Passes on the name the join was started with, since the page marks joined groups by
        // name; the id serves to find the group in the client's list.
        page_.groupJoined(name_, groupId);
    }

    // groups::GroupPasswordSheetDelegate.
    void joinWithPassword(const QString& password, groups::GroupPasswordSheet& /*sheet*/) override {
        // The helper still has the group name from the constructor, so a new attempt needs only
        // the password.
        helper_.setPassword(password.toStdString());
        helper_.joinGroup();
    }

private:
    GettingStartedController& page_;
    std::string name_;
    groups::GroupJoinHelper helper_;
};

GettingStartedController::GettingStartedController(GettingStartedParts parts)
    : parts_(std::move(parts)) {
    // No position: the latitude is in range but the longitude is not.
    suggestedGroupsSearchParameters_.maxResults = 10;
    // For a float, `min()` is the smallest positive normal value, about 1.2e-38, not the most
    // negative one, so the latitude is practically 0. `max()` is about 3.4e38, far beyond 180
    // degrees.
    suggestedGroupsSearchParameters_.latitude = std::numeric_limits<float>::min();
    suggestedGroupsSearchParameters_.longitude = std::numeric_limits<float>::max();
}

GettingStartedController::~GettingStartedController() {
    // The handles are cut before anything else goes, so a late answer can't reach a half-destroyed
    // controller. The joins follow while all other members still exist, because their destructors
    // read `view_`.
    anchor_.reset();
    joins_.clear();
}

// Pass null before the view is destroyed: join destructors look at `view_` and would otherwise
// touch a sheet that is gone. Setting a view pushes nothing to it; content arrives with the next
// load.
void GettingStartedController::setView(GettingStartedView* view) {
    if (view == nullptr && view_ != nullptr) {
        // The joins must not keep the sheet that goes with the view.
        if (view_->passwordSheet().delegate() != nullptr) {
            view_->passwordSheet().setDelegate(nullptr);
        }
    }
    view_ = view;
}

// Can run again on a later visit. Both menus then start over at position 0, while the gender flags
// are kept and shown again.
void GettingStartedController::loadGettingStarted() {
    languagesLoading_ = true;
    languageItems_ = {{text("Loading..."), false}};
    selectedLanguage_ = 0;
    if (view_ != nullptr) {
        view_->setLanguagesProgressVisible(true);
    }
    showLanguages();
    // The loader answers later, never inside this call, so the "Loading..." entry set above can't
    // overwrite a list that has already arrived.
    parts_.languages.loadLanguages(
        [self = anchor_.handle()](std::optional<std::vector<FirstRunLanguage>> languages) {
            if (GettingStartedController* const controller = self.get()) {
                controller->languageRequestFinished(std::move(languages));
            }
        });

    countries_ = ui::countryDictionary();
    countryItems_ = {{text("Please Select"), false}};
    // Each letter becomes a disabled heading above its countries. With two countries under the
    // first letter, row 0 is the prompt, row 1 the letter, rows 2 and 3 the countries, and row 4
    // the next letter. A menu position is therefore no index into `countries_`.
    for (const auto& [letter, countries] : countries_) {
        countryItems_.push_back({letter, false});
        for (const ui::QuorvaneCountry& country : countries) {
            countryItems_.push_back({country.name(), true});
        }
    }
    selectedCountry_ = 0;
    if (view_ != nullptr) {
        view_->showCountries(countryItems_, selectedCountry_);
        view_->showGender(male_, female_);
    }
}

// With no list the menu entries stay as they are and only the progress ends. An empty list is
// still an answer and leaves the prompt alone in the menu.
void GettingStartedController::languageRequestFinished(
    std::optional<std::vector<FirstRunLanguage>> languages) {
    if (languages) {
        gettingStartedLanguages_ = std::move(*languages);
        languageItems_ = {{text("Please Select"), false}};
        // Back to the prompt, so a position picked in an earlier list is not carried over to a
        // different one.
        selectedLanguage_ = 0;
        for (std::size_t index = 0; index < gettingStartedLanguages_.size(); ++index) {
            const FirstRunLanguage& language = gettingStartedLanguages_[index];
            languageItems_.push_back({language.name, true});
            // Rows run one ahead of the list because row 0 is the prompt: a device language at
            // index 2 selects row 3. The test for 0 lets the first one win if several are marked.
            if (language.deviceLanguage && selectedLanguage_ == 0) {
                selectedLanguage_ = static_cast<int>(index) + 1;
            }
        }
        showLanguages();
    }
    languagesLoading_ = false;
    if (view_ != nullptr) {
        view_->setLanguagesProgressVisible(false);
    }
}

void GettingStartedController::showLanguages() {
    if (view_ != nullptr) {
        view_->showLanguages(languageItems_, selectedLanguage_);
    }
}

// Ticking one box clears the other, but unticking leaves the other alone, so both can be off.
// After Male, ticking Female gives false and true; unticking Female then gives false and false,
// which counts as no answer. Both values go back to the view so that the other box follows.
void GettingStartedController::onGettingStartedGenderSelected(Gender sender, bool on) {
    if (sender == Gender::Male) {
        male_ = on;
        female_ = on ? false : female_;
    } else {
        female_ = on;
        male_ = on ? false : male_;
    }
    if (view_ != nullptr) {
        view_->showGender(male_, female_);
    }
}

// Callers stop when this returns false; the alert has no completion, so nothing resumes after it
// and the user has to press again.
bool GettingStartedController::checkConnected() {
    if (api::VX_GetVariableInt(kConnectionState) == kSignedIn) {
        return true;
    }
    ui::Alert alert;
    alert.message = text("Not Connected");
    alert.informativeText = text("You must be connected to the Quorvane service to continue.");
    alert.buttons = {text("OK")};
    alert.sheetWindow = parts_.sheetWindow ? parts_.sheetWindow() : nullptr;
    parts_.alerts.present(alert, nullptr);
    return false;
}

void GettingStartedController::onGettingStartedContinueButtonPressed() {
    if (!checkConnected()) {
        return;
    }
    // Each press starts with a new profile, so values set on an earlier press are not saved again.
    // It is kept in a member because the group search reads the language from it afterwards; after
    // Skip on a first visit it is still null.
    extendedProfile_ = parts_.newProfile ? parts_.newProfile() : nullptr;

    const FirstRunLanguage* language = nullptr;
    // Position 0 is the prompt, and positions 1 to size map to index 0 to size - 1. Before any
    // list has arrived the size is 0, so no position passes.
    if (selectedLanguage_ > 0 &&
        static_cast<std::size_t>(selectedLanguage_) <= gettingStartedLanguages_.size()) {
        language = &gettingStartedLanguages_[static_cast<std::size_t>(selectedLanguage_) - 1];
    }
    const ui::QuorvaneCountry* country = nullptr;
    // Looked up by title, because the letter headings shift the rows against the countries.
    if (selectedCountry_ > 0 && static_cast<std::size_t>(selectedCountry_) < countryItems_.size()) {
        country = ui::countryWithName(
            countries_, countryItems_[static_cast<std::size_t>(selectedCountry_)].title);
    }
    const int gender = male_ ? FirstRunProfile::kMale : female_ ? FirstRunProfile::kFemale : 0;

    // Unanswered questions are not written, and if all three are unanswered nothing is saved. The
    // next page follows in either case.
    if (language != nullptr || country != nullptr || gender != 0) {
        if (extendedProfile_ != nullptr) {
            if (language != nullptr) {
                extendedProfile_->setLanguage(language->languageID);
            }
            if (country != nullptr) {
                extendedProfile_->setHometown(country->name());
            }
            if (gender != 0) {
                extendedProfile_->setGender(gender);
            }
            extendedProfile_->save();
        }
    }
    goToNextScreen();
}

// Skip gets here without a connection check. If the user is not signed in, `loadSuggestedGroups`
// shows its alert and starts no search, but the page is still selected.
void GettingStartedController::goToNextScreen() {
    loadSuggestedGroups();
    if (parts_.selectPage) {
        parts_.selectPage(kSuggestedGroupsPage);
    }
}

void GettingStartedController::loadSuggestedGroups() {
    if (!checkConnected()) {
        return;
    }
    suggestedGroupsLoading_ = true;
    suggestedGroupsFailed_ = false;
    if (view_ != nullptr) {
        view_->setSuggestedGroupsFailed(false);
        view_->setSuggestedGroupsProgressVisible(true);
    }

    api::GroupSearchParameters& parameters = suggestedGroupsSearchParameters_;
    parameters.action = kGroupsAction;
    parameters.offset = 0;
    parameters.maxResults = kSuggestedGroupsCount;
    const std::int64_t language =
        extendedProfile_ != nullptr ? extendedProfile_->language() : std::int64_t{0};
    // The range is tested on the 64-bit value, before narrowing, so a huge id can't wrap into a
    // valid one. Without a profile the language is 0, which is below 1 and becomes English; 45
    // passes and 46 becomes English.
    parameters.language = static_cast<std::int32_t>(
        language >= kFirstLanguage && language <= kLastLanguage ? language : kEnglish);

    const std::uint64_t search = ++search_;
    api::GroupSearchCommand command;
    // Assigns only the parameter part of the command; the page keeps its own copy, which stays
    // readable after the command is gone.
    static_cast<api::GroupSearchParameters&>(command) = parameters;
    command.completion = [self = anchor_.handle(), search](const std::vector<Q::Group*>& results) {
        if (GettingStartedController* const controller = self.get()) {
            controller->onSearchResponse(search, results);
        }
    };
    if (api::call<api::commands::SearchGroups>(command) == 0) {
        // Nobody took the search: no answer will come to end the progress.
        onSearchResponse(search, {});
    }
}

void GettingStartedController::onSearchResponse(std::uint64_t search,
                                                const std::vector<Q::Group*>& results) {
    // If the page is loaded twice, the searches are 1 and 2. The answer to 1 finds `search_` at 2
    // and is dropped, so it neither ends the progress nor replaces the list of the newer search.
    if (search != search_) {
        return;
    }
    std::vector<std::shared_ptr<groups::GroupModel>> models;
    models.reserve(results.size());
    // Null entries are left out, so positions here can differ from those in the reply: a group, a
    // null and a group give positions 0 and 1. The view and the join methods use these positions.
    for (Q::Group* group : results) {
        if (group != nullptr) {
            models.push_back(std::make_shared<groups::GroupModel>(group));
        }
    }
    suggestedGroups_ = std::move(models);
    suggestedGroupsLoading_ = false;
    // An empty answer is what a failed search gives: the page says so rather than showing
    // nothing at all.
    suggestedGroupsFailed_ = suggestedGroups_.empty();
    if (view_ != nullptr) {
        view_->setSuggestedGroupsProgressVisible(false);
        view_->setSuggestedGroupsFailed(suggestedGroupsFailed_);
    }
    showSuggestedGroups();
}

void GettingStartedController::showSuggestedGroups() {
    if (view_ == nullptr) {
        return;
    }
    // Runs parallel to `suggestedGroups_`, one flag per model. The flags come from the names
    // joined so far, so a group found again by a new search is marked at once.
    std::vector<bool> joined;
    joined.reserve(suggestedGroups_.size());
    for (std::size_t index = 0; index < suggestedGroups_.size(); ++index) {
        joined.push_back(suggestedGroupJoined(index));
    }
    view_->showSuggestedGroups(suggestedGroups_, joined);
}

bool GettingStartedController::suggestedGroupJoined(std::size_t index) const {
    if (index >= suggestedGroups_.size() || suggestedGroups_[index]->pGroup() == nullptr) {
        return false;
    }
    return joined_.count(suggestedGroups_[index]->pGroup()->name) != 0;
}

void GettingStartedController::joinSuggestedGroup(std::size_t index) {
    if (index >= suggestedGroups_.size() || suggestedGroups_[index]->pGroup() == nullptr) {
        return;
    }
    // A copy, because `groupJoined` may replace the group that the name is read from.
    const std::string name = suggestedGroups_[index]->pGroup()->name;
    // A new name inserts an empty slot, which is filled below; pressing again for the same group
    // reuses its join and helper. References into a `std::map` stay valid when other names are
    // added.
    std::unique_ptr<SuggestedGroupJoin>& join = joins_[name];
    if (join == nullptr) {
        join = std::make_unique<SuggestedGroupJoin>(*this, name);
    }
    join->join();
}

// Marks every tile with this name, not just the first. The name is recorded before the tiles are
// looked at, so a join that finishes after the list was replaced still counts.
void GettingStartedController::groupJoined(const std::string& name, std::int64_t groupId) {
    joined_.insert(name);
    Q::Group* const listed = api::VX_GetGroup(groupId, false);
    for (std::size_t index = 0; index < suggestedGroups_.size(); ++index) {
        groups::GroupModel& model = *suggestedGroups_[index];
        const Q::Group* const group = model.pGroup();
        if (group == nullptr || group->name != name) {
            continue;
        }
        // If the client's list has no such group, the model stays on the group from the search,
        // but its tile is still marked.
        if (listed != nullptr && listed != group) {
            model.setGroup(listed);
        }
        if (view_ != nullptr) {
            view_->showSuggestedGroupJoined(index);
        }
    }
    // Released only here, since the loop above still compares against `listed` and hands it to the
    // models.
    api::VX_ReleaseGroup(listed);
}

void GettingStartedController::showSuggestedGroupProperties(std::size_t index) {
    // The position is tested first, as the last condition indexes the list with it.
    if (index < suggestedGroups_.size() && parts_.showGroupProperties &&
        suggestedGroups_[index]->pGroup() != nullptr) {
        parts_.showGroupProperties(suggestedGroups_[index]->pGroup());
    }
}

void GettingStartedController::onSuggestedGroupsContinueButtonPressed() {
    ui::Alert alert;
    alert.message = text("All Done");
    alert.informativeText = text("We hope you'll enjoy the Quorvane Community.");
    alert.buttons = {text("OK")};
    alert.sheetWindow = parts_.sheetWindow ? parts_.sheetWindow() : nullptr;
    // The window goes only once the alert is answered. OK is the sole button, so its number is
    // ignored.
    parts_.alerts.present(alert, [self = anchor_.handle()](int /*button*/) {
        if (GettingStartedController* const controller = self.get()) {
            controller->allDone();
        }
    });
}

void GettingStartedController::allDone() {
    if (parts_.orderWindowOut) {
        parts_.orderWindowOut();
    }
}

} // namespace account
