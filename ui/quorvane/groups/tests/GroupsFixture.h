#pragma once

#include "core/api/CommandRecords.h"
#include "tests/support/core/StoreFixture.h"
#include "ui/common/AlertPresenter.h"
#include "ui/quorvane/groups/GroupJoinHelper.h"
#include "ui/quorvane/groups/GroupJoinSheets.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ServiceHandle;

namespace Q {
class Group;
} // namespace Q

namespace groupstest {

// A sheet that counts how often it was begun and ended, and on which window.
class FakeSheet : public groups::GroupPasswordSheet {
public:
    void beginSheetModalForWindow(const void* window) override {
        ++begun;
        shownOn = window;
        visible = true;
    }
    void endSheet() override {
        ++ended;
        visible = false;
    }
    void setDelegate(groups::GroupPasswordSheetDelegate* value) override { sheetDelegate = value; }
    [[nodiscard]] groups::GroupPasswordSheetDelegate* delegate() const override {
        return sheetDelegate;
    }
    [[nodiscard]] QString password() const override { return typed; }

    int begun = 0;
    int ended = 0;
    bool visible = false;
    const void* shownOn = nullptr;
    QString typed;
    groups::GroupPasswordSheetDelegate* sheetDelegate = nullptr;
};

// A window that joins groups: its sheets are fakes, and it records what the helper tells it.
// A password typed into its sheet joins again with it, as every window does.
class FakeJoinWindow final : public groups::GroupJoinHelperDelegate,
                             public groups::GroupPasswordSheetDelegate {
public:
    explicit FakeJoinWindow(groups::GroupJoinHelper& helper) : helper_(helper) {
        password.setDelegate(this);
    }

    [[nodiscard]] const void* window() const override { return this; }
    [[nodiscard]] QString windowTitle() const override { return QStringLiteral("Join a Group"); }
    groups::GroupPasswordSheet& passwordWindowController() override { return password; }
    groups::ModalSheet& progressWindowController() override { return progress; }
    void groupJoinHelperDidJoinGroupWithId(groups::GroupJoinHelper& /*helper*/,
                                           std::int64_t groupId) override {
        joined.push_back(groupId);
    }
    void successMessageDismissedForGroupJoinHelper(groups::GroupJoinHelper& /*helper*/) override {
        ++dismissed;
    }
    void joinWithPassword(const QString& typed, groups::GroupPasswordSheet& /*sheet*/) override {
        helper_.setPassword(typed.toStdString());
        helper_.joinGroup();
    }

    FakeSheet progress;
    FakeSheet password;
    std::vector<std::int64_t> joined;
    int dismissed = 0;

private:
    groups::GroupJoinHelper& helper_;
};

// One "Service/%p/GroupSubscribe" call as the client got it.
struct SubscribeCall {
    std::uint32_t size = 0;
    std::string name;
    std::optional<std::string> password;
    api::CommandCallback callback = nullptr;
    void* context = nullptr;
};

// A fresh data store with the user's own account (online unless the test says otherwise) and
// the client's subscribe command, which only records its calls; the test answers them.
class GroupsFixture : public qvtest::StoreFixture {
protected:
    GroupsFixture();
    ~GroupsFixture() override;

    void setOnline(bool online);
    // Answers the call as the client does.
    static void answer(const SubscribeCall& call, long long code);
    // A group of the client's list, with that id and name.
    void addListedGroup(long long id, const char* name);
    // A group outside the store, as a search gives it; one reference for the test.
    Q::Group* makeFoundGroup(long long id, const char* name, unsigned members);
    // A group of the user's own account in the store; one reference for the test.
    Q::Group* makeOwnGroup(long long id, const char* name);
    // The account's hash, under which its avatars are kept (a user name is given for it).
    std::string accountHash();

    ServiceHandle* service_ = nullptr;
    ui::RecordingAlertPresenter alerts_;
    std::vector<SubscribeCall> subscribeCalls_;

private:
    static std::size_t subscribe(void* context, void* argument);

    std::vector<Q::Group*> found_;
};

} // namespace groupstest
