/*
 * Drives a JoinGroupWindowController through a fake window and two fake sheets, and checks what it
 * sends, shows and opens. A test puts text into the field, presses a button, then plays the server
 * by answering a call recorded in subscribeCalls_ with a numeric code, or plays the core by
 * emitting "groups.changed". Results are read from the recorded calls, the alerts, the sheets'
 * counters and the ids collected in chats_. Calls stay in subscribeCalls_ after they are answered,
 * so a test can compare the first request with a later one.
 */
#include "ui/quorvane/groups/tests/GroupsFixture.h"

#include "core/api/ApiEvents.h"
#include "core/api/ApiFunctions.h"
#include "core/api/Group.h"
#include "ui/quorvane/groups/JoinGroupWindowController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using groups::JoinGroupWindowController;
using groupstest::FakeSheet;

// The window on screen, as the controller sees it.
class FakeJoinGroupView final : public groups::JoinGroupWindowView {
public:
    [[nodiscard]] const void* window() const override { return this; }
    [[nodiscard]] QString windowTitle() const override { return QStringLiteral("Join Group"); }
    [[nodiscard]] QString groupNameText() const override { return field; }
    // Stores the text without calling textDidChange(), so a name the controller shortens does not
    // come back to it as a new edit.
    void setGroupNameText(const QString& text) override {
        field = text;
        ++putBack;
    }
    groups::GroupPasswordSheet& passwordSheet() override { return password; }
    groups::ModalSheet& progressSheet() override { return progress; }
    void close() override { ++closed; }

    // Holds both what the test typed and what the controller wrote back, so after type() it shows
    // the name as the controller left it.
    QString field;
    int putBack = 0;
    int closed = 0;
    FakeSheet password;
    FakeSheet progress;
};

class JoinGroupWindowTest : public groupstest::GroupsFixture {
protected:
    JoinGroupWindowTest() {
        api::VX_RegisterFunction("Messaging/Chat/Group", &openChat, this);
        controller_ = std::make_unique<JoinGroupWindowController>(alerts_);
        // The view has to be set before windowDidLoad(), which stands for the moment the window
        // appears.
        controller_->setView(&view_);
        controller_->windowDidLoad();
    }
    ~JoinGroupWindowTest() override {
        // The controller goes first, while the view, the alerts and the registered chat function
        // it works with still exist. The function is then unregistered because its context is this
        // fixture.
        controller_.reset();
        api::VX_UnregisterFunction("Messaging/Chat/Group");
    }

    // Acts like an edit by the user: the field changes first, then the controller hears of it and
    // may replace the text.
    void type(const QString& text) {
        view_.field = text;
        controller_->textDidChange();
    }
    // Gives an empty string when no alert was shown, so a comparison fails normally instead of
    // calling back() on an empty list.
    [[nodiscard]] std::string lastMessage() const {
        return alerts_.alerts().empty() ? std::string()
                                        : alerts_.alerts().back().informativeText.toStdString();
    }

    // Stands in for the chat window. The argument is cast unchecked, so it has to be a Q::Group;
    // only its id is kept, not the pointer.
    static std::size_t openChat(void* context, void* argument) {
        static_cast<JoinGroupWindowTest*>(context)->chats_.push_back(
            static_cast<Q::Group*>(argument)->id);
        return 1;
    }

    FakeJoinGroupView view_;
    std::unique_ptr<JoinGroupWindowController> controller_;
    std::vector<long long> chats_;
};

// Only the ends are trimmed: "a  b" keeps both inner spaces. Lower case reaches beyond ASCII, so
// "ÉCOLE" is sent as "école".
TEST_F(JoinGroupWindowTest, TheNameIsSentTrimmedAndInLowerCase) {
    struct Case {
        const char* typed;
        const char* sent;
    };
    const Case cases[] = {
        {"  Night Owls  ", "night owls"},
        {"\n\tHIKERS\r\n", "hikers"},
        {"Café Crème", "café crème"},
        {"ÉCOLE", "école"},
        {"a  b", "a  b"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.typed);
        type(QString::fromUtf8(row.typed));
        controller_->joinGroupButtonPressed();
        ASSERT_FALSE(subscribeCalls_.empty());
        // Calls of earlier rows are still in the list, so it is the name that proves this row sent
        // its own request.
        EXPECT_EQ(subscribeCalls_.back().name, row.sent);
        // The first request carries no password at all, which differs from an empty one.
        EXPECT_EQ(subscribeCalls_.back().password, std::nullopt);
        answer(subscribeCalls_.back(), 2);
    }
}

TEST_F(JoinGroupWindowTest, ANameOfWhiteSpaceOnlyIsNoName) {
    for (const char* typed : {"", "   ", " \t\n "}) {
        type(QString::fromUtf8(typed));
        controller_->joinGroupButtonPressed();
        EXPECT_EQ(lastMessage(), "Cannot join a group with no name.");
        EXPECT_EQ(alerts_.alerts().back().message, "Join Group");
    }
    EXPECT_TRUE(subscribeCalls_.empty());
    EXPECT_EQ(view_.progress.begun, 0);
}

// The limit counts UTF-8 bytes, not characters. 49 letters and "é" make 51 bytes, so 49 remain; 48
// and "é" make exactly 50 and stay. 25 times "é" already fills 50 bytes, so the "x" after it goes.
TEST_F(JoinGroupWindowTest, TheNameIsCutToFiftyBytesWithoutSplittingACharacter) {
    struct Case {
        QString typed;
        QString kept;
    };
    const QString fifty(50, QLatin1Char('a'));
    const QString fortyNine(49, QLatin1Char('a'));
    const QString fortyEight(48, QLatin1Char('a'));
    const Case cases[] = {
        {fifty, fifty},
        {fifty + QStringLiteral("b"), fifty},
        // A two-byte letter that would end at byte 51 goes whole.
        {fortyNine + QStringLiteral("é"), fortyNine},
        {fortyEight + QStringLiteral("é"), fortyEight + QStringLiteral("é")},
        // A four-byte character (a surrogate pair) is never halved.
        {fortyEight + QStringLiteral("\U0001F600"), fortyEight},
        {QString(25, QChar(0x00E9)) + QStringLiteral("x"), QString(25, QChar(0x00E9))},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.typed.toStdString());
        type(row.typed);
        EXPECT_EQ(view_.field, row.kept);
        EXPECT_LE(view_.field.toUtf8().size(), 50);
    }
}

TEST_F(JoinGroupWindowTest, AGroupWithAPasswordJoinsWithItAndItsChatOpens) {
    type(QStringLiteral(" Secret Garden "));
    controller_->joinGroupButtonPressed();
    // This answer brings up the password sheet on the window instead of ending the attempt.
    answer(subscribeCalls_.back(), 13);
    EXPECT_EQ(view_.password.begun, 1);
    EXPECT_EQ(view_.password.shownOn, &view_);
    // The delegate is called below, so a wrong one has to stop the test here.
    ASSERT_EQ(view_.password.delegate(), controller_.get());

    // Plays the sheet's part: it ends itself, then hands the password to its delegate.
    view_.password.endSheet();
    view_.password.delegate()->joinWithPassword(QStringLiteral("rose"), view_.password);
    ASSERT_EQ(subscribeCalls_.size(), 2U);
    EXPECT_EQ(subscribeCalls_[1].name, "secret garden");
    EXPECT_EQ(subscribeCalls_[1].password, "rose");
    // Success alone opens nothing yet: the chat waits until the group is listed and
    // "groups.changed" is emitted.
    answer(subscribeCalls_.back(), 0);
    EXPECT_TRUE(chats_.empty());

    // The chat opens first, then the message, which is not hidden behind it.
    addListedGroup(4200, "secret garden");
    api::VX_EmitEvent("groups.changed", nullptr);
    EXPECT_EQ(chats_, std::vector<long long>{4200});
    EXPECT_EQ(lastMessage(), "You are now a member of secret garden.");
    api::VX_EmitEvent("groups.changed", nullptr);
    EXPECT_EQ(chats_.size(), 1U) << "the arrival is told once";

    EXPECT_EQ(view_.closed, 0);
    // The window stays open behind the message and closes only once that is answered.
    alerts_.answer(0);
    EXPECT_EQ(view_.closed, 1);
}

TEST_F(JoinGroupWindowTest, CancelClosesTheWindow) {
    controller_->cancelButtonPressed();
    EXPECT_EQ(view_.closed, 1);
}

TEST_F(JoinGroupWindowTest, AnAnswerAfterTheWindowHasGoneIsDropped) {
    type(QStringLiteral("Hikers"));
    controller_->joinGroupButtonPressed();
    // The password sheet was asked for once, so it knows the controller.
    (void)controller_->passwordWindowController();
    ASSERT_EQ(subscribeCalls_.size(), 1U);
    controller_.reset();
    // The sheet belongs to the view and outlives the controller, so a delegate left set would
    // point to a destroyed object.
    EXPECT_EQ(view_.password.delegate(), nullptr);

    // Both codes are tried on the same call, since one would lead to a chat and the other to the
    // password sheet.
    answer(subscribeCalls_.back(), 0);
    answer(subscribeCalls_.back(), 13);
    addListedGroup(7001, "hikers");
    api::VX_EmitEvent("groups.changed", nullptr);
    EXPECT_TRUE(alerts_.alerts().empty());
    EXPECT_EQ(view_.progress.ended, 0);
    EXPECT_EQ(view_.password.begun, 0);
    EXPECT_TRUE(chats_.empty());
}

} // namespace
