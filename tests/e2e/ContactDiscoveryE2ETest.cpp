/*
 * Drives the contact discovery controller through a view made of plain values, with a real client
 * and server behind it. A test sets the view's fields, calls a controller action, pumps the main
 * queue until the answer is in, then compares the view, the recorded alerts and the server's
 * account of the request. Web searches are checked by their query text, the contact request by
 * what the server holds for bob.
 */
#include "core/api/Contact.h"
#include "core/client/VexilonClient.h"
#include "tests/e2e/ChatServerProcess.h"
#include "tests/support/e2e/SignedInClient.h"
#include "ui/common/AlertPresenter.h"
#include "ui/quorvane/groups/ContactDiscoveryController.h"
#include "ui/quorvane/groups/GroupJoinSheets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Shows nothing: beginning and ending the sheet just flip a flag, so a test can tell whether
// progress is on display while a request runs.
class RecordedSheet final : public groups::ModalSheet {
public:
    void beginSheetModalForWindow(const void* /*window*/) override { up = true; }
    void endSheet() override { up = false; }
    bool up = false;
};

// The discovery window's fields and pages, as plain values.
class TestView final : public groups::ContactDiscoveryView {
public:
    // No real window exists, so the view's own address serves as a non-null handle.
    [[nodiscard]] const void* window() const override { return this; }
    [[nodiscard]] QString windowTitle() const override { return QStringLiteral("Find Contacts"); }
    [[nodiscard]] QString nicknameText() const override { return nickname; }
    [[nodiscard]] QString firstNameText() const override { return {}; }
    [[nodiscard]] QString surnameText() const override { return {}; }
    [[nodiscard]] QString tagsText() const override { return {}; }
    [[nodiscard]] int ageTag() const override { return 0; }
    // Together with the nickname, this is the search field a test can vary; the others stay empty
    // or 0 and are absent from the expected queries.
    [[nodiscard]] int genderTag() const override { return gender; }
    void selectTab(int value) override { tab = value; }
    void selectSearchPage(int /*page*/) override {}
    void setMoreEnabled(bool enabled) override { moreEnabled = enabled; }
    void setSearching(bool value) override { searching = value; }
    void setNoResultsVisible(bool visible) override { noResults = visible; }
    void reloadResults() override {}
    [[nodiscard]] QString addContactUsername() const override { return username; }
    void setAddContactUsername(const QString& text) override { username = text; }
    [[nodiscard]] QString addContactMessage() const override { return message; }
    groups::ModalSheet& progressSheet() override { return progress; }
    void close() override { closed = true; }

    QString nickname;
    QString username;
    QString message;
    int gender = 0;
    int tab = -1;
    bool searching = false;
    bool noResults = false;
    bool moreEnabled = false;
    bool closed = false;
    RecordedSheet progress;
};

// Finding people and adding one against the test chat server, as alice.
class ContactDiscoveryE2E : public connectiontest::SignedInClient {
protected:
    ContactDiscoveryE2E()
        : SignedInClient({session::CorePart::ProtocolClient, session::CorePart::CommandTable}) {}

    void SetUp() override {
        SignedInClient::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
        // The \x20 escapes keep the nickname a single word on the command line. The space and
        // ampersand also make the search text need percent-encoding.
        ok(server.command("ACCOUNT bob hunter2 id=2002 nick=Bob\\x20&\\x20Co"));
        // The account name differs from the nickname, so finding this user by "bob" shows that
        // nicknames are searched.
        ok(server.command("ACCOUNT robert pw id=2003 nick=Bobby"));
        ok(server.command("ACCOUNT carol pw id=2004 nick=Carol"));
    }
    void startClient() override {
        storeCredentials("alice", "secret");
        SignedInClient::startClient();
    }
    bool waitFor(const std::function<bool()>& done) {
        return main_.pumpUntil(done, std::chrono::seconds(20));
    }
    // The query text of the latest web request the server saw.
    std::string lastQuery() {
        // WEBSEEN lists requests separated by whitespace and WEBPARAMS counts from 0, so after
        // three requests this asks for number 2. At least one request must have been made.
        std::istringstream seen(ok(server.command("WEBSEEN")));
        int count = 0;
        for (std::string entry; seen >> entry;) {
            ++count;
        }
        return ok(server.command("WEBPARAMS " + std::to_string(count - 1)));
    }
    // Keeps the controller's order, which the comparisons in the test rely on.
    std::vector<std::string> shownNicknames(const groups::ContactDiscoveryController& c) {
        std::vector<std::string> names;
        for (const Q::Contact* contact : c.results()) {
            names.push_back(contact->nickname);
        }
        return names;
    }

    ui::RecordingAlertPresenter alerts_;
};

TEST_F(ContactDiscoveryE2E, PeopleFoundByNicknameArePagedAndOneIsAdded) {
    ASSERT_TRUE(signIn());
    // Declared before the controller, so it is destroyed after it, even when a failed ASSERT
    // leaves the test early.
    TestView view;
    groups::ContactDiscoveryController controller(alerts_);
    controller.setView(&view);

    view.nickname = QStringLiteral("bob & co");
    controller.onSearchButton();
    ASSERT_TRUE(waitFor([&] { return !controller.searching(); }));
    // The space is sent as %20 and the ampersand as %26; a bare ampersand would start a new
    // parameter. The lower-case text still finds "Bob & Co".
    EXPECT_EQ(lastQuery(), "nickname=bob%20%26%20co");
    EXPECT_EQ(shownNicknames(controller), std::vector<std::string>{"Bob & Co"});

    view.nickname = QStringLiteral("bob");
    view.gender = 2;
    controller.onSearchButton();
    ASSERT_TRUE(waitFor([&] { return !controller.searching(); }));
    // The view's gender value 2 is sent as F.
    EXPECT_EQ(lastQuery(), "nickname=bob&gender=F");
    EXPECT_EQ(shownNicknames(controller), (std::vector<std::string>{"Bob & Co", "Bobby"}));
    EXPECT_FALSE(view.noResults);

    EXPECT_TRUE(view.moreEnabled);

    // The next page starts after the people shown: nobody further, so paging ends and the
    // people listed are not told as none.
    controller.onMoreButton();
    ASSERT_TRUE(waitFor([&] { return !controller.searching(); }));
    // The offset equals the two people already listed. The empty page that comes back must leave
    // those two in place.
    EXPECT_EQ(lastQuery(), "offset=2&nickname=bob&gender=F");
    EXPECT_EQ(shownNicknames(controller), (std::vector<std::string>{"Bob & Co", "Bobby"}));
    EXPECT_FALSE(view.noResults);
    EXPECT_FALSE(view.moreEnabled);
    EXPECT_TRUE(alerts_.alerts().empty());

    controller.onSearchResultsDoubleClick(0);
    // Row 0 is "Bob & Co", and the field receives the contact's id, not the nickname.
    EXPECT_EQ(view.username, QStringLiteral("2002"));
    EXPECT_EQ(view.tab, groups::ContactDiscoveryController::kAddContactTab);
    view.message = QStringLiteral("Hello Bob");
    controller.addContact();
    // Checked before the queue is pumped, while the answer cannot have been handled yet.
    EXPECT_TRUE(view.progress.up);
    ASSERT_TRUE(waitFor([&] { return !alerts_.alerts().empty(); }));
    EXPECT_FALSE(view.progress.up);
    // Index 0 is this alert, because the list was found empty after the searches.
    EXPECT_EQ(alerts_.alerts()[0].informativeText,
              "This contact has now been added to your contact list.");
    EXPECT_EQ(ok(server.command("ASKED bob")), "alice:Hello\\x20Bob");

    // Dismissing the success message closes the window.
    alerts_.answer(1);
    EXPECT_TRUE(view.closed);
    controller.setView(nullptr);
}

} // namespace
