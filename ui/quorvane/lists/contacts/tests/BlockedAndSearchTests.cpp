/*
 * Tests the blocked contact list and type-to-search through the contact list controller, and the
 * mapping of Qt keys to characters on its own. The fixtures attach a fake view to a controller;
 * the tests then drive the controller and read back the rows, titles and counters the view holds.
 * In the expected rows a heading carries its count and the contacts below it are indented by two
 * spaces. The blocked tests also capture Qt's log messages, through a global pointer to the
 * running fixture's lines.
 */
#include "core/api/ApiEvents.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "ui/quorvane/lists/contacts/BlockedContactListSource.h"
#include "ui/quorvane/lists/contacts/KeyCharacters.h"
#include "ui/quorvane/lists/contacts/tests/ListFixture.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace liststest {
namespace {

using Rows = std::vector<std::string>;
using Item = lists::ContactListMenuItem;

// A Qt message handler is a plain function without user data, so it reaches the running fixture's
// lines through this pointer. It is null outside a blocked-contacts test.
std::vector<std::string>* capturedLines = nullptr;

void captureMessages(QtMsgType /*type*/, const QMessageLogContext& /*context*/,
                     const QString& message) {
    if (capturedLines != nullptr) {
        capturedLines->push_back(message.toStdString());
    }
}

class BlockedContactsTest : public ListFixture {
protected:
    BlockedContactsTest() {
        // Set before the handler is installed, so that the first message already has a place to
        // go.
        capturedLines = &console_;
        previous_ = qInstallMessageHandler(captureMessages);
        group(0);
        controller_.awakeFromNib(view_);
    }
    ~BlockedContactsTest() override {
        // The previous handler comes back before the pointer is cleared, and both happen before
        // console_ is destroyed, so no later message is written to a dead vector.
        qInstallMessageHandler(previous_);
        capturedLines = nullptr;
    }

    // Declared before the controller and so destroyed after it: the view outlives the controller
    // that refers to it.
    FakeContactListView view_;
    lists::ContactListController controller_{0};
    std::vector<std::string> console_;
    QtMessageHandler previous_ = nullptr;
};

TEST_F(BlockedContactsTest, NoBlockedContactsShowNoRows) {
    controller_.showBlockedContacts();
    EXPECT_TRUE(controller_.dataSource()->isBlockedSource());
    EXPECT_TRUE(view_.rows().empty());
    // The whole log is compared, so this also checks that nothing was logged while the regular
    // list was set up.
    EXPECT_EQ(console_, (std::vector<std::string>{"You have 0 blocked contacts"}));
    EXPECT_EQ(view_.navigationTitle, QStringLiteral("Contacts (Blocked)"));
}

TEST_F(BlockedContactsTest, BlockedContactsAreListedInIdOrderWithTheirStateInTheGroup) {
    contact(30, "carl");
    // Only zoe carries the flag, yet all three are listed below: the rows follow blockedIds_, not
    // this field.
    contact(10, "zoe")->blockFlags = 1;
    contact(20, "adam");
    addMember(group(0), contact(20, "adam"), 1);
    // The client knows no contact for id 40: it is left out.
    blockedIds_ = {10, 20, 30, 40};

    controller_.showBlockedContacts();

    // The order is by id, 10, 20, 30; by name adam would come first. The heading counts the three
    // contacts listed, while the log line checked below counts all four ids.
    EXPECT_EQ(view_.rows(), (Rows{"Blocked Contacts (3)", "  zoe", "  adam", "  carl"}));
    // The cast is valid only because showBlockedContacts() has just installed a blocked source.
    auto& blocked =
        static_cast<lists::BlockedContactListSource*>(controller_.dataSource())->blockedSection();
    // zoe is no member of the group and has capability 0; adam was added to it with 1.
    EXPECT_EQ(lists::contactItemOf(blocked.items[0])->gmd().capability, 0U);
    EXPECT_EQ(lists::contactItemOf(blocked.items[1])->gmd().capability, 1U);
    EXPECT_EQ(console_.back(), "You have 4 blocked contacts");
}

TEST_F(BlockedContactsTest, ChangesOfTheBlockedListRebuildLater) {
    contact(10, "zoe");
    controller_.showBlockedContacts();
    blockedIds_ = {10};
    api::VX_EmitEvent("contacts.blocked.changed", nullptr);
    // Still empty right after the event. Without this check a list rebuilt at once would pass as
    // well.
    EXPECT_TRUE(view_.rows().empty());
    advanceMs(250);
    EXPECT_EQ(view_.rows(), (Rows{"Blocked Contacts (1)", "  zoe"}));
}

TEST_F(BlockedContactsTest, DropDownSwitchesBetweenFreshSources) {
    addMember(group(0), contact(1, "ann"));
    controller_.onDropDown();
    EXPECT_EQ(view_.menuTitle, QStringLiteral("Contacts"));
    // Entry 0 is the regular list, 1 the separator and 2 the blocked list; the checks further down
    // use these positions.
    EXPECT_EQ(view_.menuItems,
              (std::vector<Item>{
                  {QStringLiteral("Quorvane"), Item::Action::ShowRegularContacts, true, false},
                  {QString(), Item::Action::None, false, true},
                  {QStringLiteral("Blocked Contacts"), Item::Action::ShowBlockedContacts, false,
                   false}}));

    // Regular contacts while they are shown: nothing happens.
    const int changes = view_.sourceChanges;
    controller_.showRegularContacts();
    EXPECT_EQ(view_.sourceChanges, changes);

    controller_.showBlockedContacts();
    EXPECT_TRUE(controller_.dropDownMenuItems()[2].checked);
    EXPECT_FALSE(controller_.dropDownMenuItems()[0].checked);
    // Choosing it again reloads it with a fresh source.
    controller_.showBlockedContacts();
    // One change for each of the two calls, even though the blocked list was already showing at
    // the second. The regular list, chosen while shown, added none.
    EXPECT_EQ(view_.sourceChanges, changes + 2);

    controller_.showRegularContacts();
    EXPECT_FALSE(controller_.dataSource()->isBlockedSource());
    EXPECT_EQ(view_.navigationTitle, QStringLiteral("Contacts"));
    EXPECT_EQ(view_.rows(), (Rows{"Online (1)", "  ann"}));
}

// Three contacts in one group, added before the controller wakes, so an unfiltered list has 4
// rows: the heading and three names.
class TypeToSearchTest : public ListFixture {
protected:
    TypeToSearchTest() {
        Q::Group* contacts = group(0);
        addMember(contacts, contact(1, "alice"));
        addMember(contacts, contact(2, "albert"));
        addMember(contacts, contact(3, "bob"));
        controller_.awakeFromNib(view_);
    }

    // Hands over the string as the characters of one key press, so several letters can arrive at
    // once.
    void type(const QString& characters) { controller_.keyDownCharacters(characters); }
    static QString key(char16_t c) { return QString(QChar(c)); }

    FakeContactListView view_;
    lists::ContactListController controller_{0};
};

TEST_F(TypeToSearchTest, TypingFiltersAndDeleteTakesBack) {
    type(QStringLiteral("a"));
    type(QStringLiteral("l"));
    type(QStringLiteral("i"));
    EXPECT_EQ(view_.rows(), (Rows{"Online (1)", "  alice"}));
    EXPECT_FALSE(view_.searchViewHidden);
    EXPECT_EQ(view_.searchLabel, QStringLiteral("ali"));

    type(key(lists::kDeleteCharacter));
    type(key(lists::kDeleteCharacter));
    EXPECT_EQ(controller_.searchTerm(), QStringLiteral("a"));
    // Back at "a" the filter lets in albert again, who had dropped out at "ali"; bob stays out.
    // The heading's count follows the filter.
    EXPECT_EQ(view_.rows(), (Rows{"Online (2)", "  albert", "  alice"}));

    type(key(lists::kDeleteCharacter));
    EXPECT_TRUE(controller_.searchTerm().isEmpty());
    EXPECT_TRUE(view_.searchViewHidden);
    EXPECT_EQ(view_.rows().size(), 4U);

    // Taken once the term is empty, so that one more Delete must leave the counter as it is.
    const int reloads = view_.reloads;
    type(key(lists::kDeleteCharacter));
    EXPECT_EQ(view_.reloads, reloads) << "Delete on an empty term changes nothing";
}

TEST_F(TypeToSearchTest, KeysThatDoNotEditTheTerm) {
    type(QStringLiteral("b"));
    const int reloads = view_.reloads;
    // 0xF700 and 0xF703 are the first and last arrow, 0xF704 and 0xF70F are F1 and F12, so both
    // ends of each range are tried.
    for (const char16_t c : {char16_t(0xF700), char16_t(0xF703), char16_t(0xF704), char16_t(0xF70F),
                             lists::kForwardDeleteCharacter, lists::kHomeCharacter,
                             lists::kEndCharacter, lists::kPageUpCharacter,
                             lists::kPageDownCharacter, char16_t(3), char16_t(9), char16_t(13)}) {
        type(key(c));
        EXPECT_EQ(controller_.searchTerm(), QStringLiteral("b")) << int(c);
    }
    type(QString());
    // The same count as before the loop shows that neither these keys nor an empty string filtered
    // the list again.
    EXPECT_EQ(view_.reloads, reloads);
    // Other characters of the private-use range are typed like any other.
    type(key(0xF710));
    EXPECT_EQ(controller_.searchTerm(), QStringLiteral("b") + key(0xF710));
}

TEST_F(TypeToSearchTest, EscapeClearsInTheListAndFromTheMainWindow) {
    type(QStringLiteral("bo"));
    type(key(27));
    EXPECT_TRUE(controller_.searchTerm().isEmpty());
    EXPECT_TRUE(view_.searchViewHidden);

    type(QStringLiteral("bo"));
    // The second way to clear: the call goes through the page interface instead of a key press,
    // and must bring back all 4 rows.
    static_cast<shell::ContactListPage&>(controller_).clearSearchTerm();
    EXPECT_TRUE(controller_.searchTerm().isEmpty());
    EXPECT_EQ(view_.rows().size(), 4U);
}

TEST_F(TypeToSearchTest, DeleteRemovesAWholeCharacterBeyondTheBasicPlane) {
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    // One character held as two UTF-16 units. The test rests on this, hence the assertion:
    // removing a single unit would leave half a pair behind.
    ASSERT_EQ(smile.size(), 2);
    type(QStringLiteral("a") + smile);
    type(key(lists::kDeleteCharacter));
    EXPECT_EQ(controller_.searchTerm(), QStringLiteral("a"));
    EXPECT_EQ(lists::removingLastCharacter(smile), QString());
    // A lone low surrogate is one character of its own.
    const QString lone = QStringLiteral("a") + QChar(char16_t(0xDC00));
    EXPECT_EQ(lists::removingLastCharacter(lone), QStringLiteral("a"));
}

TEST_F(TypeToSearchTest, TheBoxGrowsWithTheTermAndStaysCentred) {
    view_.width = 300.0;
    // Ten characters measure 100 points here.
    type(QStringLiteral("abcdefghij"));
    // 100 * 1.3 + 40 = 170, and the left edge is floor(150 - 85) = 65.
    EXPECT_EQ(view_.searchWidth, 170);
    EXPECT_EQ(view_.searchHeight, 40);
    EXPECT_EQ(view_.searchX, 65);
    // Narrower than the box will be. The next key press places the box by the new width, and it
    // stays centred even when its left edge turns negative.
    view_.width = 101.0;
    type(QStringLiteral("k"));
    // 110 * 1.3 + 40 = 183; floor(50.5 - 91.5) = -41.
    EXPECT_EQ(view_.searchWidth, 183);
    EXPECT_EQ(view_.searchX, -41);
}

TEST(KeyCharactersTest, QtKeysMapToTheCharactersTheListReads) {
    struct Case {
        int key;
        QString text;
        QString expected;
    };
    // Several cases show that the key decides before its text: Backspace and Delete carry text of
    // their own but map to other characters, and Return and Enter share "\r" yet give 13 and 3.
    // Plain letters fall through to their text.
    const std::vector<Case> cases = {
        {Qt::Key_A, QStringLiteral("a"), QStringLiteral("a")},
        {Qt::Key_Backspace, QStringLiteral("\b"), QString(QChar(char16_t(127)))},
        {Qt::Key_Delete, QString(QChar(char16_t(127))), QString(QChar(char16_t(0xF728)))},
        {Qt::Key_Up, QString(), QString(QChar(char16_t(0xF700)))},
        {Qt::Key_Right, QString(), QString(QChar(char16_t(0xF703)))},
        {Qt::Key_F1, QString(), QString(QChar(char16_t(0xF704)))},
        {Qt::Key_F12, QString(), QString(QChar(char16_t(0xF70F)))},
        {Qt::Key_PageDown, QString(), QString(QChar(char16_t(0xF72D)))},
        {Qt::Key_Escape, QStringLiteral("\x1b"), QString(QChar(char16_t(27)))},
        {Qt::Key_Return, QStringLiteral("\r"), QString(QChar(char16_t(13)))},
        {Qt::Key_Enter, QStringLiteral("\r"), QString(QChar(char16_t(3)))},
        {Qt::Key_Tab, QStringLiteral("\t"), QString(QChar(char16_t(9)))},
        // Ctrl with a letter gives a control character: nothing to type.
        {Qt::Key_A, QString(QChar(char16_t(1))), QString()},
        {Qt::Key_Shift, QString(), QString()},
    };
    for (const Case& c : cases) {
        shell::KeyInput input;
        input.key = c.key;
        input.text = c.text;
        // The key code is printed on failure, since the loop would not otherwise tell which case
        // it was.
        EXPECT_EQ(lists::charactersOfKey(input), c.expected) << c.key;
    }
}

} // namespace
} // namespace liststest
