#include "core/api/ApiFunctions.h"
#include "core/api/Group.h"
#include "core/client/VexilonClient.h"
#include "tests/e2e/ChatServerProcess.h"
#include "tests/support/e2e/SignedInClient.h"
#include "ui/common/AlertPresenter.h"
#include "ui/quorvane/groups/AddContact.h"
#include "ui/quorvane/groups/GroupJoinSheets.h"
#include "ui/quorvane/groups/JoinGroupWindowController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A sheet that only records whether it is up.
class RecordedSheet final : public groups::GroupPasswordSheet {
public:
    void beginSheetModalForWindow(const void* /*window*/) override {
        // Counts every showing and is never reset, so a sheet shown again (2) can be told from one
        // still up from the first time (1).
        ++begun;
        up = true;
    }
    void endSheet() override { up = false; }
    void setDelegate(groups::GroupPasswordSheetDelegate* value) override { delegate_ = value; }
    [[nodiscard]] groups::GroupPasswordSheetDelegate* delegate() const override {
        return delegate_;
    }
    // Always empty: the tests hand the typed password straight to joinWithPassword instead.
    [[nodiscard]] QString password() const override { return {}; }

    int begun = 0;
    bool up = false;

private:
    groups::GroupPasswordSheetDelegate* delegate_ = nullptr;
};

// The join window and an add-contact window, their sheets recorded.
class TestWindow final : public groups::JoinGroupWindowView, public groups::AddContactWindow {
public:
    explicit TestWindow(ui::AlertPresenter& alerts) : alerts_(alerts) {}
    // Serves only as an identity; the recorded sheets ignore the window they are given.
    [[nodiscard]] const void* window() const override { return this; }
    [[nodiscard]] QString windowTitle() const override { return QStringLiteral("Test"); }
    [[nodiscard]] QString groupNameText() const override { return field; }
    void setGroupNameText(const QString& text) override { field = text; }
    groups::GroupPasswordSheet& passwordSheet() override { return password; }
    groups::ModalSheet& progressSheet() override { return progress; }
    void close() override { closed = true; }
    [[nodiscard]] ui::AlertPresenter& alerts() override { return alerts_; }
    // The same sheet as progressSheet(), so progress.up answers for both interfaces.
    groups::ModalSheet& progressWindowController() override { return progress; }

    QString field;
    bool closed = false;
    RecordedSheet password;
    RecordedSheet progress;

private:
    ui::AlertPresenter& alerts_;
};

// Joining a group by name and adding a contact against the test chat server, as alice.
class JoinAndAddE2E : public connectiontest::SignedInClient {
protected:
    JoinAndAddE2E()
        : SignedInClient({session::CorePart::ProtocolClient, session::CorePart::CommandTable}) {}

    void SetUp() override {
        SignedInClient::SetUp();
        // A fatal assertion in the base set-up leaves only that function, so without this check
        // the commands below would still be sent.
        if (HasFatalFailure()) {
            return;
        }
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
        ok(server.command("ACCOUNT bob hunter2 id=2002 nick=Bob"));
        ok(server.command("GROUP 300 bob secret\\x20garden"));
        ok(server.command("GROUPPASSWORD 300 rose"));
        // The registration carries a pointer to this fixture, so TearDown has to remove it before
        // the fixture is destroyed.
        api::VX_RegisterFunction("Messaging/Chat/Group", &openChat, this);
    }
    void TearDown() override {
        api::VX_UnregisterFunction("Messaging/Chat/Group");
        SignedInClient::TearDown();
    }
    void startClient() override {
        // Stored before the base class starts the client, so that the credentials are there from
        // its start.
        storeCredentials("alice", "secret");
        SignedInClient::startClient();
    }

    static std::size_t openChat(void* context, void* argument) {
        static_cast<JoinAndAddE2E*>(context)->chats_.push_back(
            static_cast<Q::Group*>(argument)->id);
        return 1;
    }
    bool waitFor(const std::function<bool()>& done) {
        return main_.pumpUntil(done, std::chrono::seconds(20));
    }

    // Records how many group chats had opened when each alert came.
    class CountingAlerts final : public ui::AlertPresenter {
    public:
        explicit CountingAlerts(JoinAndAddE2E& test) : test_(test) {}
        void present(const ui::Alert& alert, Completion done) override {
            // Counted before the alert is passed on, so the number is that of chats opened
            // strictly earlier.
            test_.chatsAtAlert_.push_back(test_.chats_.size());
            test_.recorded_.present(alert, std::move(done));
        }

    private:
        JoinAndAddE2E& test_;
    };

    ui::RecordingAlertPresenter recorded_;
    // Declared before the vectors it writes to, which is fine because its constructor only keeps
    // the reference.
    CountingAlerts counting_{*this};
    std::vector<long long> chats_;
    std::vector<std::size_t> chatsAtAlert_;
    // What the tests read and answer.
    ui::RecordingAlertPresenter& alerts_ = recorded_;
};

TEST_F(JoinAndAddE2E, AGroupJoinedByNameAsksForItsPasswordAndItsChatOpens) {
    ASSERT_TRUE(signIn());
    TestWindow window(counting_);
    groups::JoinGroupWindowController controller(counting_);
    controller.setView(&window);
    controller.windowDidLoad();

    // Spaces around the name and capitals in it: the group is still found, though the server has
    // it as "secret garden".
    window.field = QStringLiteral("  Secret Garden ");
    controller.joinGroupButtonPressed();
    ASSERT_TRUE(waitFor([&] { return window.password.begun == 1; }));
    EXPECT_TRUE(alerts_.alerts().empty());
    ASSERT_EQ(window.password.delegate(), &controller);

    // A wrong password: said so in words, then asked for again.
    window.password.endSheet();
    controller.joinWithPassword(QStringLiteral("thorn"), window.password);
    ASSERT_TRUE(waitFor([&] { return !alerts_.alerts().empty(); }));
    EXPECT_EQ(alerts_.alerts()[0].informativeText,
              "The password you entered is not the group's password. Please type it again.");
    // Still 1 while the alert waits: the password sheet comes back only once the alert is
    // answered, which makes it 2.
    EXPECT_EQ(window.password.begun, 1);
    ASSERT_TRUE(alerts_.answer(0));
    EXPECT_EQ(window.password.begun, 2);

    window.password.endSheet();
    controller.joinWithPassword(QStringLiteral("rose"), window.password);
    ASSERT_TRUE(waitFor([&] { return alerts_.alerts().size() == 2; }));
    EXPECT_EQ(chats_, std::vector<long long>{300});
    EXPECT_EQ(alerts_.alerts()[1].informativeText, "You are now a member of secret garden.");
    // The group's chat window was open before the message came, so the message is not
    // hidden behind it.
    EXPECT_EQ(chatsAtAlert_, std::vector<std::size_t>({0, 1}));
    EXPECT_FALSE(window.progress.up);

    alerts_.answer(0);
    EXPECT_TRUE(window.closed);
    // Detached while both objects still live; close() only set a flag, so the window is still
    // valid here.
    controller.setView(nullptr);
}

TEST_F(JoinAndAddE2E, AContactAddedByNameReachesTheServer) {
    ASSERT_TRUE(signIn());
    TestWindow window(alerts_);
    ServiceHandle* const service = VexilonClient::Instance()->MyService();
    groups::AddContact::addContact(QStringLiteral("bob"), QStringLiteral("Hello Bob"), service,
                                   window);
    // Checked before the main loop is pumped: the sheet goes up within the call itself, not with
    // the server's answer.
    EXPECT_TRUE(window.progress.up);
    ASSERT_TRUE(waitFor([&] { return !alerts_.alerts().empty(); }));
    EXPECT_FALSE(window.progress.up);
    EXPECT_EQ(alerts_.alerts()[0].informativeText,
              "This contact has now been added to your contact list.");
    EXPECT_EQ(ok(server.command("ASKED bob")), "alice:Hello\\x20Bob");

    // An unknown user is refused by the server.
    groups::AddContact::addContact(QStringLiteral("nobody"), QStringLiteral("Hi"), service, window);
    // The first alert stays in the record, so the refusal is the second entry.
    ASSERT_TRUE(waitFor([&] { return alerts_.alerts().size() == 2; }));
    EXPECT_EQ(alerts_.alerts()[1].informativeText, "There is no such user.");
}

} // namespace
