/*
 * Keeps the page's values in form_, which sits between the stored profile and the view.
 * loadProfile() fills it from a new profile and shows it at once, then again when the language
 * list has arrived. The page writes typed text straight into the form, while choices that affect
 * other controls come through the handlers here, which correct the form and push it whole to the
 * view. saveProfile() goes the other way and copies the form into the profile before saving, so
 * loadProfile() has to come first.
 */
#include "ui/quorvane/account/ProfilePageController.h"

#include "support/json/DictionaryJSONReading.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/VXAPIJSONParser.h"
#include "ui/common/VXDate.h"
#include "ui/quorvane/account/AccountConnection.h"
#include "ui/quorvane/profile/MyExtendedProfile.h"

#include <QTime>

namespace account {

namespace {

QString dateText(const QDate& date) {
    // Midday, so that no zone moves the date to a neighbouring day.
    return ui::VXDate::stringWithDateStyle(QDateTime(date, QTime(12, 0)),
                                           ui::VXDate::DateStyle::Medium);
}

// Has to use the same style as dateText(), because text written by one is read back by the other.
std::optional<QDate> dateOfText(const QString& text) {
    return ui::VXDate::dateFromStringWithDateStyle(text, ui::VXDate::DateStyle::Medium);
}

} // namespace

ProfilePageController::ProfilePageController(ui::AlertPresenter& alerts, ui::WebApiClient& webApi)
    : alerts_(alerts), webApi_(webApi) {}

ProfilePageController::~ProfilePageController() {
    // The reply handler holds a plain pointer to this object, so a request still running must not
    // outlive it. Ticket 0 stands for no request.
    if (languageRequest_ != 0) {
        webApi_.cancel(languageRequest_);
    }
}

void ProfilePageController::setView(ProfilePageView* view) {
    view_ = view;
    // A view set after loadProfile() gets the current values right away.
    show();
}

void ProfilePageController::show() {
    if (view_ != nullptr) {
        view_->showProfileForm(form_);
    }
}

void ProfilePageController::loadProfile() {
    // Replaces the earlier profile, so pointers taken from extendedProfile() no longer hold and
    // edits that were not saved are gone.
    profile_ = std::make_unique<profile::MyExtendedProfile>();
    const profile::MyExtendedProfile& profile = *profile_;
    // Starting from a fresh form resets what is not assigned below: the date picker is hidden and
    // the boxes are off.
    ProfileForm form;
    form.firstName = profile.firstName();
    form.middleName = profile.middleName();
    form.surname = profile.surname();
    if (const std::optional<QDate> born = profile.dateOfBirth()) {
        form.dateOfBirth = dateText(*born);
        form.pickerDate = *born;
    }
    form.male = profile.genderValue() == 1;
    form.female = profile.genderValue() == 2;
    form.languageItems = {ui::LocalizedString("Loading...")};
    form.languageIndex = 0;
    form.languageLoading = true;
    const int status = profile.relationshipStatus();
    // Codes start at 1 and boxes at 0: status 4 ticks index 3, Married. A status outside 1 to 6
    // ticks nothing.
    if (status >= 1 && status <= static_cast<int>(kRelationshipBoxes)) {
        form.relationship.at(static_cast<std::size_t>(status - 1)) = true;
    }
    form.lookingForDating = profile.lookingForDating();
    form.lookingForFriendship = profile.lookingForFriendship();
    form.lookingForNetworking = profile.lookingForNetworking();
    form.lookingForRelationship = profile.lookingForRelationship();
    form.aboutMe = profile.aboutMe();
    form.websites = profile.websites();
    form.tags = profile.tags();
    form.hideAge = profile.hideAge();
    form.hideDateOfBirth = profile.hideDateOfBirth();
    form_ = form;
    show();

    // The reply to an earlier load would otherwise still come in and be taken for this one's.
    if (languageRequest_ != 0) {
        webApi_.cancel(languageRequest_);
    }
    languageRequest_ =
        webApi_.post(QStringLiteral("quorvane.locale.listlanguages"), {},
                     [this](const ui::WebApiReply& reply) { languageRequestFinished(reply); });
}

void ProfilePageController::languageRequestFinished(const ui::WebApiReply& reply) {
    // Cleared first, so that neither a new load nor the destructor cancels a request that is
    // already over.
    languageRequest_ = 0;
    // A failed request or an unreadable reply stops the progress too; the popup stays as it
    // was.
    std::optional<json::JSONValue> parsed;
    if (reply.ok) {
        json::JSONError error;
        parsed = json::dictionaryWithJSONString(reply.body.toStdString(), &error);
    }
    if (parsed) {
        // A reply that parses but holds no languages gives an empty list, and the popup then
        // offers only its first item.
        languages_ =
            ui::VXAPIJSONParser::languages(*parsed).value_or(std::vector<ui::QuorvaneLanguage>());
        form_.languageItems = {ui::LocalizedString("Please Select")};
        form_.languageIndex = 0;
        const int wanted = profile_ != nullptr ? profile_->language() : 0;
        for (std::size_t i = 0; i < languages_.size(); ++i) {
            form_.languageItems.push_back(languages_[i].name());
            // The item at 0 is not a language, so each language sits one place later in the popup:
            // a match at languages_[2] selects index 3. Without a match the index stays 0.
            if (languages_[i].languageID() == wanted) {
                form_.languageIndex = static_cast<int>(i + 1);
            }
        }
    }
    form_.languageLoading = false;
    show();
}

void ProfilePageController::scrollToTopOfProfile() {
    if (view_ != nullptr) {
        view_->scrollToTop();
    }
}

bool ProfilePageController::saveProfile() {
    if (profile_ == nullptr) {
        return false;
    }
    if (!serverTakesAccountChanges()) {
        ui::Alert alert;
        alert.message = ui::LocalizedString("Not Connected");
        alert.informativeText = ui::LocalizedString("Cannot save profile.");
        alert.buttons = {ui::LocalizedString("OK")};
        alert.sheetWindow = view_ != nullptr ? view_->sheetWindow() : nullptr;
        alerts_.present(alert, nullptr);
        return false;
    }
    profile::MyExtendedProfile& profile = *profile_;
    profile.setFirstName(form_.firstName);
    profile.setMiddleName(form_.middleName);
    profile.setSurname(form_.surname);
    // What was typed last counts; a field that names no date of birth shows the stored one
    // again, which is kept.
    onDateOfBirthEdited();
    // An empty date field leaves the stored date of birth as it is.
    if (!form_.dateOfBirth.isEmpty() && isDateOfBirth(form_.pickerDate)) {
        profile.setDateOfBirth(form_.pickerDate);
    }
    // Bits that the page does not show stay as they are.
    constexpr int kShownFlags = profile::kHideAge | profile::kHideDateOfBirth;
    profile.setDateOfBirthFlags((profile.dateOfBirthFlags() & ~kShownFlags) |
                                (form_.hideAge ? profile::kHideAge : 0) |
                                (form_.hideDateOfBirth ? profile::kHideDateOfBirth : 0));
    // "Please Select" (or a list that never came) leaves the stored language as it is.
    const int index = form_.languageIndex;
    // Undoes the shift made when the popup was filled: index 3 saves languages_[2]. The upper
    // bound keeps an index that does not fit the list from reading past its end.
    if (index > 0 && static_cast<std::size_t>(index) <= languages_.size()) {
        profile.setLanguage(
            static_cast<int>(languages_[static_cast<std::size_t>(index - 1)].languageID()));
    }
    // The same codes as in loadProfile(); with neither box on, 0 is stored.
    profile.setGender(form_.male ? 1 : form_.female ? 2 : 0);
    int status = 0;
    // Takes the first box that is on and turns its index back into a code, so index 3 is saved as
    // 4. With no box on, the status is 0.
    for (std::size_t i = 0; i < kRelationshipBoxes; ++i) {
        if (form_.relationship.at(i)) {
            status = static_cast<int>(i + 1);
            break;
        }
    }
    profile.setRelationshipStatus(status);
    constexpr int kShownInterests = profile::kLookingForFriendship | profile::kLookingForDating |
                                    profile::kLookingForRelationship |
                                    profile::kLookingForNetworking;
    // Clears the four interests shown on the page, then puts back those that are ticked; other
    // bits of the stored value pass through.
    profile.setLookingFor((profile.lookingFor() & ~kShownInterests) |
                          (form_.lookingForFriendship ? profile::kLookingForFriendship : 0) |
                          (form_.lookingForDating ? profile::kLookingForDating : 0) |
                          (form_.lookingForRelationship ? profile::kLookingForRelationship : 0) |
                          (form_.lookingForNetworking ? profile::kLookingForNetworking : 0));
    profile.setAboutMe(form_.aboutMe);
    profile.setWebsites(form_.websites);
    profile.setTags(form_.tags);
    profile.save();
    return true;
}

void ProfilePageController::onDateOfBirthButton() {
    form_.datePickerVisible = true;
    show();
}

void ProfilePageController::onDateOfBirthSelected(const QDate& date) {
    if (isDateOfBirth(date)) {
        form_.pickerDate = date;
        form_.dateOfBirth = dateText(date);
    }
    // The picker closes even when the date was refused.
    form_.datePickerVisible = false;
    show();
}

void ProfilePageController::onDateOfBirthEdited() {
    if (form_.dateOfBirth.trimmed().isEmpty()) {
        return;
    }
    // The picker's date as the field shows it: nothing to read.
    if (form_.pickerDate.isValid() && form_.dateOfBirth == dateText(form_.pickerDate)) {
        return;
    }
    const std::optional<QDate> typed = dateOfText(form_.dateOfBirth);
    if (typed && isDateOfBirth(*typed)) {
        form_.pickerDate = *typed;
        // Rewritten in the page's style, so the next call finds text and picker in agreement and
        // returns early.
        form_.dateOfBirth = dateText(*typed);
    } else {
        // The fallback is the profile's date, not the last one picked. If 1980 is stored and a
        // date in 1990 was picked but not saved, unreadable text brings back the one in 1980.
        // Without a stored date, both picker and field become empty.
        const std::optional<QDate> stored =
            profile_ != nullptr ? profile_->dateOfBirth() : std::nullopt;
        form_.pickerDate = stored.value_or(QDate());
        form_.dateOfBirth = stored ? dateText(*stored) : QString();
    }
    show();
}

QDate ProfilePageController::earliestDateOfBirth() {
    return {1900, 1, 1};
}

QDate ProfilePageController::latestDateOfBirth() {
    return QDate::currentDate();
}

bool ProfilePageController::isDateOfBirth(const QDate& date) {
    // Both ends count: 1 January 1900 is taken, 31 December 1899 is not. A null date fails the
    // validity test.
    return date.isValid() && date >= earliestDateOfBirth() && date <= latestDateOfBirth();
}

void ProfilePageController::onGenderStateChanged(GenderBox sender, bool on) {
    (sender == GenderBox::Male ? form_.male : form_.female) = on;
    // Turning a box off leaves the other one alone, so both can be off.
    if (on) {
        (sender == GenderBox::Male ? form_.female : form_.male) = false;
    }
    show();
}

void ProfilePageController::onRelationshipStateChanged(RelationshipBox sender, bool on) {
    const auto index = static_cast<std::size_t>(sender);
    // Turning a box on clears the whole group before it is set below. Turning one off changes only
    // that box, which can leave none selected.
    if (on) {
        form_.relationship.fill(false);
    }
    form_.relationship.at(index) = on;
    show();
}

} // namespace account
