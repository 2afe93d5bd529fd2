#pragma once

#include "ui/common/QuorvaneLanguage.h"
#include "ui/common/WebApiClient.h"
#include "ui/quorvane/account/AccountPages.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace profile {
class MyExtendedProfile;
} // namespace profile

namespace ui {
class AlertPresenter;
} // namespace ui

namespace account {

// The relationship boxes, in the order of their codes 1 to 6.
enum class RelationshipBox {
    Single,
    InRelationship,
    Engaged,
    Married,
    ItsComplicated,
    InOpenRelationship
};
inline constexpr std::size_t kRelationshipBoxes = 6;

enum class GenderBox { Male, Female };

// What the profile page's controls show.
struct ProfileForm {
    QString firstName;
    QString middleName;
    QString surname;
    // The date field's text, and the picker's date (null when there is none).
    QString dateOfBirth;
    QDate pickerDate;
    bool datePickerVisible = false;
    bool male = false;
    bool female = false;
    std::array<bool, kRelationshipBoxes> relationship{};
    bool lookingForFriendship = false;
    bool lookingForDating = false;
    bool lookingForRelationship = false;
    bool lookingForNetworking = false;
    QString aboutMe;
    QString websites;
    QString tags;
    bool hideAge = false;
    bool hideDateOfBirth = false;
    // The language popup: its items, the first one disabled, and the selected index.
    QStringList languageItems;
    int languageIndex = 0;
    // The progress indicator beside the popup.
    bool languageLoading = false;

    friend bool operator==(const ProfileForm&, const ProfileForm&) = default;
};

// What the profile page's controller asks of its page.
class ProfilePageView {
public:
    virtual ~ProfilePageView() = default;
    virtual void showProfileForm(const ProfileForm& form) = 0;
    virtual void scrollToTop() = 0;
    // The window that alerts are sheets on.
    [[nodiscard]] virtual const void* sheetWindow() const = 0;

protected:
    ProfilePageView() = default;
    ProfilePageView(const ProfilePageView&) = default;
    ProfilePageView& operator=(const ProfilePageView&) = default;
};

// The profile page of the account window: moves the user's own extended profile into the
// page's controls and the edited values back into it, and saves it. The language list comes
// from the web API. Main thread only.
class ProfilePageController final : public ProfilePage {
public:
    ProfilePageController(ui::AlertPresenter& alerts, ui::WebApiClient& webApi);
    ~ProfilePageController() override;
    ProfilePageController(const ProfilePageController&) = delete;
    ProfilePageController& operator=(const ProfilePageController&) = delete;

    // The page, once it exists; it must outlive the controller or be unset first.
    void setView(ProfilePageView* view);

    // ProfilePage: a new profile of the user's own (asked for from the server) fills the
    // page, and the language list is fetched.
    void loadProfile() override;
    void scrollToTopOfProfile() override;
    // Writes the page into the profile and saves it; false, changing nothing, without a
    // profile or while not connected (the user is told). A date field that names no date of
    // birth keeps the stored date.
    bool saveProfile() override;

    void onDateOfBirthButton();
    // A date outside the dates of birth the page takes is ignored.
    void onDateOfBirthSelected(const QDate& date);
    // The user has finished typing in the date field: a date of birth it names is taken
    // (and written in the page's style); a text that names none, or a date outside the
    // range, gives way to the stored date again. An empty field stays empty.
    void onDateOfBirthEdited();

    // The dates of birth the page takes: from 1 January 1900 to today.
    [[nodiscard]] static QDate earliestDateOfBirth();
    [[nodiscard]] static QDate latestDateOfBirth();
    [[nodiscard]] static bool isDateOfBirth(const QDate& date);
    // A box turned on turns its partner off.
    void onGenderStateChanged(GenderBox sender, bool on);
    // The relationship boxes act as a radio group.
    void onRelationshipStateChanged(RelationshipBox sender, bool on);

    // The controls' values; the page writes the user's typing here.
    [[nodiscard]] ProfileForm& form() { return form_; }
    [[nodiscard]] const ProfileForm& form() const { return form_; }
    [[nodiscard]] profile::MyExtendedProfile* extendedProfile() const { return profile_.get(); }
    // In the web API's order.
    [[nodiscard]] const std::vector<ui::QuorvaneLanguage>& languages() const { return languages_; }

private:
    void languageRequestFinished(const ui::WebApiReply& reply);
    void show();

    ui::AlertPresenter& alerts_;
    ui::WebApiClient& webApi_;
    ui::WebApiClient::Ticket languageRequest_ = 0;
    ProfilePageView* view_ = nullptr;
    std::unique_ptr<profile::MyExtendedProfile> profile_;
    std::vector<ui::QuorvaneLanguage> languages_;
    ProfileForm form_;
};

} // namespace account
