/*
 * Runs the detail page of one group: it fills the general and location pages, and handles avatar,
 * mute, join, leave, subscribe and invite. setGroupWithHandle is the centre: it holds the
 * reference to the shown group, requests its details and redraws, and change events and finished
 * joins both go through it. Answers that come later hold a handle from anchor_ and do nothing once
 * the page has gone. joinLeaveAction switches the join/leave button off; a redraw through
 * updateActions or a call of enableJoinLeave switches it on again.
 */
#include "ui/quorvane/groups/GroupDetailController.h"

#include "core/api/ApiAvatarCache.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiVariables.h"
#include "core/api/Commands.h"
#include "core/api/Events.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/api/WebServiceRecords.h"
#include "support/logging/VxLog.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/ServiceHosts.h"
#include "ui/common/WebViewBuilders.h"

#include <string>
#include <utility>

namespace groups {

namespace {

QString yes() {
    return ui::LocalizedString("Yes");
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

} // namespace

// The view, alerts and timers are kept by reference and must outlive the page. No group is shown
// until setGroupWithHandle is called.
GroupDetailController::GroupDetailController(GroupDetailView& view, ui::AlertPresenter& alerts,
                                             platform::TimerService& timers, Clock clock)
    : view_(view), alerts_(alerts), timers_(timers), clock_(std::move(clock)) {
    groupsChangedSubscription_ = api::subscribe<api::events::GroupsChanged>(
        this, &GroupDetailController::OnGroupDetailsUpdated);
}

GroupDetailController::~GroupDetailController() {
    // Answers, alert ends and timers that are still on their way find nobody.
    anchor_.reset();
    clearPGroupInfoRequest();
    // Zero means no timer is waiting; the timer's own callback resets the ticket when it fires.
    if (largeAvatarTimer_ != 0) {
        timers_.cancel(largeAvatarTimer_);
    }
    if (joinHelper_ != nullptr) {
        joinHelper_->setDelegate(nullptr);
    }
    // The flag is tested first, so the view is not asked for its sheet if this page never used it.
    // The delegate is compared as well, so that another listener registered since then is left
    // alone.
    if (tellsPasswordSheet_ && view_.passwordSheet().delegate() == this) {
        view_.passwordSheet().setDelegate(nullptr);
    }
    groupsChangedSubscription_ = api::ScopedSubscription();
    // Releases the page's reference to the group and its subscription; false keeps the view from
    // being redrawn during destruction.
    setGroupWithHandle(nullptr, false);
}

// Switching to another group swaps the subscription, the reference and the details request
// together. With the group already shown, that part is skipped, and the call serves as a refresh.
// The caller must hold its own reference to a new group during the call, because the page retains
// it only after letting the old one go.
void GroupDetailController::setGroupWithHandle(Q::Group* group, bool update) {
    if (group != group_) {
        // The old group's subscription ends and its pending request is dropped before the group is
        // released, so neither can report for a group the page no longer holds.
        groupSubscription_ = api::ScopedSubscription();
        clearPGroupInfoRequest();
        if (group_ != nullptr) {
            api::VX_ReleaseGroup(group_);
        }
        group_ = group;
        if (group_ != nullptr) {
            api::VX_RetainGroup(group_);
            // The callback captures this directly, without the anchor; it relies on
            // groupSubscription_ being dropped before the page goes.
            groupSubscription_ =
                api::ScopedSubscription::Group(group_, [this] { setGroupWithHandle(group_); });
            requestGroupInfo();
        }
    }
    // Tested on every call, not just on a change of group, so a group whose flag is first seen on
    // a refresh still gets its request. The two flags keep further refreshes from asking again.
    if (group_ != nullptr && group_->subscriptionFlag && !subscriptionInfoRequested_ &&
        !subscriptionInfoReceived_) {
        requestSubscriptionInfo();
    }
    if (update && group_ != nullptr) {
        this->update();
    }
}

// Each request takes a new number, and its answer counts only while that number is current and the
// request is pending. If request 5 is dropped, the counter moves to 6 and an answer carrying 5 is
// ignored.
void GroupDetailController::requestGroupInfo() {
    const std::uint64_t number = ++groupInfoRequest_;
    // Set before the call, so an answer delivered while the call is still running is accepted too.
    groupInfoPending_ = true;
    api::GroupInfoArgs args;
    args.group = group_;
    // The request holds the page weakly, and only its own request's answer counts.
    args.completion = [self = anchor_.handle(), number](const api::GroupInfoResult& result) {
        GroupDetailController* const page = self.get();
        if (page == nullptr || page->groupInfoRequest_ != number || !page->groupInfoPending_) {
            return;
        }
        if (result.succeeded) {
            page->extendedInfoReceived_ = true;
            // Passing the group already shown takes the refresh path, so the answer does not set
            // off another details request.
            page->setGroupWithHandle(page->group_);
        }
        page->clearPGroupInfoRequest();
    };
    // A result of 0 is taken as not sent, so no answer is waited for.
    if (api::call<api::commands::GroupInfo>(args) == 0) {
        groupInfoPending_ = false;
    }
}

void GroupDetailController::clearPGroupInfoRequest() {
    // A late answer of the dropped request no longer matches.
    if (groupInfoPending_) {
        ++groupInfoRequest_;
    }
    groupInfoPending_ = false;
}

void GroupDetailController::requestSubscriptionInfo() {
    // Set before the request goes out, so refreshes that come in while it runs do not send a
    // second one.
    subscriptionInfoRequested_ = true;
    VX_LOG(logging::kLogVerbose, "Requesting subscription information for group %llu",
           static_cast<unsigned long long>(group_->id));
    api::GroupSubscriptionInfoArgs args;
    args.group = group_;
    args.completion = [self = anchor_.handle()](const api::GroupSubscriptionInfoResult& result) {
        if (GroupDetailController* const page = self.get(); page != nullptr && result.succeeded) {
            page->subscriptionInfoReceived_ = true;
        }
    };
    (void)api::call<api::commands::GroupSubscriptionInfo>(args);
}

// A null argument takes the refresh branch as well.
void GroupDetailController::OnGroupDetailsUpdated(Q::Group* changed) {
    // The page is kept per group id: another group's change only refreshes it. The same
    // group under a new object (joined again) is shown from then on.
    if (changed != nullptr && group_ != nullptr &&
        api::VX_GetGroupId(changed) == api::VX_GetGroupId(group_)) {
        setGroupWithHandle(changed);
    } else {
        setGroupWithHandle(group_);
    }
}

// The statistics are not refreshed here; tabSelected loads them when their tab is chosen.
void GroupDetailController::update() {
    view_.showTitle(windowTitle());
    rebuildGeneral();
    rebuildLocation();
}

QString GroupDetailController::windowTitle() const {
    if (group_ == nullptr || group_->name.empty()) {
        return ui::LocalizedString("<no name>");
    }
    return text(group_->name);
}

void GroupDetailController::rebuildGeneral() {
    showGeneralImage();
    ui::DomNode form = ui::DomNode::element(QStringLiteral("form"));
    form.appendChild(buildGeneralDetails());
    view_.showGeneral(form);
    updateActions();
}

// Rows appear only for values that are set, except "Premium", which says Yes or No for every
// group. Without a group the fieldset stays empty.
ui::DomNode GroupDetailController::buildGeneralDetails() const {
    using ui::WebViewBuilders::rowWithText;
    ui::DomNode fieldset = ui::DomNode::element(QStringLiteral("fieldset"));
    if (group_ == nullptr) {
        return fieldset;
    }
    if (group_->id != 0) {
        fieldset.appendChild(
            rowWithText(QString::number(static_cast<unsigned long long>(group_->id)),
                        ui::LocalizedString("Group ID")));
    }
    if (!group_->name.empty()) {
        fieldset.appendChild(rowWithText(text(group_->name), ui::LocalizedString("Name")));
    }
    if (!group_->description.empty()) {
        fieldset.appendChild(
            rowWithText(text(group_->description), ui::LocalizedString("Description")));
    }
    if (!group_->attribute1.empty()) {
        fieldset.appendChild(rowWithText(text(group_->attribute1), ui::LocalizedString("Details")));
    }
    if (group_->memberCount() != 0) {
        fieldset.appendChild(rowWithText(QString::number(static_cast<int>(group_->memberCount())),
                                         ui::LocalizedString("Members")));
    }
    fieldset.appendChild(rowWithText(group_->attribute11 != 0 ? yes() : ui::LocalizedString("No"),
                                     ui::LocalizedString("Premium")));
    // Bits 1 and 0 of the service's "adult" value.
    if (group_->attribute13Bit1) {
        fieldset.appendChild(rowWithText(yes(), ui::LocalizedString("Adult")));
    }
    if (group_->attribute13Bit0) {
        fieldset.appendChild(rowWithText(yes(), ui::LocalizedString("Mature")));
    }
    if (group_->adminDelegation) {
        fieldset.appendChild(rowWithText(yes(), ui::LocalizedString("Full Admin")));
    }
    return fieldset;
}

void GroupDetailController::showGeneralImage() {
    view_.showAvatar(group_, avatarFile());
}

// The cached file is found by the hash of the user's own service and a name made from the group
// id: group 42 gives "group42". An empty path means there is no group or no hash.
QString GroupDetailController::avatarFile() const {
    if (group_ == nullptr) {
        return {};
    }
    ServiceHandle* const mine = api::VX_GetMyService();
    // Zero-initialised, so the hash reads as empty if the call below does not fill it in.
    VX_SERVICEDATA service{};
    api::VX_GetServiceInfo(mine, &service);
    api::VX_ReleaseService(mine);
    if (service.szHash[0] == '\0') {
        return {};
    }
    return QString::fromStdString(
        api::AvatarCachePath(service.szHash, "group" + std::to_string(group_->id)));
}

void GroupDetailController::avatarLoaded(const QSize& size) {
    // One short side is enough to count as small, and so does an invalid size, which means no
    // usable picture.
    const bool small =
        !size.isValid() || size.width() <= kSmallAvatarSize || size.height() <= kSmallAvatarSize;
    // Only one timer waits at a time, and none is started once the large picture has been asked
    // for.
    if (!small || bLargeAvatarRequested_ || largeAvatarTimer_ != 0) {
        return;
    }
    largeAvatarTimer_ = timers_.start(kLargeAvatarDelayMs, [self = anchor_.handle()] {
        if (GroupDetailController* const page = self.get()) {
            // Reset first: the timer has fired, so the destructor must not try to cancel it.
            page->largeAvatarTimer_ = 0;
            page->requestLargeAvatar();
        }
    });
}

void GroupDetailController::requestLargeAvatar() {
    // The group is tested again because it may have been dropped during the delay.
    if (bLargeAvatarRequested_ || group_ == nullptr) {
        return;
    }
    // Set before the request, so if the picture that comes back is small too, avatarLoaded does
    // not start over.
    bLargeAvatarRequested_ = true;
    api::VX_RequestLargeAvatar(group_);
}

void GroupDetailController::rebuildLocation() {
    view_.showLocation(buildLocation());
}

ui::DomNode GroupDetailController::buildLocation() const {
    using ui::WebViewBuilders::rowWithText;
    ui::DomNode body = ui::DomNode::element(QStringLiteral("body"));
    ui::DomNode& form = body.appendChild(ui::DomNode::element(QStringLiteral("form")));
    const float latitude = group_ != nullptr ? group_->attribute9 : 0.0F;
    const float longitude = group_ != nullptr ? group_->attribute10 : 0.0F;
    // Zero stands for a coordinate that is not set, and both must be set for the map to be shown.
    if (latitude != 0.0F && longitude != 0.0F) {
        ui::WebViewBuilders::addMapWithLatitude(body, latitude, longitude);
        form.appendChild(ui::WebViewBuilders::headerWithText(ui::LocalizedString("Details")));
        ui::DomNode& fieldset = form.appendChild(ui::DomNode::element(QStringLiteral("fieldset")));
        // Four fixed decimals: 52.5 is shown as 52.5000.
        fieldset.appendChild(
            rowWithText(QString::number(latitude, 'f', 4), ui::LocalizedString("Latitude")));
        fieldset.appendChild(
            rowWithText(QString::number(longitude, 'f', 4), ui::LocalizedString("Longitude")));
    } else {
        ui::DomNode& fieldset = form.appendChild(ui::DomNode::element(QStringLiteral("fieldset")));
        ui::DomNode& paragraph = fieldset.appendChild(ui::DomNode::element(QStringLiteral("p")));
        paragraph.setClassName(QStringLiteral("normalText"));
        paragraph.setInnerText(ui::LocalizedString("Location Not Available"));
    }
    return form;
}

// Groups in state 1 or 2 do not count as joined, even where the library call reports membership,
// so the button offers "Join" for them.
bool GroupDetailController::isMemberOfGroup() const {
    return group_ != nullptr && api::VX_IsMemberOfGroup(group_) && group_->state != 1 &&
           group_->state != 2;
}

// The tag tells joinLeaveAction what a press means: 0 leaves, 1 joins. It must change together
// with the title, or the button would do the opposite of what it says.
GroupDetailButtons GroupDetailController::decideButtons() const {
    GroupDetailButtons buttons;
    // Bit 0 of the user settings is the mute switch: 5 (binary 101) is muted, 4 (binary 100) is
    // not.
    const bool muted = group_ != nullptr && (group_->userSettings & 1U) != 0;
    buttons.muteTitle = ui::LocalizedString(muted ? "Unmute" : "Mute");
    if (isMemberOfGroup()) {
        buttons.joinLeaveTitle = ui::LocalizedString("Leave");
        buttons.joinLeaveTag = 0;
    } else {
        buttons.joinLeaveTitle = ui::LocalizedString("Join");
        buttons.joinLeaveTag = 1;
    }
    // Always on here, so any redraw ends the lock that joinLeaveAction puts on the button.
    buttons.joinLeaveEnabled = true;
    return buttons;
}

void GroupDetailController::updateActions() {
    // Kept as a member so that joinLeaveAction and enableJoinLeave can change the enabled state
    // alone and leave title and tag as they were.
    buttons_ = decideButtons();
    view_.showButtons(buttons_);
}

void GroupDetailController::enableJoinLeave() {
    buttons_.joinLeaveEnabled = true;
    view_.showButtons(buttons_);
}

// Reads the current settings, flips the mute bit and writes them back, leaving the other bits
// alone: 4 becomes 5, and 5 becomes 4. The button title is not touched here; decideButtons chooses
// it at the next redraw.
void GroupDetailController::toggleMuteAction() {
    if (group_ == nullptr) {
        return;
    }
    VX_GROUPDATA record{};
    api::VX_GetGroupInfo(group_, &record);
    // Written after the read, so whatever the read left in this field does not go into the update.
    record.uFlags = VX_GROUPDATA::kUserSettings;
    record.uUserSettings ^= 1U;
    api::VX_UpdateGroup(group_, &record);
}

void GroupDetailController::joinLeaveAction(int tag) {
    // Switched off before anything is sent, so a second press cannot start another join or leave
    // while this one runs.
    buttons_.joinLeaveEnabled = false;
    view_.showButtons(buttons_);
    if (group_ == nullptr) {
        return;
    }
    if (tag != 0) {
        // A subscription group is joined by subscribing; joining it by name only says so.
        if (group_->subscriptionFlag) {
            confirmSubscribeGroup();
        } else if (!group_->name.empty()) {
            joinGroup();
        }
        return;
    }
    ui::Alert alert;
    alert.message =
        QStringLiteral("%1 '%2'?").arg(ui::LocalizedString("Leave group"), text(group_->name));
    alert.buttons = {yes(), ui::LocalizedString("No")};
    alert.sheetWindow = view_.window();
    alerts_.present(alert, [self = anchor_.handle()](int button) {
        GroupDetailController* const page = self.get();
        if (page == nullptr) {
            return;
        }
        // The group is looked up when the answer comes, because it may have been replaced or
        // dropped while the alert was open. Button 0 is "Yes" in this alert.
        ServiceHandle* const service = page->group_ != nullptr ? page->group_->service() : nullptr;
        if (button == 0 && service != nullptr) {
            (void)api::call<api::commands::LeaveGroup>(service, page->group_);
        } else {
            // Nothing was sent, so no change of the group will enable the button again.
            page->enableJoinLeave();
        }
    });
}

// The helper is made on the first join and then kept, because joinWithPassword repeats the attempt
// on the same object with the name already set.
void GroupDetailController::joinGroup() {
    if (group_ == nullptr || group_->name.empty()) {
        return;
    }
    if (joinHelper_ == nullptr) {
        joinHelper_ = std::make_unique<GroupJoinHelper>(alerts_);
        joinHelper_->setDelegate(this);
    }
    joinHelper_->setGroupName(group_->name);
    joinHelper_->joinGroup();
}

// Follows an attempt started by joinGroup; without its helper there is nothing to repeat, and the
// password is ignored.
void GroupDetailController::joinWithPassword(const QString& password,
                                             GroupPasswordSheet& /*sheet*/) {
    if (joinHelper_ == nullptr) {
        return;
    }
    joinHelper_->setPassword(password.toStdString());
    joinHelper_->joinGroup();
}

void GroupDetailController::groupPasswordWindowControllerCancelled(GroupPasswordSheet& /*sheet*/) {
    // Cancelling ends the attempt, so the button has to be given back here.
    enableJoinLeave();
}

void GroupDetailController::groupJoinHelperDidJoinGroupWithId(GroupJoinHelper& /*helper*/,
                                                              std::int64_t groupId) {
    Q::Group* const joined = api::VX_GetGroup(groupId, false);
    if (joined == nullptr) {
        return;
    }
    setGroupWithHandle(joined);
    // Gives back the reference from VX_GetGroup. It must come after setGroupWithHandle, which
    // takes the page's own reference; the other way round, the group could go before the page
    // holds it.
    api::VX_ReleaseGroup(joined);
    showGroupChat();
}

// There are three ways on, tried in order: a subscription still running is offered again free of
// charge, a sufficient balance leads to a purchase question, and anything else reports missing
// credits. The first comes before the balance test, so rejoining does not depend on the credits
// left.
void GroupDetailController::confirmSubscribeGroup() {
    if (group_ == nullptr) {
        return;
    }
    const Q::GroupSubscriptionInfo& subscription = group_->subscription;
    ui::Alert alert;
    alert.sheetWindow = view_.window();
    // Both sides are seconds since the epoch; a subscription that ends exactly now counts as
    // expired.
    if (subscription.expireTime > clock_().toSecsSinceEpoch()) {
        alert.message =
            ui::LocalizedString("You can rejoin this group for free until your subscription "
                                "expires.");
        alert.buttons = {ui::LocalizedString("Cancel"), ui::LocalizedString("Join")};
    } else if (api::VX_GetVariableInt("credits/balance") >= subscription.credits) {
        alert.message =
            ui::LocalizedString("Do you want to subscribe to this group for %1$i Credits for "
                                "%2$i days")
                .replace(QStringLiteral("%1$i"), QString::number(subscription.credits))
                .replace(QStringLiteral("%2$i"), QString::number(subscription.days));
        // The order is the reverse of the leave alert, where "Yes" comes first. Both alerts here
        // must keep the accepting button at index 1, because they share one answer handler.
        alert.buttons = {ui::LocalizedString("No"), yes()};
    } else {
        notEnoughCredits();
        enableJoinLeave();
        return;
    }
    // The second button accepts; the first, the default, spends nothing.
    alerts_.present(alert, [self = anchor_.handle()](int button) {
        GroupDetailController* const page = self.get();
        if (page == nullptr) {
            return;
        }
        if (button == 1) {
            page->subscribeGroup();
        } else {
            page->enableJoinLeave();
        }
    });
}

void GroupDetailController::subscribeGroup() {
    if (group_ == nullptr) {
        return;
    }
    api::GroupSubscriptionSubscribeArgs args;
    // The request carries the id rather than the group object.
    args.groupId = group_->id;
    args.completion = [self =
                           anchor_.handle()](const api::GroupSubscriptionSubscribeResult& result) {
        GroupDetailController* const page = self.get();
        if (page == nullptr) {
            return;
        }
        ui::Alert alert;
        alert.sheetWindow = page->view_.window();
        if (result.succeeded) {
            alert.message = ui::LocalizedString("Join Group");
            alert.informativeText = ui::LocalizedString("You are now a member of %s.")
                                        .replace(QStringLiteral("%s"), page->windowTitle());
        } else {
            alert.message = ui::LocalizedString("Error");
            alert.informativeText =
                ui::FormatLocalizedInt(ui::LocalizedString("Could not purchase subscription. (%i)")
                                           .replace(QStringLiteral("%i"), QStringLiteral("%d")),
                                       result.errorCode);
            alert.style = ui::Alert::Style::Warning;
        }
        page->alerts_.present(alert, [](int /*button*/) {});
        // Needed on failure too, since no change of the group would then redraw the button.
        page->enableJoinLeave();
        if (result.succeeded) {
            page->showGroupChat();
        }
    };
    // When the call returns 0, the completion is not counted on, so the button is switched on
    // again here.
    if (api::call<api::commands::GroupSubscriptionSubscribe>(args) == 0) {
        enableJoinLeave();
    }
}

void GroupDetailController::showGroupChat() {
    // The flag lets a join or subscription finish without opening the chat.
    if (preventShowingGroupAfterJoining_ || group_ == nullptr) {
        return;
    }
    (void)api::call<api::commands::OpenGroupChat>(group_);
}

void GroupDetailController::tabSelected(int identifier) {
    if (identifier == kStatisticsTab && group_ != nullptr) {
        view_.loadStats(group_->id);
    }
}

QString GroupDetailController::inviteLink() const {
    // Without a group the link ends in 0; for group 42 it ends in "/groups/invite/42".
    const long long id = group_ != nullptr ? group_->id : 0;
    return QStringLiteral("https://") + ui::ServiceHosts::webHost() +
           QStringLiteral("/groups/invite/") + QString::number(id);
}

QString GroupDetailController::messageBody() const {
    // The placeholder is filled with replace because QString's arg handles only numbered ones such
    // as %1.
    return ui::LocalizedString("Check out this group on Quorvane: %@")
        .replace(QStringLiteral("%@"), inviteLink());
}

const void* GroupDetailController::window() const {
    return view_.window();
}

// Asking for the sheet also makes this page its delegate, so that a password or a cancel comes
// back here. The flag tells the destructor to undo this.
GroupPasswordSheet& GroupDetailController::passwordWindowController() {
    GroupPasswordSheet& sheet = view_.passwordSheet();
    sheet.setDelegate(this);
    tellsPasswordSheet_ = true;
    return sheet;
}

// Hands out the page's wrapper rather than the view's own sheet, so that the end of the progress
// display also passes through the page.
ModalSheet& GroupDetailController::progressWindowController() {
    return joinProgress_;
}

void GroupDetailController::JoinProgress::beginSheetModalForWindow(const void* window) {
    page_.view_.progressSheet().beginSheetModalForWindow(window);
}

void GroupDetailController::JoinProgress::endSheet() {
    page_.view_.progressSheet().endSheet();
    // However the attempt ended, closing the progress sheet makes the button usable again.
    page_.enableJoinLeave();
}

} // namespace groups
