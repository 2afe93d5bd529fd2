/*
 * Checks what needs an application object: sounds built from synthesised wave files, the
 * notification window and its banner, and the D-Bus client. Window tests build NotificationsWindow
 * over a FakeStore and read back the table, the recorded link actions and the calls on the button
 * host. Desktop tests give a fake server and the client separate connections to one private bus,
 * then follow a notification from posting through activation to closing. Replies and signals cross
 * that bus asynchronously, so these tests poll with the QTRY macros before reading state. The last
 * one joins the real client to the message handler.
 */
#include "core/api/ApiEvents.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Message.h"
#include "tests/support/TestApplication.h"
#include "tests/support/core/ConversationFixture.h"
#include "ui/quorvane/notifications/ChatWindowsOpener.h"
#include "ui/quorvane/notifications/FreedesktopNotifications.h"
#include "ui/quorvane/notifications/Notifications.h"
#include "ui/quorvane/notifications/NotificationsComponent.h"
#include "ui/quorvane/notifications/NotificationsWindow.h"
#include "ui/quorvane/notifications/QtSystemSounds.h"
#include "ui/quorvane/notifications/ToneSynthesiser.h"
#include "ui/quorvane/notifications/VXNotificationButtonCell.h"
#include "ui/quorvane/notifications/VXNotificationUI.h"
#include "ui/quorvane/notifications/VXTone.h"
#include "ui/quorvane/notifications/tests/FakeNotificationServer.h"
#include "ui/quorvane/notifications/tests/NotificationFakes.h"

#include "platform/appkit/PlainText.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

#include <cmath>
#include <memory>

namespace notificationstest {
namespace {

// ---- Tones ----

TEST(ToneSynthesiserTest, EveryToneIsAMonoSixteenBitWaveFile) {
    // The offsets follow the plain 44-byte wave header, with the samples right behind it. A file
    // of 44 bytes or less would have no sound, and reading the fields below from a shorter one
    // would run past its end, hence the ASSERT.
    for (const auto& [id, tone] : notifications::VXTone::tones()) {
        const QByteArray wav = notifications::ToneSynthesiser::wavFile(tone.filename());
        ASSERT_GT(wav.size(), 44) << id;
        EXPECT_TRUE(wav.startsWith("RIFF"));
        EXPECT_EQ(wav.mid(8, 8), QByteArray("WAVEfmt "));
        EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 20), 1); // PCM
        EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 22), 1); // mono
        EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24),
                  quint32(notifications::ToneSynthesiser::kSampleRate));
        EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 34), 16);
        // The first size leaves out the 8 bytes of the RIFF tag and the size itself, the second
        // the whole header: a 1044-byte file holds 1036 and 1000.
        EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(wav.size() - 8));
        EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), quint32(wav.size() - 44));
    }
    // A name that belongs to no tone yields an empty array, even when it is shaped like a path.
    EXPECT_TRUE(
        notifications::ToneSynthesiser::wavFile(QStringLiteral("../../etc/passwd")).isEmpty());
}

TEST(QtSystemSoundsTest, TonesAreWrittenOnceIntoAPrivateFolder) {
    (void)qvtest::testApplication<QApplication>();
    notifications::QtSystemSounds sounds;
    const auto* classic = notifications::VXTone::toneWithID(1);
    // Each call hands out its own id, even for the same tone, so one can be disposed of without
    // the other. Zero is kept for failure.
    const std::uint32_t first = sounds.createSound(*classic);
    const std::uint32_t again = sounds.createSound(*classic);
    ASSERT_NE(first, 0U);
    ASSERT_NE(again, 0U);
    EXPECT_NE(first, again);
    const QString folder = sounds.folder();
    ASSERT_FALSE(folder.isEmpty());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // st_mode also holds the file type, so the mask leaves just the permission bits: the owner may
    // do everything, group and others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0700U);
    // Two sounds were created but one file is there, so the second call used the file the first
    // had written.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              QStringList{QStringLiteral("sound_message_original.wav")});
    EXPECT_NE(sounds.effect(first), nullptr);
    sounds.dispose(first);
    EXPECT_EQ(sounds.effect(first), nullptr);
    sounds.play(first); // gone: nothing happens

    // There is no wave data for this file name, so no sound can be made and the id is 0.
    const notifications::VXTone unknown(9, QStringLiteral("None"), QStringLiteral("missing"),
                                        QStringLiteral("wav"));
    EXPECT_EQ(sounds.createSound(unknown), 0U);
}

// ---- Desktop notifications ----

TEST(FreedesktopNotificationsTest, TheBodyEscapesMarkup) {
    // The ampersand of an entity already in the text is escaped as well, so the reader sees what
    // was typed. Ampersands have to be replaced before the angle brackets, or the entities made
    // for the brackets would be escaped a second time.
    EXPECT_EQ(notifications::FreedesktopNotifications::escapedBody(
                  QStringLiteral("<b>Tom & Jerry</b> > &amp;")),
              QStringLiteral("&lt;b&gt;Tom &amp; Jerry&lt;/b&gt; &gt; &amp;amp;"));
}

// ---- The notification centre window on screen ----

class NotificationsWindowTest : public qvtest::ConversationFixture {
protected:
    NotificationsWindowTest() {
        (void)qvtest::testApplication<QApplication>();
        api::VX_SetVariableInt("connection.state", 100);
        banner_.setHost(&host_);
    }

    // banner_ is built from store_ and later given host_, so both are declared ahead of it: they
    // exist before it and are destroyed after it.
    FakeStore store_;
    RecordingButtonHost host_;
    notifications::VXNotificationUI banner_{store_};
    RecordingLinkActions actions_;
};

TEST_F(NotificationsWindowTest, TheTableListsTheStoreAndGrowsRowsToTheirText) {
    store_.fill(2, "https://example.org/a");
    // Six hundred letters without a space cannot fit on one line or break between words, so row 1
    // has to grow well past row 0, whose text stays short.
    store_.entries[1].message = std::string(600, 'w') + " end";
    notifications::NotificationsWindow window(store_, actions_, &banner_);
    // The native window does not exist until showWindow(); constructing the object alone puts
    // nothing on screen.
    EXPECT_EQ(window.windowHandle(), nullptr);
    window.showWindow();
    ASSERT_NE(window.windowHandle(), nullptr);
    QTableView* const table = window.tableView();
    ASSERT_EQ(table->model()->rowCount(), 2);
    (void)window.window()->grab();
    // Each round paints the window and then runs the event loop for 20 ms, so work queued by the
    // first paint is done before the second and the row heights have settled when they are read.
    QTest::qWait(20);
    (void)window.window()->grab();
    QTest::qWait(20);
    EXPECT_GE(table->rowHeight(0), 52);
    EXPECT_GT(table->rowHeight(1), table->rowHeight(0));
    // The delegate's height may be a fraction while table rows are whole pixels. Rounding up, say
    // 130.25 to 131, keeps the last line of text from being cut.
    EXPECT_EQ(table->rowHeight(1),
              static_cast<int>(std::ceil(window.controller().delegate().heightOfRow(1))));

    const QModelIndex first = table->model()->index(0, 0);
    // The signal is emitted directly, which spares the test from finding the row's place on
    // screen. Row 0 is the entry that fill() gave the link.
    emit table->doubleClicked(first);
    ASSERT_EQ(actions_.urls.size(), 1U);
    EXPECT_EQ(actions_.urls[0], QUrl(QStringLiteral("https://example.org/a")));

    window.clearAllButton()->click();
    EXPECT_EQ(store_.clears, 1);
    EXPECT_FALSE(window.window()->isVisible());
    // One click clears the store, closes the window and hides the banner. The list holds this
    // single call, so showing the window had not touched the button.
    EXPECT_EQ(host_.calls, std::vector<std::string>{"hide animated"});
}

TEST_F(NotificationsWindowTest, AnEmptyCentreShowsAGreyTextInPlaceOfTheTableAndNoClearAll) {
    notifications::NotificationsWindow window(store_, actions_, &banner_);
    window.showWindow();
    QLabel* const empty = window.emptyStateLabel();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), QStringLiteral("No Notifications"));
    EXPECT_EQ(empty->alignment(), Qt::AlignCenter);
    EXPECT_FALSE(window.tableView()->isVisible());
    // With nothing to clear the button is disabled rather than hidden.
    EXPECT_FALSE(window.clearAllButton()->isEnabled());

    // A notice arrives; its title is someone else's text, shown as written in its tool tip.
    store_.fill(1);
    store_.entries[0].title = "<img src=\"/dev/zero\">";
    // The store is changed first because the event makes the window read it again. No wait
    // follows, so the window has to be up to date when the emit returns.
    api::VX_EmitEvent("notifications/received", nullptr);
    EXPECT_FALSE(empty->isVisible());
    EXPECT_TRUE(window.tableView()->isVisible());
    EXPECT_TRUE(window.clearAllButton()->isEnabled());
    const QModelIndex row = window.tableView()->model()->index(0, 0);
    // Qt tool tips treat text that looks like HTML as rich text, so the title has to pass through
    // plainToolTip(). Accessible text is not rendered as markup and carries the title unchanged.
    EXPECT_EQ(row.data(Qt::ToolTipRole).toString(),
              platform::appkit::plainToolTip(QStringLiteral("<img src=\"/dev/zero\">")));
    EXPECT_EQ(row.data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("<img src=\"/dev/zero\">"));
}

TEST_F(NotificationsWindowTest, ScrollingToTheEndReadsTheNextPage) {
    constexpr int kPage = notifications::VXNotificationsDataSource::kPageSize;
    // Two full pages and a rest: one scroll to the end must add one page and leave the last 20
    // entries unread.
    store_.fill(2 * kPage + 20);
    notifications::NotificationsWindow window(store_, actions_, &banner_);
    window.showWindow();
    QTableView* const table = window.tableView();
    EXPECT_EQ(table->model()->rowCount(), kPage);
    table->scrollToBottom();
    EXPECT_EQ(table->model()->rowCount(), 2 * kPage);
    // Titles count from 1, so row 99 is "N100" with a page size of 50. The literal has to change
    // along with kPageSize.
    EXPECT_EQ(table->model()->index(2 * kPage - 1, 0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("N100"));
}

TEST(VXNotificationButtonCellTest, TheBannerIsABlueGradientUnderABlackLine) {
    (void)qvtest::testApplication<QApplication>();
    QPushButton button;
    button.resize(200, 30);
    button.setText(QStringLiteral("3 New Notifications"));
    notifications::VXNotificationButtonCell::install(button);
    const QImage normal = button.grab().toImage();
    EXPECT_EQ(normal.pixelColor(100, 0), QColor(Qt::black));
    // Column 3 lies clear of the centred caption, so both samples show the background: row 2 just
    // under the black line, row 28 near the lower edge. The greater green value at the top proves
    // the gradient.
    const QColor top = normal.pixelColor(3, 2);
    const QColor bottom = normal.pixelColor(3, 28);
    EXPECT_GT(top.blue(), 200);
    EXPECT_GT(top.green(), bottom.green());

    // setDown() gives the pressed look without a mouse event; the same spot must then be darker in
    // green.
    button.setDown(true);
    const QImage pressed = button.grab().toImage();
    EXPECT_LT(pressed.pixelColor(3, 2).green(), top.green());
}

// ---- The start-up components ----

TEST_F(NotificationsWindowTest, ComponentsMakeTheSharedObjectsFromStartToStop) {
    FakeConversationRows rows;
    notifications::NotificationsComponent handler({}, rows);
    EXPECT_EQ(handler.name(), "notification handler");
    handler.start();
    EXPECT_EQ(notifications::Notifications::instance(), handler.notifications());
    // The comparison above would also hold if both pointers were null, so the object is checked by
    // itself.
    EXPECT_NE(handler.notifications(), nullptr);
    handler.stop();
    EXPECT_EQ(notifications::Notifications::instance(), nullptr);
}

} // namespace
} // namespace notificationstest

namespace notificationstest {
namespace {

// ---- Desktop notifications over D-Bus, against a fake server on a bus of the test's own ----

class DesktopNotificationsTest : public qvtest::ConversationFixture {
protected:
    DesktopNotificationsTest() { (void)qvtest::testApplication<QApplication>(); }

    void SetUp() override {
        // A skip here keeps the test body from running, but TearDown() still runs; it then resets
        // two null pointers, which does nothing.
        if (!bus_.running()) {
            GTEST_SKIP() << "no dbus-daemon";
        }
        // The server comes first so that it is already on the bus when the client is constructed.
        server_ = std::make_unique<FakeNotificationServer>(bus_.connect(QStringLiteral("server")));
        notifier_ = std::make_unique<notifications::FreedesktopNotifications>(
            bus_.connect(QStringLiteral("client")));
    }
    // The client goes while its server is still there, and both go before bus_, which is destroyed
    // with the fixture's members.
    void TearDown() override {
        notifier_.reset();
        server_.reset();
    }

    PrivateBus bus_;
    std::unique_ptr<FakeNotificationServer> server_;
    std::unique_ptr<notifications::FreedesktopNotifications> notifier_;
};

class RecordingDelegate final : public notifications::UserNotificationCenterDelegate {
public:
    void didActivateNotification(const notifications::DeliveredNotification& n) override {
        activated.push_back(n);
    }
    std::vector<notifications::DeliveredNotification> activated;
};

// The desktop shows a notification with the name and icon of the program's desktop entry.
TEST_F(DesktopNotificationsTest, NotificationsNameTheProgramsDesktopEntry) {
    // The desktop file name belongs to the whole process, so it is put back for later tests, and
    // before the wait below, which can leave the function early. Changing it between the two posts
    // also shows that it is read during each delivery, not when the notifier is made.
    const QString before = QGuiApplication::desktopFileName();
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvane"));
    notifier_->deliverNotification({QStringLiteral("Tom"), QStringLiteral("hi"), false, 7});
    QGuiApplication::setDesktopFileName(QString());
    notifier_->deliverNotification({QStringLiteral("Tom"), QStringLiteral("bye"), false, 7});
    QGuiApplication::setDesktopFileName(before);
    QTRY_COMPARE(server_->posted.size(), std::size_t{2});
    EXPECT_EQ(server_->posted[0].appIcon, QStringLiteral("quorvane"));
    EXPECT_EQ(server_->posted[0].hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("quorvane"));
    EXPECT_EQ(server_->posted[0].hints.value(QStringLiteral("category")).toString(),
              QStringLiteral("im.received"));
    // Without an entry, neither.
    EXPECT_TRUE(server_->posted[1].appIcon.isEmpty());
    EXPECT_FALSE(server_->posted[1].hints.contains(QStringLiteral("desktop-entry")));
}

TEST_F(DesktopNotificationsTest, PostsWithAnEscapedBodyAndReportsActivationAndClosing) {
    RecordingDelegate delegate;
    notifier_->setDelegate(&delegate);
    EXPECT_TRUE(notifier_->available());
    notifier_->deliverNotification(
        {QStringLiteral("Tom & <Jerry>"), QStringLiteral("<a href='x'>hi</a> & bye"), false, 7});
    notifier_->deliverNotification({QStringLiteral("Hikers"), QStringLiteral("up"), true, 500});
    // Waiting on the client rather than the server matters: an entry appears here once the
    // server's reply has brought its id, and an activation can be matched only after that. By then
    // the server has both posts, so its list needs no wait.
    QTRY_COMPARE(notifier_->delivered().size(), std::size_t{2});
    ASSERT_EQ(server_->posted.size(), 2U);
    EXPECT_EQ(server_->posted[0].appName, QStringLiteral("Quorvane"));
    // The summary is plain text in the desktop notification protocol and goes out as it is; the
    // body may carry markup and is therefore escaped.
    EXPECT_EQ(server_->posted[0].summary, QStringLiteral("Tom & <Jerry>"));
    EXPECT_EQ(server_->posted[0].body, QStringLiteral("&lt;a href='x'&gt;hi&lt;/a&gt; &amp; bye"));
    // "default" is the action a desktop invokes when the notification itself is clicked; without
    // it in the list there would be no activation.
    EXPECT_TRUE(server_->posted[0].actions.contains(QStringLiteral("default")));

    const uint first = server_->posted[0].id;
    const uint second = server_->posted[1].id;
    // Signals on one connection keep their order, so once "default" has been reported, "other" has
    // been handled too, and a count of 1 shows that it was ignored.
    server_->invokeAction(first, QStringLiteral("other"));
    server_->invokeAction(first, QStringLiteral("default"));
    QTRY_COMPARE(delegate.activated.size(), std::size_t{1});
    EXPECT_EQ(delegate.activated[0].id, first);
    EXPECT_EQ(delegate.activated[0].content.sourceId, 7);
    EXPECT_FALSE(delegate.activated[0].content.isGroup);

    notifier_->removeDeliveredNotification(first);
    QTRY_COMPARE(server_->closeRequests, std::vector<uint>{first});
    server_->closed(second, 2);
    QTRY_VERIFY(notifier_->delivered().empty());
    // A closed notification can no longer be activated.
    server_->invokeAction(second, QStringLiteral("default"));
    // Something that must not happen cannot be polled for, so the signal gets a fixed 50 ms to
    // arrive.
    QTest::qWait(50);
    EXPECT_EQ(delegate.activated.size(), 1U);
}

TEST_F(DesktopNotificationsTest, AMessageToAClosedChatPostsOnceAndItsActivationOpensTheChat) {
    Q::Contact* const bob = contact(7);
    bob->nickname = "Bob";
    api::VX_SetVariableInt("connection.state", 100);
    RecordingSounds sounds;
    RecordingChats chats;
    FakeConversationRows rows;
    notifications::NotificationPorts ports;
    ports.sounds = &sounds;
    ports.center = notifier_.get();
    ports.chats = &chats;
    ports.rows = &rows;
    // The ports hold plain pointers, so the fakes are declared before the handler and outlive it.
    // No voice player maker is set, since a text message with default settings needs none.
    notifications::Notifications handler(std::move(ports));

    Q::Message* const message = receivedMessage(bob, me(), "text/plain", "See you <there>");
    api::VX_EmitEvent("messages.new.complete", message);
    message->release();
    QTRY_COMPARE(server_->posted.size(), std::size_t{1});
    EXPECT_EQ(server_->posted[0].summary, QStringLiteral("Bob"));
    EXPECT_EQ(server_->posted[0].body, QStringLiteral("See you &lt;there&gt;"));
    ASSERT_EQ(chats.opened.size(), 1U);
    EXPECT_EQ(chats.opened[0].kind, 'M');

    // The posted list fills before the client knows the id from the reply, so the activation has
    // to wait for the client's own entry.
    QTRY_COMPARE(notifier_->delivered().size(), std::size_t{1});
    server_->invokeAction(server_->posted[0].id, QStringLiteral("default"));
    QTRY_COMPARE(chats.opened.size(), std::size_t{2});
    EXPECT_EQ(chats.opened[1].kind, 'C');
    // The chat is found through the notification's source id, 7, which leads back to the same
    // contact object.
    EXPECT_EQ(chats.opened[1].target, bob);
    // Activation also takes the notification off the desktop, by the id the server gave it.
    QTRY_COMPARE(server_->closeRequests, std::vector<uint>{server_->posted[0].id});
}

} // namespace
} // namespace notificationstest
