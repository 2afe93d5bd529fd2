/*
 * Runs the real window with its controller, where the other tests use a recording view. The tests
 * read the markup and labels the window holds, click its buttons and close it, then look at the
 * recorded commands. The avatar test also puts its own main queue and picture cache in place, so
 * that it decides when a decoded picture arrives and can count the decodes.
 */
#include "ui/quorvane/contactdetails/tests/ContactDetailFixture.h"

#include "ui/quorvane/contactdetails/ContactDetailWindow.h"

#include "platform/foundation/Paths.h"
#include "tests/support/Bindings.h"
#include "tests/support/PumpableMainQueue.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/CountingAvatarPictures.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

using namespace contactdetailstest;

// The nickname, status and about text all contain markup characters. The window title shows the
// nickname as it is, while the pages must hold it escaped: the status "&amp;" becomes "&amp;amp;".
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
    // Closing only posts the deletion, and no event loop runs here, so the test delivers it
    // itself. The window pointer must not be used after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    long long code = 0;
    addCallback(addContext, &code);
    EXPECT_TRUE(alerts.alerts().empty());
}

// A contact who shares nothing of his place: the Location tab says so, as a group's does,
// rather than stay a blank page.
TEST_F(ContactDetailTest, LocationTabOfAContactWhoSharesNoLocationSaysItIsNotAvailable) {
    // Here bob has no data map at all, unlike the page test that starts from an empty one.
    ASSERT_EQ(bob->userData(), nullptr);
    auto* window = new profile::ContactDetailWindow(alerts);
    window->controller().setContactWithHandle(bob);
    EXPECT_TRUE(window->pageHTML(2).contains(QStringLiteral("Location Not Available")));
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ContactDetailTest, TheWindowsAvatarIsDecodedOnceAwayFromTheMainThread) {
    qvtest::PumpableMainQueue main;
    // Work meant for the main thread goes to this queue and waits there until the test pumps it.
    const qvtest::ScopedMainQueue bound(main);
    const qvtest::TempFolder root("qv-contact-window");
    // The avatar file is written below this folder. The override is global, so it is cleared again
    // at the end.
    platform::Paths::SetRootOverride(root.path());
    VX_SERVICEDATA account{};
    account.uFlags = VX_SERVICEDATA::kUserName;
    account.szUserName = "demo";
    api::VX_UpdateService(myService, &account);
    // Reads the record back for its szHash, which the test does not set itself but needs for the
    // avatar file.
    api::VX_GetServiceInfo(myService, &account);
    // The picture belongs to id 42, bob's. At 300 x 300 both sides are above the 52 the window
    // tests for, so it does not count as too small.
    ASSERT_FALSE(qvtest::CountingAvatarPictures::writeAvatarFile(
                     account.szHash, "42", qvtest::CountingAvatarPictures::png(300, 300, Qt::red))
                     .isEmpty());
    // Declared before the window, which keeps a reference to this cache and so has to be destroyed
    // first.
    qvtest::CountingAvatarPictures pictures;
    {
        profile::ContactDetailWindow window(alerts, nullptr, pictures.cache());
        // This window is on the stack, so it must not delete itself when closed.
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.controller().setContactWithHandle(bob);
        const auto shown = [&window] {
            const QImage image = window.avatarView().pixmap().toImage();
            return image.pixelColor(image.width() / 2, image.height() / 2);
        };
        EXPECT_NE(shown(), QColor(Qt::red));
        // The order matters: the decode has to finish before its result can be waiting in the
        // queue for pump() to deliver.
        pictures.waitForDecodes();
        main.pump();
        EXPECT_EQ(shown(), QColor(Qt::red));

        // The window is refreshed after each change of presence. The picture has to come from the
        // cache each time, so the decode count below stays at 1.
        for (const int status : {1, 2, 0, 1}) {
            VX_CONTACTDATA presence{};
            presence.uFlags = VX_CONTACTDATA::kOnlineStatus;
            presence.nOnlineStatus = status;
            api::VX_UpdateContact(bob, &presence, false);
            window.controller().update();
        }
        pictures.waitForDecodes();
        main.pump();
        EXPECT_EQ(shown(), QColor(Qt::red));
    }
    EXPECT_EQ(pictures.decodes(), 1);
    EXPECT_EQ(pictures.decodesOnMainThread(), 0);
    platform::Paths::SetRootOverride({});
}

} // namespace
