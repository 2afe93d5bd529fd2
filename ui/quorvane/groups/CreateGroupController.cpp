/*
 * Takes a new group from typed text to a finished request. Text changes are filtered and written
 * back to the view; pressing Create runs the local checks and, when they pass, puts up the
 * progress sheet and sends the view's current values. The answer ends that sheet and leads to
 * either the completion sheet or an alert. The view pointer may be null at many of these steps, so
 * they test it first. The answer reaches the controller through a shared cell that the destructor
 * clears, which makes a late answer harmless.
 */
#include "ui/quorvane/groups/CreateGroupController.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiServices.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/Records.h"
#include "core/api/WebServiceRecords.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/LanguageDataSource.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/ServiceHosts.h"
#include "ui/common/VXAPIErrorAlert.h"
#include "ui/common/VXString.h"
#include "ui/quorvane/groups/CategoryDataSource.h"

#include <string>
#include <utility>

namespace groups {

namespace {

// The record starts zeroed, so it reads as offline unless the call fills in a non-zero status.
bool isOnline() {
    ServiceHandle* const service = api::VX_GetMyService();
    VX_SERVICEDATA record{};
    api::VX_GetServiceInfo(service, &record);
    api::VX_ReleaseService(service);
    return record.nOnlineStatus != 0;
}

// The id of the user's own contact; 0 when the client has none.
std::int64_t myUserId() {
    ServiceHandle* const service = api::VX_GetMyService();
    const Q::Contact* const me = service != nullptr ? api::MyContactOf(service) : nullptr;
    api::VX_ReleaseService(service);
    return me != nullptr ? me->id : 0;
}

} // namespace

// The cell holds this controller's address; requests keep only a weak reference to it, so a
// pending one does not prolong its life.
CreateGroupController::CreateGroupController(ui::AlertPresenter& alerts, ui::WebApiClient& api)
    : alerts_(alerts), api_(api), alive_(std::make_shared<CreateGroupController*>(this)) {}

CreateGroupController::~CreateGroupController() {
    *alive_ = nullptr;
}

void CreateGroupController::setView(CreateGroupView* view) {
    view_ = view;
}

// A repeated call keeps the data sources already made instead of loading them again.
void CreateGroupController::windowDidLoad() {
    if (categories_ == nullptr) {
        categories_ = std::make_unique<CategoryDataSource>(api_);
        languages_ = std::make_unique<ui::LanguageDataSource>(api_);
    }
    if (view_ != nullptr) {
        view_->setDataSources(*categories_, *languages_);
    }
}

// Stripping comes before cutting, so removed characters use up none of the 50 bytes: "[" followed
// by 50 ASCII letters keeps all 50 letters, where cutting first would leave 49.
QString CreateGroupController::filteredName(const QString& typed) {
    return ui::VXString::stringByTruncatingToNumberOfBytes(filteredDescription(typed),
                                                           kMaxNameBytes);
}

QString CreateGroupController::filteredDescription(const QString& typed) {
    return ui::VXString::stringByStrippingSquareBrackets(
        ui::VXString::stringByStrippingRestrictedChars(typed));
}

// Writing back triggers another text change, which ends once the filter has nothing left to
// remove. Text that is already clean is not written, as setting a line edit's text would move the
// cursor to its end.
void CreateGroupController::textDidChange(Field field) {
    if (view_ == nullptr) {
        return;
    }
    if (field == Field::Name) {
        const QString typed = view_->nameText();
        const QString kept = filteredName(typed);
        if (kept != typed) {
            view_->setNameText(kept);
        }
    } else {
        const QString typed = view_->descriptionText();
        const QString kept = filteredDescription(typed);
        if (kept != typed) {
            view_->setDescriptionText(kept);
        }
    }
}

void CreateGroupController::createButtonPressed() {
    if (isValid()) {
        createGroup();
    }
}

void CreateGroupController::cancelButtonPressed() {
    if (view_ != nullptr) {
        view_->close();
    }
}

// The sheet is ended before the window it is attached to closes.
void CreateGroupController::finishedButtonPressed() {
    if (view_ != nullptr) {
        view_->completeSheet().endSheet();
        view_->close();
    }
}

QString CreateGroupController::communityGuidelinesURL() {
    return QStringLiteral("http://") + ui::ServiceHosts::webHost() +
           QStringLiteral("/community-guidelines/");
}

void CreateGroupController::quorvaneCommunityGuidelines() {
    if (view_ != nullptr) {
        view_->openURL(communityGuidelinesURL());
    }
}

// The name is lower-cased here just as createGroup() sends it. Lengths are counted in UTF-16
// units, while the name filter counts UTF-8 bytes: 25 two-byte letters fill the filter's 50 bytes
// but have a length of 25. The description filter cuts nothing, so its limit of 50 is enforced
// here. Without a view the name is empty and fails the minimum length.
bool CreateGroupController::isValid() {
    const QString name = view_ != nullptr ? view_->nameText().toLower() : QString();
    const QString description = view_ != nullptr ? view_->descriptionText() : QString();
    const char* failed = nullptr;
    if (!isOnline()) {
        failed = "You are not currently connected to this service";
    } else if (name.size() < kMinNameLength) {
        failed = "Name must be at least 2 characters";
    } else if (name.size() > kMaxNameLength) {
        failed = "Name cannot be longer than 50 characters";
    } else if (description.size() > kMaxDescriptionLength) {
        failed = "Description cannot be longer than 50 characters";
    } else if (view_ == nullptr || !view_->consentChecked()) {
        failed = "You must accept the Quorvane Community Guidelines to create a group";
    }
    if (failed == nullptr) {
        return true;
    }
    showAlertWithMessage(ui::LocalizedString(failed));
    return false;
}

// Each choice sets the lowest bit of its own byte: mature with consent gives 0x100 | 0x1000000 =
// 0x01000100.
std::uint32_t CreateGroupController::createFlags(bool exDirectory, bool mature, bool adult,
                                                 bool consent) {
    return (exDirectory ? 1U : 0U) | (mature ? 1U << 8 : 0U) | (adult ? 1U << 16 : 0U) |
           (consent ? 1U << 24 : 0U);
}

void CreateGroupController::createGroup() {
    if (view_ == nullptr) {
        return;
    }
    // The sheet goes up before the request is sent, so that an answer has a sheet to end however
    // soon it comes.
    view_->progressSheet().beginSheetModalForWindow(view_->window());

    api::CreateGroupWebArgs args;
    args.name = view_->nameText().toLower().toStdString();
    // An empty description is not sent at all.
    args.shortDescription = view_->descriptionText().toStdString();
    args.userId = myUserId();
    // The chosen row doubles as the index into the loaded list. With -1, or a row beyond the list,
    // the argument keeps its default value; the category below works the same way.
    const int language = view_->selectedLanguageIndex();
    if (languages_ != nullptr && language >= 0 &&
        language < static_cast<int>(languages_->languages().size())) {
        args.languageId = static_cast<std::int32_t>(
            languages_->languages()[static_cast<std::size_t>(language)].languageID());
    }
    const int category = view_->selectedCategoryIndex();
    if (categories_ != nullptr && category >= 0 &&
        category < static_cast<int>(categories_->categories().size())) {
        args.categoryId =
            categories_->categories()[static_cast<std::size_t>(category)].categoryID();
    }
    const std::uint32_t flags = createFlags(view_->exDirectoryChecked(), view_->matureChecked(),
                                            view_->adultChecked(), view_->consentChecked());
    // Each byte is unpacked back into its own argument; 0x01000100 gives mature and agreeTerms
    // true, hidden and adult false.
    args.hidden = (flags & 0xFFU) != 0;
    args.mature = ((flags >> 8) & 0xFFU) != 0;
    args.adult = ((flags >> 16) & 0xFFU) != 0;
    args.agreeTerms = ((flags >> 24) & 0xFFU) != 0;
    // The lambda must not hold this directly: the controller may be destroyed before the answer
    // arrives.
    const std::weak_ptr<CreateGroupController*> alive = alive_;
    args.completion = [alive](const api::GroupWebResult& result) {
        const std::shared_ptr<CreateGroupController*> self = alive.lock();
        if (self != nullptr && *self != nullptr) {
            (*self)->requestFinished(result);
        }
    };

    // Set before the call because the answer may come while the call is still running;
    // requestFinished() then clears it, and the check below does not end the sheet a second time.
    creating_ = true;
    const std::size_t taken = api::call<api::commands::CreateGroupWeb>(args);
    // No client to take the request: no answer will come to end the progress sheet.
    if (taken == 0 && creating_) {
        creating_ = false;
        view_->progressSheet().endSheet();
        showAlertWithMessage(
            ui::LocalizedString("You are not currently connected to this service"));
    }
}

// The most specific text wins: the name clash, then a known code, then the server's own message. A
// code of 123 with no known text and an empty message gives the general sentence followed by "
// (123)".
QString CreateGroupController::failureMessage(std::int32_t code, const QString& message) {
    if (code == kGroupExistsCode) {
        return ui::LocalizedString("A group with this name already exists.");
    }
    const QString known = ui::VXAPIErrorAlert::stringForErrorCode(code);
    if (!known.isEmpty()) {
        return known;
    }
    if (!message.isEmpty()) {
        return message;
    }
    return ui::LocalizedString("An unexpected error has occured while creating the group") +
           QStringLiteral(" (%1)").arg(code);
}

void CreateGroupController::requestFinished(const api::GroupWebResult& result) {
    creating_ = false;
    if (view_ == nullptr) {
        return;
    }
    // The progress sheet ends first, as the completion sheet or alert that follows belongs to the
    // same window.
    view_->progressSheet().endSheet();
    if (result.succeeded) {
        view_->completeSheet().beginSheetModalForWindow(view_->window());
        return;
    }
    showAlertWithMessage(
        failureMessage(result.errorCode, QString::fromStdString(result.errorMessage)));
}

void CreateGroupController::showAlertWithMessage(const QString& message) {
    ui::Alert alert;
    alert.message = ui::LocalizedString("Missing Information");
    // Shown as it stands: the server's text is never used as a format.
    alert.informativeText = message;
    alert.buttons = QStringList{ui::LocalizedString("OK")};
    alert.sheetWindow = view_ != nullptr ? view_->window() : nullptr;
    alerts_.present(alert, [](int) {});
}

} // namespace groups
