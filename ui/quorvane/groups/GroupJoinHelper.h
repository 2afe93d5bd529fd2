#pragma once

#include "core/api/ScopedSubscription.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace ui {
class AlertPresenter;
} // namespace ui

namespace groups {

class GroupJoinHelper;
class GroupPasswordSheet;
class ModalSheet;

// What a window that joins groups gives its join helper: the window that the sheets belong to
// and the sheets themselves, and what it wants to hear.
class GroupJoinHelperDelegate {
public:
    virtual ~GroupJoinHelperDelegate() = default;

    [[nodiscard]] virtual const void* window() const = 0;
    // The title of that window, which the helper's messages carry.
    [[nodiscard]] virtual QString windowTitle() const = 0;
    virtual GroupPasswordSheet& passwordWindowController() = 0;
    virtual ModalSheet& progressWindowController() = 0;

    // The group joined has arrived in the client's group list.
    virtual void groupJoinHelperDidJoinGroupWithId(GroupJoinHelper& /*helper*/,
                                                   std::int64_t /*groupId*/) {}
    // The user dismissed the message that the join succeeded.
    virtual void successMessageDismissedForGroupJoinHelper(GroupJoinHelper& /*helper*/) {}

protected:
    GroupJoinHelperDelegate() = default;
    GroupJoinHelperDelegate(const GroupJoinHelperDelegate&) = default;
    GroupJoinHelperDelegate& operator=(const GroupJoinHelperDelegate&) = default;
};

// Joins a group by its exact name: asks the client to subscribe ("Service/%p/GroupSubscribe"),
// shows the delegate's progress sheet until the server answers, asks for a password when the
// group needs one, turns the answer into a message sheet, and tells the delegate when the
// group has arrived in the client's group list. Main thread only.
class GroupJoinHelper final {
public:
    explicit GroupJoinHelper(ui::AlertPresenter& alerts);
    ~GroupJoinHelper();
    GroupJoinHelper(const GroupJoinHelper&) = delete;
    GroupJoinHelper& operator=(const GroupJoinHelper&) = delete;

    // The exact name to join (UTF-8); unset: none.
    void setGroupName(std::optional<std::string> name) { groupName_ = std::move(name); }
    [[nodiscard]] const std::optional<std::string>& groupName() const { return groupName_; }
    // The password sent with the next joins; unset: none.
    void setPassword(std::optional<std::string> password) { password_ = std::move(password); }
    [[nodiscard]] const std::optional<std::string>& password() const { return password_; }
    // Not owned; it must outlive the helper or be unset first.
    void setDelegate(GroupJoinHelperDelegate* delegate) { delegate_ = delegate; }
    [[nodiscard]] GroupJoinHelperDelegate* delegate() const { return delegate_; }

    // Starts a join by the name and password.
    void joinGroup();
    // True when there is a name of at least one character.
    [[nodiscard]] bool verify() const;

    void showLoading();
    void hideLoading();
    void showPasswordPrompt();
    // A message sheet on the delegate's window titled with that window's title.
    void showMessage(const QString& message);
    void showSuccessMessage();
    // The server asked again for the password that was sent: says so, then asks again.
    void showWrongPassword();

    // The answer to a join, by the server's response code; the account level decides the
    // text for too many groups.
    [[nodiscard]] static QString messageForCode(long long code, int accountLevel);

    // The response codes with a reaction of their own.
    static constexpr long long kJoined = 0;
    static constexpr long long kPasswordNeeded = 13;

private:
    static void subscribeDone(void* context, long long* code);
    void joinAnswered(long long code);
    // "groups.changed": looks for the group joined in the client's group list.
    void groupsChanged();
    // Reports the group once it is in the list, then the success message that waited for it;
    // a change of the list without it lets the message wait no longer.
    void lookForArrival(bool listChanged);

    ui::AlertPresenter& alerts_;
    GroupJoinHelperDelegate* delegate_ = nullptr;
    std::optional<std::string> groupName_;
    std::optional<std::string> password_;
    // The number by which the client's answer finds this helper, if it still exists.
    std::uint64_t id_ = 0;
    bool loading_ = false;
    // The server took the last join and its group has not been seen in the list since: only
    // then is the group's arrival reported, once.
    bool awaitingArrival_ = false;
    // The server took the last join; its message waits for the group's arrival.
    bool successPending_ = false;
    // The last join carried a password: a second request for one means it was wrong.
    bool passwordSent_ = false;
    api::ScopedSubscription groupsChanged_;
};

} // namespace groups
