/*
 * Tests AddContact::addContact() against a fake window, the fixture's alerts and an "AddContact"
 * function registered for the fixture's service. The registered function only records the request;
 * the test plays the server by passing the recorded call to answer() when it chooses. What is then
 * checked is the alert shown, the state of the progress sheet and what the window was told. Calls
 * and alerts pile up during a test, so the loops look at the latest one.
 */
#include "ui/quorvane/groups/tests/GroupsFixture.h"

#include "core/api/ApiFunctions.h"
#include "core/api/FunctionNames.h"
#include "ui/quorvane/groups/AddContact.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using groups::AddContact;
using groupstest::FakeSheet;

// Its window() is its own address, which lets a test check that an alert or sheet was put on this
// very window. The return codes passed on after a success message are collected in dismissed.
class FakeAddContactWindow final : public groups::AddContactWindow {
public:
    explicit FakeAddContactWindow(ui::AlertPresenter& alerts) : alerts_(alerts) {}
    [[nodiscard]] const void* window() const override { return this; }
    [[nodiscard]] QString windowTitle() const override { return QStringLiteral("Find Contacts"); }
    [[nodiscard]] ui::AlertPresenter& alerts() override { return alerts_; }
    groups::ModalSheet& progressWindowController() override { return progress; }
    void onAddContactSuccessMessage(int returnCode) override { dismissed.push_back(returnCode); }

    FakeSheet progress;
    std::vector<int> dismissed;

private:
    ui::AlertPresenter& alerts_;
};

// Holds copies of the strings, so a test can look at them after the request itself has gone. The
// callback and context are kept so that the call can be answered later.
struct AddCall {
    std::uint32_t size = 0;
    std::string target;
    std::string message;
    api::CommandCallback callback = nullptr;
    void* context = nullptr;
};

class AddContactTest : public groupstest::GroupsFixture {
protected:
    // The function is registered with this fixture as its context, so the destructor must
    // unregister it before the fixture goes.
    AddContactTest() { registerAdd(true); }
    ~AddContactTest() override { registerAdd(false); }

    void registerAdd(bool on) {
        const std::string name = api::ServiceFunctionName(service_, "AddContact");
        if (on) {
            api::VX_RegisterFunction(name.c_str(), &add, this);
        } else {
            api::VX_UnregisterFunction(name.c_str());
        }
    }
    // Gets the fixture back from the context and returns without calling the callback, so the
    // request stays pending until the test answers it.
    static std::size_t add(void* context, void* argument) {
        const auto& request = *static_cast<const api::AddContactRequest*>(argument);
        static_cast<AddContactTest*>(context)->calls_.push_back(
            {request.size, request.target, request.message, request.callback, request.context});
        return 1;
    }
    // The callback gets a pointer to the code, which is valid only during the call.
    static void answer(const AddCall& call, long long code) { call.callback(call.context, &code); }

    std::vector<AddCall> calls_;
    FakeAddContactWindow window_{alerts_};
};

TEST_F(AddContactTest, EachAnswerOfTheServerIsShownUnderTheWindowsTitle) {
    struct Case {
        long long code;
        const char* message;
    };
    // Codes without a text of their own must appear in the general message with their full value.
    // 4294967298 is 2 to the power of 32 plus 2: cut to 32 bits it would be 2 and wrongly say
    // "There is no such user."
    const Case cases[] = {
        {0, "This contact has now been added to your contact list."},
        {2, "There is no such user."},
        {12, "This contact already exists."},
        {13, "You do not have permission to add this contact."},
        {22, "Your contact list is either full, or you have too many contact add requests "
             "awaiting approval."},
        {34, "This contact has too many outstanding requests."},
        {100, "You were disconnected."},
        {1, "The contact could not be added (the server answered with code 1). "
            "Check the name and try again."},
        {11, "The contact could not be added (the server answered with code 11). "
             "Check the name and try again."},
        {-2, "The contact could not be added (the server answered with code -2). "
             "Check the name and try again."},
        {4294967298LL, "The contact could not be added (the server answered with code 4294967298). "
                       "Check the name and try again."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.code);
        AddContact::addContact(QStringLiteral("bob"), QStringLiteral("Hi"), service_, window_);
        ASSERT_FALSE(calls_.empty());
        EXPECT_TRUE(window_.progress.visible);
        answer(calls_.back(), row.code);
        EXPECT_FALSE(window_.progress.visible);
        const ui::Alert& alert = alerts_.alerts().back();
        EXPECT_EQ(alert.message, "Find Contacts");
        EXPECT_EQ(alert.informativeText, row.message);
        EXPECT_EQ(alert.buttons, QStringList{QStringLiteral("OK")});
        EXPECT_EQ(alert.sheetWindow, &window_);
        // Dismisses the alert, so that each row's dismissal handler runs. Over the eleven rows
        // only code 0 may add an entry to dismissed, and that entry is 1.
        alerts_.answer(0);
    }
    // Only the success message tells its dismissal.
    EXPECT_EQ(window_.dismissed, std::vector<int>{1});
}

TEST_F(AddContactTest, TheRequestCarriesTheNameAndMessageAsTyped) {
    AddContact::addContact(QStringLiteral("Zoë"), QStringLiteral("Grüße, it's me"), service_,
                           window_);
    // Sent while the first request is still unanswered: both are recorded. The name of digits must
    // arrive as the same text.
    AddContact::addContact(QStringLiteral("2002"), QStringLiteral("hello"), service_, window_);
    ASSERT_EQ(calls_.size(), 2U);
    EXPECT_EQ(calls_[0].size, 40U);
    EXPECT_EQ(calls_[0].target, "Zo\xC3\xAB");
    // The literal is split because "e" is a hexadecimal digit and would otherwise be read as part
    // of the escape \x9F.
    EXPECT_EQ(calls_[0].message, "Gr\xC3\xBC\xC3\x9F"
                                 "e, it's me");
    EXPECT_EQ(calls_[1].target, "2002");
    EXPECT_EQ(window_.progress.shownOn, &window_);
    EXPECT_TRUE(alerts_.alerts().empty());
}

TEST_F(AddContactTest, InputIsCheckedInOrderAndNothingIsSentOnARefusal) {
    struct Case {
        bool supported;
        bool online;
        const char* name;
        const char* message;
        const char* title;
        const char* text;
    };
    // The rows break several conditions at once, so the alert tells which check comes first. The
    // first row is unsupported, offline and empty, and must report "Unsupported"; the second is
    // supported but offline and empty, and must report the connection, not the missing name.
    const Case cases[] = {
        {false, false, "", "", "Unsupported", "This service does not support this function."},
        {true, false, "", "", "Not Connected", "You are not currently connected to this service."},
        {true, false, "bob", "Hi", "Not Connected",
         "You are not currently connected to this service."},
        {true, true, "", "", "Add Contact", "You did not enter a contact username."},
        {true, true, "bob", "", "Add Contact", "You did not enter a message."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        registerAdd(row.supported);
        setOnline(row.online);
        AddContact::addContact(QString::fromUtf8(row.name), QString::fromUtf8(row.message),
                               service_, window_);
        ASSERT_FALSE(alerts_.alerts().empty());
        const ui::Alert& alert = alerts_.alerts().back();
        EXPECT_EQ(alert.message, row.title);
        EXPECT_EQ(alert.informativeText, row.text);
        EXPECT_EQ(alert.buttons, QStringList{QStringLiteral("OK")});
        EXPECT_EQ(alert.sheetWindow, &window_);
        alerts_.answer(0);
        registerAdd(false);
        registerAdd(true);
    }
    EXPECT_TRUE(calls_.empty());
    // begun is read after the loop, so 0 means that no row showed the progress sheet, not even
    // briefly.
    EXPECT_EQ(window_.progress.begun, 0);
    EXPECT_TRUE(window_.dismissed.empty());
}

// The window can go at two moments: before the server answers, and between the success message and
// its dismissal. In both the callback still runs and must notice that the window no longer exists,
// without calling it.
TEST_F(AddContactTest, AnAnswerAfterTheWindowHasGoneIsDropped) {
    auto window = std::make_unique<FakeAddContactWindow>(alerts_);
    AddContact::addContact(QStringLiteral("bob"), QStringLiteral("Hi"), service_, *window);
    ASSERT_EQ(calls_.size(), 1U);
    window.reset();
    answer(calls_.back(), 0);
    EXPECT_TRUE(alerts_.alerts().empty());

    // Nor does a success message dismissed after its window went tell anybody.
    window = std::make_unique<FakeAddContactWindow>(alerts_);
    AddContact::addContact(QStringLiteral("bob"), QStringLiteral("Hi"), service_, *window);
    answer(calls_.back(), 0);
    window.reset();
    EXPECT_TRUE(alerts_.answer(0));
}

} // namespace
