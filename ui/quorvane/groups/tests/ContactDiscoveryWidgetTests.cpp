/*
 * Drives the contact discovery window through its real widgets, while the search behind it is a
 * fake that records each command. A test opens a window, usually starts a search by a click or
 * through the controller, and then plays the service's part with answer(), which replies to the
 * newest recorded command. The checks read the widgets back: listed rows, enabled buttons, the
 * current tab, keyboard focus, the row menu and the alerts raised.
 */
#include "ui/quorvane/groups/tests/GroupsFixture.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiFunctions.h"
#include "core/api/Contact.h"
#include "core/api/ContactSearchRecords.h"
#include "tests/support/TestApplication.h"
#include "ui/quorvane/groups/ContactDiscoveryController.h"
#include "ui/quorvane/groups/ContactDiscoveryWidget.h"
#include "ui/quorvane/groups/ContactDiscoveryWindow.h"
#include "ui/quorvane/groups/tests/FakeContactSearch.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using groups::ContactDiscoveryController;

class ContactDiscoveryWidgetTest : public groupstest::GroupsFixture {
protected:
    // Qt needs a QApplication before the first widget exists. The tests build their windows in the
    // test body, which runs after this constructor.
    ContactDiscoveryWidgetTest() { qvtest::testApplication<QApplication>(); }
    Q::Contact* person(long long id, const char* nickname) {
        return contactSearch_.person(id, nickname);
    }
    // Replies to the latest search, so at least one must have been started: back() on an empty
    // vector is undefined.
    void answer(const std::vector<Q::Contact*>& found) {
        groupstest::FakeContactSearch::answer(searches_.back(), found);
    }

    groupstest::FakeContactSearch contactSearch_;
    // Both references look into contactSearch_, so they must be declared after it. They follow the
    // fake as it grows, and later commands show up here without a refresh.
    std::vector<api::ContactSearchCommand>& searches_ = contactSearch_.calls;
    const std::vector<Q::Contact*>& people_ = contactSearch_.people();
};

TEST_F(ContactDiscoveryWidgetTest, TheSearchTabSearchesPagesAndGoesBack) {
    groups::ContactDiscoveryWindow window(alerts_);
    window.showSearchTab();
    window.showWindow();
    groups::ContactDiscoveryWidget& view = *window.view();
    EXPECT_EQ(view.tabView().currentIndex(), 0);

    view.nicknameField().setText(QStringLiteral("al"));
    // The rows chosen here must reach the command as values: row 4 of the ages as the bounds 40
    // and 80, row 2 of the genders as 2.
    view.agePopUp().setCurrentIndex(4);
    view.genderPopUp().setCurrentIndex(2);
    QTest::mouseClick(&view.searchButton(), Qt::LeftButton);
    ASSERT_EQ(searches_.size(), 1U);
    EXPECT_EQ(searches_[0].nickname, "al");
    EXPECT_EQ(searches_[0].minAge, 40);
    EXPECT_EQ(searches_[0].maxAge, 80);
    EXPECT_EQ(searches_[0].gender, 2);
    EXPECT_EQ(view.searchPages().currentIndex(), 1);
    // The search is still unanswered, so there is no next page to ask for yet.
    EXPECT_FALSE(view.moreButton().isEnabled());

    answer({person(1, "Alf"), person(2, "Alma")});
    EXPECT_EQ(view.resultsTable().count(), 2);
    EXPECT_TRUE(view.moreButton().isEnabled());
    QTest::mouseClick(&view.moreButton(), Qt::LeftButton);
    // The next page starts after the rows already listed: two people found, so the offset is 2.
    EXPECT_EQ(searches_.back().offset, 2);
    // Nobody further: the two stay listed, More ends, and no "No one was found." under them.
    answer({});
    EXPECT_EQ(view.resultsTable().count(), 2);
    EXPECT_TRUE(view.noResultsLabel().isHidden());
    EXPECT_FALSE(view.moreButton().isEnabled());

    QTest::mouseClick(&view.backButton(), Qt::LeftButton);
    EXPECT_EQ(view.searchPages().currentIndex(), 0);
}

TEST_F(ContactDiscoveryWidgetTest, NamesOfFoundPeopleAreShownAsPlainText) {
    groups::ContactDiscoveryWindow window(alerts_);
    window.showWindow();
    groups::ContactDiscoveryWidget& view = *window.view();
    view.nicknameField().setText(QStringLiteral("x"));
    window.controller().onSearchButton();
    // Names that would look different if drawn as rich text: tags would vanish, the link would
    // become clickable and the entities would be decoded. The row must show the characters as they
    // came.
    const char* const hostile[] = {"<b>bold</b><img src=\"file:///etc/passwd\">",
                                   "<a href=\"https://evil.example/\">click</a>",
                                   "&lt;script&gt;alert(1)&lt;/script&gt;"};
    std::vector<Q::Contact*> found;
    // Ids count up from 10, so row 2 belongs to id 12; the expected text below relies on that.
    long long id = 10;
    for (const char* nickname : hostile) {
        found.push_back(person(id++, nickname));
    }
    answer(found);
    ASSERT_EQ(view.resultsTable().count(), 3);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(hostile[row]);
        const QListWidgetItem& item = *view.resultsTable().item(row);
        EXPECT_EQ(item.text(), QString::fromUtf8(hostile[row]) + QStringLiteral(" (") +
                                   QString::number(10 + row) + QStringLiteral(")"));
        // Qt tool tips switch to rich text when the text looks like markup, so a name placed there
        // would not stay plain.
        EXPECT_TRUE(item.toolTip().isEmpty());
    }

    // A changed nickname redraws its row.
    found[0]->nickname = "Renamed";
    // The record is written directly, so the row learns of it through this notification. It must
    // be redrawn by the time the call returns, with the id kept.
    found[0]->notifyChanged();
    EXPECT_EQ(view.resultsTable().item(0)->text(), QStringLiteral("Renamed (10)"));
}

TEST_F(ContactDiscoveryWidgetTest, ADoubleClickedPersonGoesToTheAddContactTab) {
    groups::ContactDiscoveryWindow window(alerts_);
    window.showWindow();
    groups::ContactDiscoveryWidget& view = *window.view();
    view.nicknameField().setText(QStringLiteral("b"));
    window.controller().onSearchButton();
    answer({person(2002, "Bob")});
    QListWidget& table = view.resultsTable();
    ASSERT_EQ(table.count(), 1);
    // Emitting the signal stands in for a real double click and needs no row coordinates.
    emit table.itemDoubleClicked(table.item(0));
    // The id is filled in, not the nickname.
    EXPECT_EQ(view.usernameField().text(), QStringLiteral("2002"));
    EXPECT_EQ(view.tabView().currentIndex(), 1);

    window.showSearchTab();
    EXPECT_EQ(view.tabView().currentIndex(), 0);
    window.showAddContactTab();
    EXPECT_EQ(view.tabView().currentIndex(), 1);
}

TEST_F(ContactDiscoveryWidgetTest, TheTabShownHasItsFirstFieldReadyForTyping) {
    groups::ContactDiscoveryWindow window(alerts_);
    // As the menu's Add Contact... opens it.
    window.showWindow();
    window.showAddContactTab();
    groups::ContactDiscoveryWidget& view = *window.view();
    // On a parent widget, focusWidget() gives the child that last asked for focus, so the check
    // holds even if the window is not the active one.
    EXPECT_EQ(view.focusWidget(), &view.usernameField());

    window.showSearchTab();
    EXPECT_EQ(view.focusWidget(), &view.nicknameField());
    // The user's own click on a tab does the same.
    view.tabView().setCurrentIndex(1);
    EXPECT_EQ(view.focusWidget(), &view.usernameField());

    // A person picked from the results fills the name; the message is what is left to type.
    window.showSearchTab();
    view.nicknameField().setText(QStringLiteral("b"));
    window.controller().onSearchButton();
    answer({person(2002, "Bob")});
    emit view.resultsTable().itemDoubleClicked(view.resultsTable().item(0));
    EXPECT_EQ(view.focusWidget(), &view.messageField());
}

TEST_F(ContactDiscoveryWidgetTest, ReturnInTheAddContactFieldsPressesAddContact) {
    groups::ContactDiscoveryWindow window(alerts_);
    window.showWindow();
    window.showAddContactTab();
    groups::ContactDiscoveryWidget& view = *window.view();
    // What the button says about the fields as they are.
    QTest::mouseClick(&view.addButton(), Qt::LeftButton);
    ASSERT_EQ(alerts_.alerts().size(), 1U);
    // A copy, because the loop below adds alerts to the list and a reference into it might not
    // survive that.
    const ui::Alert pressed = alerts_.alerts().back();

    struct Case {
        QLineEdit* field;
        Qt::Key key;
    };
    const Case cases[] = {{&view.usernameField(), Qt::Key_Return},
                          {&view.usernameField(), Qt::Key_Enter},
                          {&view.messageField(), Qt::Key_Return},
                          {&view.messageField(), Qt::Key_Enter}};
    // Return and Enter are separate key codes in Qt, so each field is tried with both. Exactly one
    // new alert is expected: none means the key was ignored, two that it pressed the button twice.
    for (const Case& row : cases) {
        const std::size_t before = alerts_.alerts().size();
        QTest::keyClick(row.field, row.key);
        ASSERT_EQ(alerts_.alerts().size(), before + 1) << row.field->objectName().toStdString();
        EXPECT_EQ(alerts_.alerts().back().message, pressed.message);
        EXPECT_EQ(alerts_.alerts().back().informativeText, pressed.informativeText);
    }
}

TEST_F(ContactDiscoveryWidgetTest, AFoundPersonHasTheContactMenuAndNoRowHasNone) {
    std::vector<Q::Contact*> asked;
    groups::ContactDiscoveryWindow window(alerts_, [&asked](Q::Contact* contact, QWidget* parent) {
        asked.push_back(contact);
        return new QMenu(parent);
    });
    window.showWindow();
    groups::ContactDiscoveryWidget& view = *window.view();
    view.nicknameField().setText(QStringLiteral("b"));
    window.controller().onSearchButton();
    answer({person(1, "Bea"), person(2, "Bob")});
    QListWidget& table = view.resultsTable();
    // Row 0 is made current first, so that finding row 1 current later proves that asking for the
    // menu moved the selection.
    table.setCurrentRow(0);

    const QRect second = table.visualItemRect(table.item(1));
    // The menu also has a Qt parent. Being declared after the window it is deleted first and
    // leaves its parent then, so it is not deleted twice.
    const std::unique_ptr<QMenu> menu(view.menuForRowAt(second.center()));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(asked, std::vector<Q::Contact*>{people_[1]});
    EXPECT_EQ(table.currentRow(), 1);

    // A point just above the bottom edge, below both rows: no menu comes back and the callback is
    // not asked again.
    EXPECT_EQ(view.menuForRowAt(QPoint(5, table.viewport()->height() - 2)), nullptr);
    EXPECT_EQ(asked.size(), 1U);
}

} // namespace
