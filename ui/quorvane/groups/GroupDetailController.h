#pragma once

#include "core/api/ScopedSubscription.h"
#include "core/libcommon/WeakHandle.h"
#include "platform/foundation/TimerService.h"
#include "ui/common/DomNode.h"
#include "ui/quorvane/groups/GroupDetailView.h"
#include "ui/quorvane/groups/GroupJoinHelper.h"
#include "ui/quorvane/groups/GroupJoinSheets.h"

#include <QDateTime>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace ui {
class AlertPresenter;
} // namespace ui

namespace Q {
class Group;
} // namespace Q

namespace groups {

// The group page: decides what the window shows of one group (title, general details,
// location, buttons), asks the web service for the group's extended details and, for a
// subscription group, for the user's subscription; mutes, joins (through GroupJoinHelper, or
// by subscribing for a subscription group) and leaves. It holds the group, follows its changes
// and those of the group list, and drops answers and alert ends that arrive after it has gone.
// Main thread only.
class GroupDetailController final : public GroupJoinHelperDelegate,
                                    public GroupPasswordSheetDelegate {
public:
    using Clock = std::function<QDateTime()>;

    // Identifier of the statistics tab; the general page is 0 and the location page 1.
    static constexpr int kStatisticsTab = 2;
    // How long after showing a small or missing avatar the large one is asked for.
    static constexpr std::uint32_t kLargeAvatarDelayMs = 500;
    // An avatar of at most this many points in width or height is too small for the page.
    static constexpr int kSmallAvatarSize = 52;

    GroupDetailController(GroupDetailView& view, ui::AlertPresenter& alerts,
                          platform::TimerService& timers = platform::timers(),
                          Clock clock = &QDateTime::currentDateTime);
    ~GroupDetailController() override;
    GroupDetailController(const GroupDetailController&) = delete;
    GroupDetailController& operator=(const GroupDetailController&) = delete;

    // Shows the group: a different one is held, followed and its extended details asked for;
    // a subscription group's subscription is asked for once per page. With update: refreshes.
    void setGroupWithHandle(Q::Group* group, bool update = true);
    [[nodiscard]] Q::Group* pGroup() const { return group_; }
    // The group's cached avatar file; empty when there is none.
    [[nodiscard]] QString avatarFile() const;

    // Window title, general page, location page.
    void update();
    void rebuildGeneral();
    void rebuildLocation();

    // The general page's fieldset: one row per fact that the group has.
    [[nodiscard]] ui::DomNode buildGeneralDetails() const;
    // The location page's form: the map, its heading and the coordinates, or "Location Not
    // Available".
    [[nodiscard]] ui::DomNode buildLocation() const;
    [[nodiscard]] GroupDetailButtons decideButtons() const;
    // "<no name>" for a group without a name.
    [[nodiscard]] QString windowTitle() const override;

    // A member whose group is not being left (state 1) or left (state 2).
    [[nodiscard]] bool isMemberOfGroup() const;

    // The view loaded the avatar file: its size, invalid when it gave no picture.
    void avatarLoaded(const QSize& size);
    // Once per page.
    void requestLargeAvatar();

    void toggleMuteAction();
    // The Join/Leave button with its tag.
    void joinLeaveAction(int tag);
    void joinGroup();
    // The subscription prompt of a subscription group, by its expiry and the credits.
    void confirmSubscribeGroup();
    void notEnoughCredits() {}
    void subscribeGroup();
    void showGroupChat();
    void tabSelected(int identifier);

    // The service web site's invitation address of the group.
    [[nodiscard]] QString inviteLink() const;
    [[nodiscard]] QString messageBody() const;

    void setPreventShowingGroupAfterJoining(bool prevent) {
        preventShowingGroupAfterJoining_ = prevent;
    }
    [[nodiscard]] bool preventShowingGroupAfterJoining() const {
        return preventShowingGroupAfterJoining_;
    }

    [[nodiscard]] bool hasPendingGroupInfoRequest() const { return groupInfoPending_; }
    [[nodiscard]] bool extendedInfoReceived() const { return extendedInfoReceived_; }
    [[nodiscard]] bool subscriptionInfoRequested() const { return subscriptionInfoRequested_; }
    [[nodiscard]] bool subscriptionInfoReceived() const { return subscriptionInfoReceived_; }
    [[nodiscard]] GroupJoinHelper* joinHelper() const { return joinHelper_.get(); }

    // GroupJoinHelperDelegate.
    [[nodiscard]] const void* window() const override;
    GroupPasswordSheet& passwordWindowController() override;
    ModalSheet& progressWindowController() override;
    void groupJoinHelperDidJoinGroupWithId(GroupJoinHelper& helper, std::int64_t groupId) override;

    // GroupPasswordSheetDelegate.
    void joinWithPassword(const QString& password, GroupPasswordSheet& sheet) override;
    void groupPasswordWindowControllerCancelled(GroupPasswordSheet& sheet) override;

private:
    // The view's progress sheet, as the join helper sees it: when it ends the join has been
    // answered, and a refused join leaves the Join button usable again.
    class JoinProgress final : public ModalSheet {
    public:
        explicit JoinProgress(GroupDetailController& page) : page_(page) {}
        void beginSheetModalForWindow(const void* window) override;
        void endSheet() override;

    private:
        GroupDetailController& page_;
    };

    void OnGroupDetailsUpdated(Q::Group* changed);
    void updateActions();
    void showGeneralImage();
    void requestGroupInfo();
    void requestSubscriptionInfo();
    void clearPGroupInfoRequest();
    void enableJoinLeave();

    GroupDetailView& view_;
    ui::AlertPresenter& alerts_;
    platform::TimerService& timers_;
    Clock clock_;
    Q::Group* group_ = nullptr;
    GroupDetailButtons buttons_;
    // The running extended-details request: its answer finds the page through this number.
    std::uint64_t groupInfoRequest_ = 0;
    bool groupInfoPending_ = false;
    bool bLargeAvatarRequested_ = false;
    platform::TimerId largeAvatarTimer_ = 0;
    bool subscriptionInfoRequested_ = false;
    bool subscriptionInfoReceived_ = false;
    bool extendedInfoReceived_ = false;
    bool preventShowingGroupAfterJoining_ = false;
    bool tellsPasswordSheet_ = false;
    JoinProgress joinProgress_{*this};
    std::unique_ptr<GroupJoinHelper> joinHelper_;
    fwk::WeakAnchor<GroupDetailController> anchor_{*this};
    api::ScopedSubscription groupSubscription_;
    api::ScopedSubscription groupsChangedSubscription_;
};

} // namespace groups
