#include "ui/quorvane/groups/GroupJoinHelper.h"

#include "core/api/ApiGroups.h"
#include "core/api/ApiServices.h"
#include "core/api/CommandRecords.h"
#include "core/api/Commands.h"
#include "core/api/Events.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "ui/common/AccountLevel.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/groups/GroupJoinSheets.h"

#include <cstdint>
#include <unordered_map>

namespace groups {

namespace {

// The helpers that may still hear from the client, by number: the client keeps the context
// of a join until the server answers, which may be after the helper has gone.
std::unordered_map<std::uint64_t, GroupJoinHelper*>& liveHelpers() {
    static std::unordered_map<std::uint64_t, GroupJoinHelper*> helpers;
    return helpers;
}

std::uint64_t nextHelperNumber() {
    static std::uint64_t last = 0;
    return ++last;
}

// The size word of the subscribe record that the helper sends.
constexpr std::uint32_t kSubscribeKind = 40;

QString text(const char* key) {
    return ui::LocalizedString(key);
}

} // namespace

GroupJoinHelper::GroupJoinHelper(ui::AlertPresenter& alerts)
    : alerts_(alerts), id_(nextHelperNumber()) {
    liveHelpers().emplace(id_, this);
    groupsChanged_ =
        api::subscribe<api::events::GroupsChanged>(this, &GroupJoinHelper::groupsChanged);
}

GroupJoinHelper::~GroupJoinHelper() {
    groupsChanged_.reset();
    liveHelpers().erase(id_);
}

bool GroupJoinHelper::verify() const {
    return groupName_.has_value() && !groupName_->empty();
}

void GroupJoinHelper::joinGroup() {
    if (!verify()) {
        showMessage(text("Cannot join a group with no name."));
        return;
    }
    showLoading();

    ServiceHandle* const service = api::VX_GetMyService();
    VX_SERVICEDATA record{};
    api::VX_GetServiceInfo(service, &record);
    if (record.nOnlineStatus == 0) {
        api::VX_ReleaseService(service);
        hideLoading();
        showMessage(text("You are not currently connected to this service."));
        return;
    }
    // Copies: the answer may come before the call returns and the fields may change then.
    const std::string name = *groupName_;
    const std::optional<std::string> password = password_;
    api::GroupSubscribeRequest request;
    request.size = kSubscribeKind;
    request.name = name.c_str();
    request.password = password ? password->c_str() : nullptr;
    request.callback = &GroupJoinHelper::subscribeDone;
    request.context = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id_));
    // Until the server says the join is done, a group of that name in the list is not ours
    // to report (the user may be in it already).
    awaitingArrival_ = false;
    successPending_ = false;
    passwordSent_ = password.has_value() && !password->empty();
    const std::size_t taken = api::call<api::commands::JoinGroup>(service, request);
    api::VX_ReleaseService(service);
    // No client to take the request: no answer will come to end the progress sheet.
    if (taken == 0 && loading_) {
        hideLoading();
        showMessage(text("You are not currently connected to this service."));
    }
}

void GroupJoinHelper::showLoading() {
    loading_ = true;
    if (delegate_ != nullptr) {
        delegate_->progressWindowController().beginSheetModalForWindow(delegate_->window());
    }
}

void GroupJoinHelper::hideLoading() {
    if (!loading_) {
        return;
    }
    loading_ = false;
    if (delegate_ != nullptr) {
        delegate_->progressWindowController().endSheet();
    }
}

void GroupJoinHelper::showPasswordPrompt() {
    if (delegate_ != nullptr) {
        delegate_->passwordWindowController().beginSheetModalForWindow(delegate_->window());
    }
}

void GroupJoinHelper::showMessage(const QString& message) {
    ui::Alert alert;
    alert.message = delegate_ != nullptr ? delegate_->windowTitle() : QString();
    alert.informativeText = message;
    alert.buttons = {QStringLiteral("OK")};
    alert.sheetWindow = delegate_ != nullptr ? delegate_->window() : nullptr;
    alerts_.present(alert, nullptr);
}

void GroupJoinHelper::showWrongPassword() {
    ui::Alert alert;
    alert.message = delegate_ != nullptr ? delegate_->windowTitle() : QString();
    alert.informativeText = text("The password you entered is not the group's password. "
                                 "Please type it again.");
    alert.buttons = {QStringLiteral("OK")};
    alert.sheetWindow = delegate_ != nullptr ? delegate_->window() : nullptr;
    const std::uint64_t id = id_;
    alerts_.present(alert, [id](int /*button*/) {
        const auto found = liveHelpers().find(id);
        if (found != liveHelpers().end()) {
            found->second->showPasswordPrompt();
        }
    });
}

void GroupJoinHelper::showSuccessMessage() {
    QString message = text("You are now a member of %@.");
    const qsizetype at = message.indexOf(QStringLiteral("%@"));
    if (at >= 0) {
        // The name goes in as it stands: it is never read as a format.
        message.replace(at, 2, QString::fromStdString(groupName_.value_or(std::string())));
    }
    ui::Alert alert;
    alert.message = delegate_ != nullptr ? delegate_->windowTitle() : QString();
    alert.informativeText = message;
    alert.buttons = {QStringLiteral("OK")};
    alert.sheetWindow = delegate_ != nullptr ? delegate_->window() : nullptr;
    const std::uint64_t id = id_;
    alerts_.present(alert, [id](int button) {
        const auto found = liveHelpers().find(id);
        // The first button is the default one.
        if (found == liveHelpers().end() || button != 0) {
            return;
        }
        GroupJoinHelper& helper = *found->second;
        if (helper.delegate_ != nullptr) {
            helper.delegate_->successMessageDismissedForGroupJoinHelper(helper);
        }
    });
}

QString GroupJoinHelper::messageForCode(long long code, int accountLevel) {
    switch (code) {
    case 2:
        return text("This group does not exist.");
    case 11:
        return text("You are already in this group.");
    case 17:
        return text("This group is currently full.");
    case 18:
        return text("You are banned from this group.");
    case 19:
        return text("This is a subscription group, you can join by subscribing via the website.");
    case 20:
        return accountLevel == 2
                   ? text("You are in too many groups to join another, please leave some "
                          "existing groups first.")
                   : text("You are in too many groups to join another, please either upgrade "
                          "to Quorvane Premium or leave some existing groups first.");
    case 33:
        return text("You do not have sufficient privileges to be able to join this group.");
    case 100:
        return text("You were disconnected.");
    default:
        // An answer without a text of its own still says what failed and what to do.
        return text("The group could not be joined (the server answered with code %d). "
                    "Please try again later.")
            .replace(QStringLiteral("%d"), QString::number(code));
    }
}

void GroupJoinHelper::subscribeDone(void* context, long long* code) {
    const auto id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(context));
    const auto found = liveHelpers().find(id);
    if (found == liveHelpers().end() || code == nullptr) {
        return;
    }
    found->second->joinAnswered(*code);
}

void GroupJoinHelper::joinAnswered(long long code) {
    hideLoading();
    switch (code) {
    case kJoined:
        // The message follows the group's arrival, which opens its chat window: shown before,
        // it would end up behind that window. The group may have reached the list before the
        // answer did: look now, and on every change of the list until it is there.
        awaitingArrival_ = true;
        successPending_ = true;
        lookForArrival(false);
        break;
    case kPasswordNeeded:
        if (passwordSent_) {
            showWrongPassword();
        } else {
            showPasswordPrompt();
        }
        break;
    default:
        showMessage(messageForCode(code, ui::VXGetMyAccountLevel()));
        break;
    }
}

void GroupJoinHelper::groupsChanged() {
    lookForArrival(true);
}

void GroupJoinHelper::lookForArrival(bool listChanged) {
    if (!awaitingArrival_ || !groupName_) {
        return;
    }
    const std::uint64_t self = id_;
    long long id = 0;
    bool more = api::VX_GetFirstGroupId(&id);
    while (more) {
        Q::Group* const group = api::VX_GetGroup(id, true);
        VX_GROUPDATA record{};
        api::VX_GetGroupInfo(group, &record);
        const std::string name = record.szName != nullptr ? record.szName : "";
        api::VX_ReleaseGroup(group);
        if (name == *groupName_) {
            awaitingArrival_ = false;
            if (delegate_ != nullptr) {
                delegate_->groupJoinHelperDidJoinGroupWithId(*this, record.groupId);
            }
            // The delegate may have let go of the helper.
            if (liveHelpers().count(self) != 0 && successPending_) {
                successPending_ = false;
                showSuccessMessage();
            }
            return;
        }
        id = api::VX_GetNextGroupId(id);
        more = id != 0;
    }
    // The list changed without the group by that exact name (a name typed in another letter
    // case, say): the message waits no longer.
    if (listChanged && successPending_ && liveHelpers().count(self) != 0) {
        successPending_ = false;
        showSuccessMessage();
    }
}

} // namespace groups
