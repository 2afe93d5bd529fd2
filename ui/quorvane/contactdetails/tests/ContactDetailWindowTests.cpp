#include "ui/quorvane/contactdetails/tests/ContactDetailFixture.h"

#include "ui/quorvane/contactdetails/ContactDetailWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

using namespace contactdetailstest;

TEST_F(ContactDetailTest, WindowShowsThreePagesAndForwardsItsButtons) {
    setContact(bob, "<b>x</b>", "bob", 0, 0, "&amp;");
    setExt(bob, {{"about", "<img src=x onerror=alert(1)>"}});
    auto* window = new profile::ContactDetailWindow(alerts);
    window->controller().setContactWithHandle(bob);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("<b>x</b>"));
    ASSERT_EQ(window->tabs().count(), 3);
    EXPECT_EQ(window->tabs().tabText(0), QStringLiteral("General"));
    EXPECT_EQ(window->tabs().tabText(1), QStringLiteral("Profile"));
    EXPECT_EQ(window->tabs().tabText(2), QStringLiteral("Location"));
    EXPECT_TRUE(window->pageHTML(0).contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;")));
    EXPECT_TRUE(window->pageHTML(0).contains(QStringLiteral("&amp;amp;")));
    EXPECT_FALSE(window->pageHTML(1).contains(QStringLiteral("<img")));
    EXPECT_TRUE(window->pageHTML(2).contains(QStringLiteral("Location Not Available")));

    EXPECT_EQ(window->blockButton().text(), QStringLiteral("Block Contact"));
    window->blockButton().click();
    ASSERT_EQ(ignores.size(), 1U);
    EXPECT_EQ(ignores[0].targetId, 42U);
    EXPECT_FALSE(ignores[0].remove);
    EXPECT_EQ(window->addButton().text(), QStringLiteral("Add Contact"));
    window->addButton().click();
    EXPECT_EQ(adds, std::vector<std::string>{"42"});
    // Closing frees the window; the answer that comes later is dropped.
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    long long code = 0;
    addCallback(addContext, &code);
    EXPECT_TRUE(alerts.alerts().empty());
}

// A contact who shares nothing of his place: the Location tab says so, as a group's does,
// rather than stay a blank page.
TEST_F(ContactDetailTest, LocationTabOfAContactWhoSharesNoLocationSaysItIsNotAvailable) {
    ASSERT_EQ(bob->userData(), nullptr);
    auto* window = new profile::ContactDetailWindow(alerts);
    window->controller().setContactWithHandle(bob);
    EXPECT_TRUE(window->pageHTML(2).contains(QStringLiteral("Location Not Available")));
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
