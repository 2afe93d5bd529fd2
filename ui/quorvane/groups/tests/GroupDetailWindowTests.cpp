// The group page's window in the web engine: what the controller decides reaches its pages as
// text, however the server's text is written.

#include "ui/quorvane/groups/tests/GroupsFixture.h"

#include "core/api/ApiGroups.h"
#include "core/api/Group.h"
#include "platform/foundation/Paths.h"
#include "tests/support/Bindings.h"
#include "tests/support/PumpableMainQueue.h"
#include "tests/support/RunEvents.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/CountingAvatarPictures.h"
#include "tests/support/web/PageScript.h"
#include "ui/quorvane/groups/GroupDetailController.h"
#include "ui/quorvane/groups/GroupDetailWindow.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <gtest/gtest.h>

namespace {

class GroupDetailWindowTest : public groupstest::GroupsFixture {
protected:
    // Reads the document as the engine built it, so a test sees the effect of the markup and not
    // just the HTML that was handed over.
    static QVariant js(QWebEnginePage& page, const QString& script) {
        return qvtest::pageScript(page, script);
    }
};

TEST_F(GroupDetailWindowTest, ServerTextShowsAsTextOnThePageAndInTheTitle) {
    groups::GroupDetailWindow window(alerts_, {});
    const char* const texts[] = {"<b>bold</b>", "<script>document.title='x'</script>",
                                 "Tea &amp; cake", "<img src=x onerror=alert(1)>"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Q::Group* group = makeFoundGroup(7001, text, 3);
        group->description = text;
        window.controller().setGroupWithHandle(group);
        // The page loads asynchronously. Without this wait the scripts below could read the
        // document of the previous text.
        ASSERT_TRUE(qvtest::runEventsUntil([&] { return window.pageIsCurrent(0); }));
        EXPECT_EQ(window.windowTitle(), QString::fromUtf8(text));
        QWebEnginePage& page = *window.page(0);
        // Value 0 is the group's id, so the slice from 1 up to 3 takes name and description,
        // joined by a bar.
        EXPECT_EQ(js(page, QStringLiteral("Array.prototype.map.call(document.querySelectorAll("
                                          "'.fieldText'),function(f){return f.textContent;})"
                                          ".slice(1,3).join('|')"))
                      .toString(),
                  QString::fromUtf8(text) + u'|' + QString::fromUtf8(text));
        // Counts the elements the texts would have created had they been parsed as markup.
        EXPECT_EQ(js(page, QStringLiteral("document.querySelectorAll('form b, form script, "
                                          "form img').length"))
                      .toInt(),
                  0);
    }
    EXPECT_EQ(window.joinLeaveButton().text(), QStringLiteral("Join"));
    EXPECT_EQ(window.muteButton().text(), QStringLiteral("Mute"));
}

TEST_F(GroupDetailWindowTest, TheAvatarIsDecodedOnceAwayFromTheMainThread) {
    // Work sent to the main queue waits here until pump() is called, so the test decides when a
    // decoded picture is delivered.
    qvtest::PumpableMainQueue main;
    const qvtest::ScopedMainQueue bound(main);
    const qvtest::TempFolder root("qv-group-window");
    // Must be set before the avatar file is written and looked up, so that both use the temporary
    // folder.
    platform::Paths::SetRootOverride(root.path());
    ASSERT_FALSE(
        qvtest::CountingAvatarPictures::writeAvatarFile(
            accountHash(), "group7001", qvtest::CountingAvatarPictures::png(300, 300, Qt::green))
            .isEmpty());
    Q::Group* const group = makeOwnGroup(7001, "Hikers");
    qvtest::CountingAvatarPictures pictures;
    {
        groups::GroupDetailWindow window(alerts_, {}, pictures.cache());
        window.controller().setGroupWithHandle(group);
        const auto shown = [&window] {
            return window.avatarView().pixmap().toImage().pixelColor(80, 80);
        };
        // Nothing has been pumped yet, so the view cannot have the file's picture.
        EXPECT_NE(shown(), QColor(Qt::green));
        // The order matters: the decode has to finish before the pump can deliver its result.
        pictures.waitForDecodes();
        main.pump();
        EXPECT_EQ(shown(), QColor(Qt::green));

        // The member count changes five times but the avatar does not, so the picture must stay
        // and the decode count below must remain 1.
        for (int change = 0; change < 5; ++change) {
            group->setReportedMemberCount(change);
            group->notifyChanged();
            window.controller().setGroupWithHandle(group);
        }
        pictures.waitForDecodes();
        main.pump();
        EXPECT_EQ(shown(), QColor(Qt::green));
    }
    EXPECT_EQ(pictures.decodes(), 1);
    EXPECT_EQ(pictures.decodesOnMainThread(), 0);
    // The override is static and would otherwise still point later tests at this test's folder.
    platform::Paths::SetRootOverride({});
}

} // namespace
