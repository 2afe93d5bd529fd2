// Every window action that calls a client command, run once through the window's controller
// against the real command table and the test chat server, signed in as alice: what the
// server received, and what the client shows afterwards.

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/client/VexilonClient.h"
#include "tests/e2e/ChatServerProcess.h"
#include "tests/support/e2e/SignedInClient.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/WebApiClient.h"
#include "ui/quorvane/contactdetails/ContactDetailController.h"
#include "ui/quorvane/groups/AddContact.h"
#include "ui/quorvane/groups/ContactDiscoveryController.h"
#include "ui/quorvane/groups/CreateGroupController.h"
#include "ui/quorvane/groups/GroupDetailController.h"
#include "ui/quorvane/groups/GroupJoinSheets.h"
#include "ui/quorvane/groups/JoinGroupWindowController.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using connectiontest::ChatServerProcess;

constexpr long long kBob = 2002;
constexpr long long kCarol = 2003;
// Alice is a member of hikers; climbers she may join.
constexpr long long kHikers = 300;
constexpr long long kClimbers = 301;

// A sheet that only records whether it is up.
class Sheet final : public groups::GroupPasswordSheet {
public:
    void beginSheetModalForWindow(const void* /*window*/) override { up = true; }
    void endSheet() override { up = false; }
    void setDelegate(groups::GroupPasswordSheetDelegate* value) override { delegate_ = value; }
    [[nodiscard]] groups::GroupPasswordSheetDelegate* delegate() const override {
        return delegate_;
    }
    [[nodiscard]] QString password() const override { return {}; }
    bool up = false;

private:
    groups::GroupPasswordSheetDelegate* delegate_ = nullptr;
};

// Every window's view at once, keeping only what the actions need.
class Windows final : public profile::ContactDetailView,
                      public groups::GroupDetailView,
                      public groups::JoinGroupWindowView,
                      public groups::AddContactWindow,
                      public groups::CreateGroupView,
                      public groups::ContactDiscoveryView {
public:
    explicit Windows(ui::AlertPresenter& alerts) : alerts_(alerts) {}

    // Shared.
    [[nodiscard]] const void* window() const override { return this; }
    [[nodiscard]] QString windowTitle() const override { return QStringLiteral("Test"); }
    groups::ModalSheet& progressSheet() override { return progress; }
    void close() override { closed = true; }

    // Contact details.
    void showTitle(const QString& /*title*/) override {}
    void showPages(const ui::DomNode& /*general*/, const ui::DomNode& /*profile*/,
                   const ui::DomNode& /*location*/) override {}
    void showButtons(const profile::ContactDetailButtons& /*buttons*/) override {}
    void showAvatar(Q::Contact* /*contact*/, const QString& /*file*/) override {}

    // Group page.
    void showGeneral(const ui::DomNode& /*form*/) override {}
    void showLocation(const ui::DomNode& /*form*/) override {}
    void showButtons(const groups::GroupDetailButtons& /*buttons*/) override {}
    void showAvatar(Q::Group* /*group*/, const QString& /*file*/) override {}
    void loadStats(std::int64_t /*groupId*/) override {}
    groups::GroupPasswordSheet& passwordSheet() override { return password; }

    // Join window.
    [[nodiscard]] QString groupNameText() const override { return field; }
    void setGroupNameText(const QString& text) override { field = text; }

    // Add window.
    [[nodiscard]] ui::AlertPresenter& alerts() override { return alerts_; }
    groups::ModalSheet& progressWindowController() override { return progress; }

    // Create-group window.
    [[nodiscard]] QString nameText() const override { return field; }
    void setNameText(const QString& text) override { field = text; }
    [[nodiscard]] QString descriptionText() const override { return description; }
    void setDescriptionText(const QString& text) override { description = text; }
    [[nodiscard]] int selectedCategoryIndex() const override { return -1; }
    [[nodiscard]] int selectedLanguageIndex() const override { return -1; }
    [[nodiscard]] bool exDirectoryChecked() const override { return false; }
    [[nodiscard]] bool matureChecked() const override { return false; }
    [[nodiscard]] bool adultChecked() const override { return false; }
    [[nodiscard]] bool consentChecked() const override { return true; }
    void setDataSources(groups::CategoryDataSource& /*categories*/,
                        ui::LanguageDataSource& /*languages*/) override {}
    groups::ModalSheet& completeSheet() override { return complete; }
    void openURL(const QString& /*url*/) override {}

    // Contact discovery.
    [[nodiscard]] QString nicknameText() const override { return field; }
    [[nodiscard]] QString firstNameText() const override { return {}; }
    [[nodiscard]] QString surnameText() const override { return {}; }
    [[nodiscard]] QString tagsText() const override { return {}; }
    [[nodiscard]] int ageTag() const override { return 0; }
    [[nodiscard]] int genderTag() const override { return 0; }
    void selectTab(int /*tab*/) override {}
    void selectSearchPage(int /*page*/) override {}
    void setMoreEnabled(bool /*enabled*/) override {}
    void setSearching(bool /*searching*/) override {}
    void setNoResultsVisible(bool /*visible*/) override {}
    void reloadResults() override {}
    [[nodiscard]] QString addContactUsername() const override { return username; }
    void setAddContactUsername(const QString& text) override { username = text; }
    [[nodiscard]] QString addContactMessage() const override { return description; }

    QString field;
    QString username;
    QString description;
    bool closed = false;
    Sheet password;
    Sheet progress;
    Sheet complete;

private:
    ui::AlertPresenter& alerts_;
};

// The web API of the create-group window's lists: never answers; the window creates without
// a category or language.
class SilentWebApi final : public ui::WebApiClient {
public:
    Ticket post(const QString& /*action*/, const Fields& /*fields*/, Completion /*done*/) override {
        return ++tickets_;
    }
    void cancel(Ticket /*ticket*/) override {}

private:
    Ticket tickets_ = 0;
};

Q::Contact* contact(long long id) {
    return VexilonClient::Instance()->GetContact(id, true);
}
bool onList(long long id) {
    Q::Contact* const known = VexilonClient::Instance()->GetContact(id, false);
    Q::Group* const list = api::VX_GetGroup(0, false);
    const bool listed = known != nullptr && list != nullptr && api::VX_IsGroupMember(list, known);
    api::VX_ReleaseGroup(list);
    return listed;
}
// The group as the data store holds it, without a reference of the caller's.
Q::Group* group(long long id) {
    Q::Group* const found = api::VX_GetGroup(id, false);
    api::VX_ReleaseGroup(found);
    return found;
}
std::uint32_t blockFlags(Q::Contact* target) {
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(target, &record);
    return static_cast<std::uint32_t>(record.blockFlags);
}
ServiceHandle* myService() {
    return VexilonClient::Instance()->MyService();
}

class WindowActionsE2E;

// One row of the table: a window's action and what must follow.
struct WindowAction {
    const char* name;
    std::function<void(WindowActionsE2E&)> run;
};

void PrintTo(const WindowAction& action, std::ostream* out) {
    *out << action.name;
}

class WindowActionsE2E : public connectiontest::SignedInClient,
                         public ::testing::WithParamInterface<WindowAction> {
public:
    WindowActionsE2E()
        : SignedInClient({session::CorePart::ProtocolClient, session::CorePart::CommandTable}) {}

    // For the table's actions.
    using SignedInClient::ok;
    using SignedInClient::pumpUntil;
    using SignedInClient::server;

    void SetUp() override {
        SignedInClient::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
        ok(server.command("ACCOUNT bob hunter2 id=2002 nick=Bob"));
        ok(server.command("ACCOUNT carol pw id=2003 nick=Carol"));
        ok(server.command("CONTACT alice bob"));
        ok(server.command("GROUP 300 bob hikers"));
        ok(server.command("MEMBER 300 alice 0"));
        ok(server.command("GROUP 301 bob climbers"));
        ASSERT_TRUE(signIn());
        ASSERT_TRUE(pumpUntil([] { return onList(kBob) && group(kHikers) != nullptr; }));
    }
    void startClient() override {
        storeCredentials("alice", "secret");
        SignedInClient::startClient();
    }

    // The next packet of that command that the server received from the client.
    fwk::VexilonPacket received(const std::string& command) {
        const std::string reply = ok(server.command("EXPECT 20000 " + command));
        const std::string text = ChatServerProcess::unescape(reply.substr(reply.find(' ') + 1));
        fwk::VexilonPacket packet;
        EXPECT_EQ(packet.Parse(text, false), 0) << text;
        return packet;
    }
    // Waits until the server answers the control command with "OK" and the text.
    ::testing::AssertionResult serverSays(const std::string& command, const std::string& text) {
        const std::string wanted = text.empty() ? "OK" : "OK " + text;
        std::string last;
        if (pumpUntil([&] { return (last = server.command(command)) == wanted; })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << command << " answered \"" << last << "\"";
    }

    ui::RecordingAlertPresenter alerts;
    Windows windows{alerts};
};

TEST_P(WindowActionsE2E, ReachesTheServer) {
    GetParam().run(*this);
}

const WindowAction kActions[] = {
    {"ContactWindowDelete",
     [](WindowActionsE2E& t) {
         profile::ContactDetailController window(t.windows, t.alerts, t.windows.progress,
                                                 t.windows.window());
         window.setContactWithHandle(contact(kBob));
         ASSERT_TRUE(window.buttons().addVisible);
         ASSERT_EQ(window.buttons().addTag, 0) << "Delete Contact";
         window.addButton(0);
         ASSERT_TRUE(t.alerts.answer(0)) << "Yes";
         const fwk::VexilonPacket removal = t.received("CONTACT UPDATE");
         EXPECT_EQ(removal.GetHeader("contact-id"), "2002");
         EXPECT_EQ(removal.GetHeader("remove"), "1");
         EXPECT_TRUE(t.serverSays("CONTACTS alice", ""));
         EXPECT_TRUE(t.pumpUntil([] { return !onList(kBob); }));
     }},
    {"ContactWindowBlock",
     [](WindowActionsE2E& t) {
         profile::ContactDetailController window(t.windows, t.alerts, t.windows.progress,
                                                 t.windows.window());
         window.setContactWithHandle(contact(kBob));
         ASSERT_TRUE(window.buttons().blockVisible);
         window.blockButton(window.buttons().blockTag);
         const fwk::VexilonPacket block = t.received("IGNORE");
         EXPECT_EQ(block.GetHeader("target-id"), "2002");
         EXPECT_EQ(block.GetHeader("private"), "T");
         EXPECT_EQ(block.GetHeader("remove"), "");
         EXPECT_TRUE(t.pumpUntil([&] { return (blockFlags(contact(kBob)) & 1U) != 0; }));
     }},
    {"ContactWindowAdd",
     [](WindowActionsE2E& t) {
         profile::ContactDetailController window(t.windows, t.alerts, t.windows.progress,
                                                 t.windows.window());
         window.setContactWithHandle(contact(kCarol));
         ASSERT_TRUE(window.buttons().addVisible);
         ASSERT_EQ(window.buttons().addTag, 1) << "Add Contact";
         window.addButton(1);
         EXPECT_EQ(t.received("CONTACT ADD").GetHeader("target-id"), "2003");
         EXPECT_TRUE(t.serverSays("ASKED carol",
                                  "alice:I'd\\x20like\\x20to\\x20add\\x20you\\x20to\\x20my\\x20"
                                  "contact\\x20list."));
     }},
    {"GroupPageJoin",
     [](WindowActionsE2E& t) {
         Q::Group* const climbers = api::VX_GetGroup(kClimbers, true);
         VX_GROUPDATA named{};
         named.uFlags = VX_GROUPDATA::kName | VX_GROUPDATA::kService | VX_GROUPDATA::kState;
         named.szName = "climbers";
         named.hService = myService();
         named.nState = 1;
         api::VX_UpdateGroup(climbers, &named);
         groups::GroupDetailController page(t.windows, t.alerts);
         page.setPreventShowingGroupAfterJoining(true);
         page.setGroupWithHandle(climbers);
         ASSERT_FALSE(page.isMemberOfGroup());
         page.joinLeaveAction(1);
         EXPECT_EQ(t.received("GROUP SUBSCRIBE").GetHeader("name"), "climbers");
         EXPECT_TRUE(t.pumpUntil([&] { return page.isMemberOfGroup(); }));
         api::VX_ReleaseGroup(climbers);
     }},
    {"GroupPageLeave",
     [](WindowActionsE2E& t) {
         groups::GroupDetailController page(t.windows, t.alerts);
         page.setGroupWithHandle(group(kHikers));
         ASSERT_TRUE(page.isMemberOfGroup());
         page.joinLeaveAction(0);
         ASSERT_TRUE(t.alerts.answer(0)) << "Yes";
         EXPECT_EQ(t.received("GROUP UNSUB").GetHeader("group-id"), "300");
         EXPECT_FALSE(page.isMemberOfGroup());
     }},
    {"GroupPageMute",
     [](WindowActionsE2E& t) {
         groups::GroupDetailController page(t.windows, t.alerts);
         page.setGroupWithHandle(group(kHikers));
         page.toggleMuteAction();
         // The muted flag is kept in the user's profile data on the server.
         EXPECT_TRUE(t.serverSays("USERDATA alice extgroup.300", "1"));
     }},
    {"JoinWindow",
     [](WindowActionsE2E& t) {
         groups::JoinGroupWindowController controller(t.alerts);
         controller.setView(&t.windows);
         controller.windowDidLoad();
         t.windows.field = QStringLiteral(" Climbers ");
         controller.joinGroupButtonPressed();
         EXPECT_EQ(t.received("GROUP SUBSCRIBE").GetHeader("name"), "climbers");
         EXPECT_TRUE(t.pumpUntil([] { return group(kClimbers) != nullptr; }));
         controller.setView(nullptr);
     }},
    {"AddWindow",
     [](WindowActionsE2E& t) {
         groups::AddContact::addContact(QStringLiteral("carol"), QStringLiteral("Hi Carol"),
                                        myService(), t.windows);
         EXPECT_EQ(t.received("CONTACT ADD").GetHeader("name"), "carol");
         EXPECT_TRUE(t.serverSays("ASKED carol", "alice:Hi\\x20Carol"));
     }},
    {"ContactDiscovery",
     [](WindowActionsE2E& t) {
         groups::ContactDiscoveryController controller(t.alerts);
         controller.setView(&t.windows);
         t.windows.field = QStringLiteral("carol");
         controller.onSearchButton();
         ASSERT_TRUE(t.pumpUntil([&] { return !controller.searching(); }));
         EXPECT_TRUE(t.serverSays("WEBPARAMS 0", "nickname=carol"));
         ASSERT_EQ(controller.results().size(), 1U);
         EXPECT_EQ(controller.results()[0]->nickname, "Carol");
         // The one found is added from the same window.
         controller.onSearchResultsDoubleClick(0);
         t.windows.description = QStringLiteral("Found you");
         controller.addContact();
         EXPECT_EQ(t.received("CONTACT ADD").GetHeader("target-id"), "2003");
         EXPECT_TRUE(t.serverSays("ASKED carol", "alice:Found\\x20you"));
         controller.setView(nullptr);
     }},
    {"CreateGroup",
     [](WindowActionsE2E& t) {
         SilentWebApi lists;
         groups::CreateGroupController controller(t.alerts, lists);
         controller.setView(&t.windows);
         controller.windowDidLoad();
         t.windows.field = QStringLiteral("Night Owls");
         controller.createButtonPressed();
         ASSERT_TRUE(t.pumpUntil([&] { return t.windows.complete.up; }))
             << (t.alerts.alerts().empty() ? "" : t.alerts.alerts().back().informativeText)
                    .toStdString();
         const std::string state = t.ok(t.server.command("WEBSTATE"));
         EXPECT_EQ(state.rfind("created=", 0), 0U) << state;
         EXPECT_NE(state.rfind("created= ", 0), 0U) << "no group was created: " << state;
         controller.setView(nullptr);
     }},
};

INSTANTIATE_TEST_SUITE_P(Actions, WindowActionsE2E, ::testing::ValuesIn(kActions),
                         [](const ::testing::TestParamInfo<WindowAction>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
