#include "platform/web/RendererWatchdog.h"
#include "tests/support/RunEvents.h"
#include "tests/support/TempFolder.h"
#include "tests/support/core/StoreFixture.h"
#include "tests/support/web/PageScript.h"
#include "tests/support/web/WebEngineApplication.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/ServiceHosts.h"
#include "ui/quorvane/chatlog/ChatLogSchemes.h"
#include "ui/quorvane/media/MessagePackTileViews.h"
#include "ui/quorvane/media/MessagePackTiles.h"
#include "ui/quorvane/media/MessagePackTrayWidget.h"
#include "ui/quorvane/media/PackEntryRequestFilter.h"
#include "ui/quorvane/peercontent/PeerContentRoom.h"

#include "platform/web/ImageMessageURLProtocol.h"

#include <unistd.h>

#include <QLayout>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

class NoWeb final : public media::CachedWebGet {
public:
    Ticket get(const QUrl& url, double /*seconds*/, Completion done) override {
        urls.push_back(url);
        waiting.push_back(std::move(done));
        return urls.size();
    }
    void cancel(Ticket /*ticket*/) override {}
    void removeCachedResponse(const QUrl& /*url*/) override {}
    std::vector<QUrl> urls;
    std::vector<Completion> waiting;
};

// The chat connection's picture requests, answered at once with "not found".
class RecordingFetcher final : public web::ImageMessageFetcher {
public:
    std::uint64_t fetch(const QString& url, bool /*thumbnail*/, Completion completion) override {
        urls.push_back(url);
        completion(2, {});
        return urls.size();
    }
    void clearCompletion(std::uint64_t /*ticket*/) override {}
    std::vector<QString> urls;
};

class Host final : public media::MessagePackTrayHost {
public:
    [[nodiscard]] ServiceHandle* service() const override { return nullptr; }
    [[nodiscard]] Q::Contactable* target() const override { return nullptr; }
    [[nodiscard]] ui::AlertPresenter& alerts() override { return alerts_; }
    [[nodiscard]] const void* sheetWindow() const override { return nullptr; }
    void toggleMessagePacks() override {}
    void setComposerBarEnabled(bool /*enabled*/) override {}
    void showOutgoingRichMessage(Q::Message* /*message*/) override {}
    void scrollLogToBottom() override {}
    void openURL(const QString& url) override { urls.push_back(url); }
    ui::RecordingAlertPresenter alerts_;
    std::vector<QString> urls;
};

std::shared_ptr<ui::VXMessagePack> pack(int id, const char* name, bool expired) {
    auto made = std::make_shared<ui::VXMessagePack>();
    made->setPackID(id);
    made->setName(QString::fromUtf8(name));
    made->setPurchased(true);
    made->setIsExpired(expired);
    return made;
}

QImage redSquare() {
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

class MessagePackWidgetTest : public qvtest::StoreFixture {
protected:
    MessagePackWidgetTest() {
        panel_.resize(500, 150);
        panel_.show();
        panel_.layout()->activate();
    }

    // The application comes before the panel.
    QApplication& application_ = qvtest::webEngineApplication();
    Host host_;
    NoWeb web_;
    qvtest::TempFolder folder_{"qv-pack"};
    const QString withheldFile_ = QString::fromStdString(folder_.path()) + "/WithheldMessages";
    peercontent::PeerContentRoom room_{withheldFile_};
    media::MessagePackTrayWidget panel_{host_, {}, room_, &web_};
};

// The text a page shows, waited for.
QString textOf(QWebEngineView* view) {
    QString shown;
    bool done = false;
    view->page()->toPlainText([&](const QString& value) {
        shown = value;
        done = true;
    });
    EXPECT_TRUE(qvtest::runEventsUntil([&] { return done; }, 30000));
    return shown;
}

// What a script gives in the page, waited for.
QString scriptResult(QWebEngineView* view, const QString& script) {
    QString result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant& value) {
        result = value.toString();
        done = true;
    });
    EXPECT_TRUE(qvtest::runEventsUntil([&] { return done; }, 30000));
    return result;
}

TEST_F(MessagePackWidgetTest, TilesShowNamesIconsAndDimExpiredPacks) {
    const auto current = pack(1, "Greetings", false);
    const auto expired = pack(2, "Old & gone", true);
    const auto iconless = pack(3, "No icon", false);
    panel_.setPacks({media::VXGetMoreMessagePacksItem::item(), current, expired, iconless});
    const auto tiles = panel_.tiles();
    ASSERT_EQ(tiles.size(), 4U);
    // "Get More" brings its picture along; nothing is fetched for it.
    EXPECT_EQ(tiles[0]->nameText(), "Get More");
    EXPECT_TRUE(tiles[0]->hasIcon());
    EXPECT_EQ(tiles[0]->iconAlpha(), 1.0);
    EXPECT_EQ(tiles[2]->nameText(), "Old & gone");
    EXPECT_DOUBLE_EQ(tiles[2]->iconAlpha(), 0.33);
    EXPECT_EQ(tiles[1]->iconAlpha(), 1.0);
    EXPECT_FALSE(tiles[3]->hasIcon());
    EXPECT_EQ(tiles[3]->nameText(), "No icon");

    // A decoded icon reaches only the tile that still shows its pack.
    tiles[1]->iconDecoded(expired, redSquare());
    EXPECT_FALSE(tiles[1]->hasIcon());
    tiles[1]->iconDecoded(current, redSquare());
    EXPECT_TRUE(tiles[1]->hasIcon());
    tiles[1]->setItem(iconless);
    EXPECT_FALSE(tiles[1]->hasIcon());
    tiles[1]->iconDecoded(current, redSquare());
    EXPECT_FALSE(tiles[1]->hasIcon());
}

TEST_F(MessagePackWidgetTest, AClickSelectsATileAndADoubleClickChoosesIt) {
    panel_.setPacks({media::VXGetMoreMessagePacksItem::item(), pack(7, "Greetings", false)});
    const auto tiles = panel_.tiles();
    QTest::mouseClick(tiles[1], Qt::LeftButton);
    EXPECT_TRUE(tiles[1]->selected());
    EXPECT_FALSE(tiles[0]->selected());
    EXPECT_TRUE(web_.urls.empty());
    QTest::mouseClick(tiles[0], Qt::LeftButton);
    EXPECT_TRUE(tiles[0]->selected());
    EXPECT_FALSE(tiles[1]->selected());

    QTest::mouseDClick(tiles[0], Qt::LeftButton);
    EXPECT_EQ(host_.urls.size(), 1U);
    EXPECT_TRUE(web_.urls.empty());
    QTest::mouseDClick(tiles[1], Qt::LeftButton);
    ASSERT_EQ(web_.urls.size(), 1U);
    EXPECT_TRUE(web_.urls[0].toString().endsWith("message_pack_id=7"));
    EXPECT_EQ(host_.urls.size(), 1U);
}

TEST_F(MessagePackWidgetTest, ReturnOpensTheSelectedTileAsADoubleClickDoes) {
    panel_.setPacks({media::VXGetMoreMessagePacksItem::item(), pack(7, "Greetings", false)});
    const auto tiles = panel_.tiles();
    // Nothing selected: nothing opens.
    QTest::keyClick(tiles[1], Qt::Key_Return);
    EXPECT_TRUE(web_.urls.empty());
    EXPECT_TRUE(host_.urls.empty());

    QTest::mouseClick(tiles[1], Qt::LeftButton);
    // A held key, or one with a modifier, is not the user's Return on the tile.
    QTest::keyClick(tiles[1], Qt::Key_Return, Qt::ControlModifier);
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(tiles[1], &held);
    EXPECT_TRUE(web_.urls.empty());
    // The key reaches the tray from the tile, or from the list that holds the focus.
    QTest::keyClick(tiles[1], Qt::Key_Return);
    ASSERT_EQ(web_.urls.size(), 1U);
    EXPECT_TRUE(web_.urls[0].toString().endsWith("message_pack_id=7"));

    panel_.showPage(media::MessagePackTrayView::kPackListPage);
    QTest::mouseClick(tiles[0], Qt::LeftButton);
    QTest::keyClick(tiles[0]->parentWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(host_.urls.size(), 1U);
    EXPECT_EQ(web_.urls.size(), 1U);
}

TEST_F(MessagePackWidgetTest, EntriesStandSideBySideAndSlideIntoSight) {
    panel_.showPage(media::MessagePackTrayView::kEntriesPage);
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return panel_.entryContainer().width() == 400; }));
    panel_.setMessages({ui::VXMessagePackMessage(1, 1, "a", "<p>a</p>"),
                        ui::VXMessagePackMessage(2, 1, "b", "<p>b</p>"),
                        ui::VXMessagePackMessage(3, 1, "c", "<p>c</p>")});
    const auto& views = panel_.entryViews();
    ASSERT_EQ(views.size(), 3U);
    std::vector<QRect> frames;
    for (QWebEngineView* view : views) {
        frames.push_back(view->geometry());
    }
    EXPECT_EQ(frames, (std::vector<QRect>{QRect(10, 0, 380, 140), QRect(410, 0, 380, 140),
                                          QRect(810, 0, 380, 140)}));
    EXPECT_FALSE(views[0]->isHidden());
    EXPECT_TRUE(views[1]->isHidden());

    panel_.scrollToMessage(1);
    ASSERT_TRUE(
        qvtest::runEventsUntil([&] { return views[1]->x() == 10 && views[0]->isHidden(); }));
    EXPECT_EQ(views[0]->x(), -390);
    EXPECT_EQ(views[2]->x(), 410);
    EXPECT_FALSE(views[1]->isHidden());
    EXPECT_TRUE(views[2]->isHidden());
}

// Return in an entry's one-line field presses Send, the page's default button (here it finds
// no connection and says so); Return in a text area breaks the line and sends nothing.
TEST_F(MessagePackWidgetTest, ReturnInAnEntrysFieldPressesSendButNotInATextArea) {
    panel_.showPage(media::MessagePackTrayView::kEntriesPage);
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return panel_.entryContainer().width() == 400; }));
    panel_.controller().requestMessagesForPack(*pack(1, "Greetings", false));
    ASSERT_EQ(web_.waiting.size(), 1U);
    web_.waiting[0](media::CachedWebReply{
        true,
        0,
        {},
        R"([{"name":"message_entries","value":[{"name":"message_entry","value":{)"
        R"("message_pack_entry_id":1,"message_pack_id":1,"name":"to","content":)"
        R"("<input id=f name=to maxlength=20><textarea id=t></textarea>"}}]}])",
        false});
    ASSERT_EQ(panel_.currentPage(), media::MessagePackTrayView::kEntriesPage);
    ASSERT_EQ(panel_.entryViews().size(), 1U);
    QWebEngineView& view = *panel_.entryViews()[0];
    view.setFocus();
    const auto script = [&view](const QString& text) {
        return qvtest::pageScript(*view.page(), text, QWebEngineScript::MainWorld);
    };
    const auto focusOn = [&](const char* id) {
        return qvtest::runEventsUntil([&] {
            return script(QStringLiteral("(function(){var e=document.getElementById('%1');"
                                         "if(!e)return false;e.focus();"
                                         "return document.activeElement===e;})()")
                              .arg(QLatin1String(id)))
                       .toBool() &&
                   view.focusProxy() != nullptr;
        });
    };

    ASSERT_TRUE(focusOn("t"));
    QTest::keyClick(view.focusProxy(), Qt::Key_Return);
    EXPECT_TRUE(qvtest::runEventsUntil([&] {
        return script(QStringLiteral("document.getElementById('t').value")).toString() ==
               QStringLiteral("\n");
    }));
    EXPECT_TRUE(host_.alerts_.alerts().empty());

    ASSERT_TRUE(focusOn("f"));
    QTest::keyClick(view.focusProxy(), Qt::Key_Return);
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return !host_.alerts_.alerts().empty(); }));
    EXPECT_EQ(host_.alerts_.alerts()[0].informativeText,
              QStringLiteral("You are not currently connected to this service."));
    // Shift+Return is no press of the default button.
    QTest::keyClick(&panel_, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(host_.alerts_.alerts().size(), 1U);
    EXPECT_FALSE(panel_.isEntryWithheld(0));
}

// Entries whose scripts run away (a loop, memory without end) have their renderers ended and
// show a sentence with scripts off; the entry beside them goes on answering. The entries are
// held back for good: shown again, or by a program started again (another store on the same
// file), they never run. The renderers' bound is lowered for the test, which also ends a
// renderer past 1.25 GiB itself so that a failing run cannot take the machine. The memory
// entry grows in large steps: a page out of sight runs its timers once a second.
TEST_F(MessagePackWidgetTest, EntriesThatRunAwayAreEndedAndHeldBackForGood) {
    const web::RendererWatchdog::Limits limits = web::RendererWatchdog::defaultLimits();
    web::RendererWatchdog::Limits low = limits;
    low.memoryBytes = std::int64_t{384} << 20;
    web::RendererWatchdog::setDefaultLimits(low);

    const std::vector<ui::VXMessagePackMessage> entries{
        ui::VXMessagePackMessage(1, 1, "loop", "<p>loop</p><script>for(;;){}</script>"),
        ui::VXMessagePackMessage(
            2, 1, "memory",
            "<p>memory</p><script>var kept=[];function grow(){if(kept.length>=12)return;"
            "var b=new Uint8Array(128<<20);b.fill(7);kept.push(b);setTimeout(grow,0);}grow();"
            "</script>"),
        ui::VXMessagePackMessage(3, 1, "fine", "<p id=fine>fine</p>")};
    panel_.showPage(media::MessagePackTrayView::kEntriesPage);
    panel_.setMessages(entries);
    const auto& views = panel_.entryViews();
    ASSERT_EQ(views.size(), 3U);

    int safetyKills = 0;
    QTimer safety;
    QObject::connect(&safety, &QTimer::timeout, [&] {
        for (QWebEngineView* view : panel_.entryViews()) {
            const qint64 pid = view->page()->renderProcessPid();
            if (web::RendererWatchdog::residentBytes(pid) > (std::int64_t{1280} << 20)) {
                ++safetyKills;
                ::kill(static_cast<pid_t>(pid), SIGKILL);
            }
        }
    });
    safety.start(20);
    const auto text = [](QWebEngineView* view) { return textOf(view); };
    const QString sentence = QString::fromLatin1(peercontent::kWithheldEntrySentence);
    EXPECT_TRUE(qvtest::runEventsUntil(
        [&] {
            return panel_.isEntryWithheld(0) && panel_.isEntryWithheld(1) &&
                   text(views[0]) == sentence && text(views[1]) == sentence;
        },
        60000));
    safety.stop();
    EXPECT_EQ(safetyKills, 0);
    EXPECT_FALSE(panel_.isEntryWithheld(2));
    QString fine;
    views[2]->page()->runJavaScript(QStringLiteral("document.getElementById('fine').textContent"),
                                    [&](const QVariant& value) { fine = value.toString(); });
    EXPECT_TRUE(qvtest::runEventsUntil([&] { return fine == QStringLiteral("fine"); }, 30000));
    web::RendererWatchdog::setDefaultLimits(limits);

    // Shown again, and by a program started again: held back before anything runs.
    peercontent::PeerContentRoom restarted(withheldFile_);
    media::MessagePackTrayWidget restartedPanel(host_, {}, restarted, &web_);
    for (media::MessagePackTrayWidget* panel : {&panel_, &restartedPanel}) {
        panel->setMessages(entries);
        const auto& shown = panel->entryViews();
        ASSERT_EQ(shown.size(), 3U);
        const auto scripts = [&](std::size_t i) {
            return shown[i]->page()->settings()->testAttribute(
                QWebEngineSettings::JavascriptEnabled);
        };
        EXPECT_FALSE(scripts(0));
        EXPECT_FALSE(scripts(1));
        EXPECT_TRUE(scripts(2));
        EXPECT_TRUE(qvtest::runEventsUntil(
            [&] {
                return panel->isEntryWithheld(0) && panel->isEntryWithheld(1) &&
                       text(shown[0]) == sentence;
            },
            30000));
        EXPECT_FALSE(panel->isEntryWithheld(2));
    }
}

// A runaway that waits before it starts, among other entries: only the culprit is ended and
// held back (its mark names its pack, number and content); the entries beside it go on
// showing their own content, also after the panel is made again on the same store. The same
// content in another pack is another message.
TEST_F(MessagePackWidgetTest, ADelayedRunawayAmongOtherEntriesHoldsBackOnlyItself) {
    const QString late = QStringLiteral(
        "<p id=fine>late</p><script>setTimeout(function(){for(;;){}},1500);</script>");
    const std::vector<ui::VXMessagePackMessage> entries{
        ui::VXMessagePackMessage(1, 1, "first", "<p id=fine>first</p>"),
        ui::VXMessagePackMessage(2, 1, "late", late),
        ui::VXMessagePackMessage(3, 1, "last", "<p id=fine>last</p>")};
    panel_.showPage(media::MessagePackTrayView::kEntriesPage);
    panel_.setMessages(entries);
    const auto& views = panel_.entryViews();
    ASSERT_EQ(views.size(), 3U);
    RecordProperty("rendererPids", QStringLiteral("%1,%2,%3")
                                       .arg(views[0]->page()->renderProcessPid())
                                       .arg(views[1]->page()->renderProcessPid())
                                       .arg(views[2]->page()->renderProcessPid())
                                       .toStdString());
    const QString sentence = QString::fromLatin1(peercontent::kWithheldEntrySentence);
    ASSERT_TRUE(qvtest::runEventsUntil(
        [&] { return panel_.isEntryWithheld(1) && textOf(views[1]) == sentence; }, 60000));
    for (const std::size_t i : {std::size_t{0}, std::size_t{2}}) {
        EXPECT_FALSE(panel_.isEntryWithheld(i));
        EXPECT_TRUE(qvtest::runEventsUntil([&] {
            return scriptResult(views[i], QStringLiteral("document.getElementById('fine')&&"
                                                         "document.getElementById('fine')"
                                                         ".textContent")) == entries[i].name();
        }));
    }

    // Made again on the store: the culprit alone is held back before anything runs; the same
    // content in another pack runs.
    peercontent::PeerContentRoom restarted(withheldFile_);
    media::MessagePackTrayWidget again(host_, {}, restarted, &web_);
    again.setMessages(
        {entries[0], entries[1], entries[2], ui::VXMessagePackMessage(2, 2, "copy", late)});
    const auto scripts = [&](std::size_t i) {
        return again.entryViews()[i]->page()->settings()->testAttribute(
            QWebEngineSettings::JavascriptEnabled);
    };
    EXPECT_TRUE(scripts(0));
    EXPECT_FALSE(scripts(1));
    EXPECT_TRUE(scripts(2));
    EXPECT_TRUE(scripts(3));
}

// A script that spins for 1.4 s, yields a moment and spins again answers every heartbeat in
// time, but holds a core: it is ended over the processor window, and the entry beside it goes
// on. The share of a core the spinner gets depends on how busy the machine is (on a loaded
// one, a fraction), so the test asks 15 % of a 4 s window rather than the program's 60 % of
// 10 s; the idle entry takes next to nothing.
TEST_F(MessagePackWidgetTest, AnEntryThatSpinsAndYieldsIsEndedOverItsWindow) {
    const web::RendererWatchdog::Limits limits = web::RendererWatchdog::defaultLimits();
    web::RendererWatchdog::Limits low = limits;
    low.windowMs = 4000;
    low.cpuPercent = 15;
    web::RendererWatchdog::setDefaultLimits(low);
    const std::unique_ptr<void, std::function<void(void*)>> restore(
        reinterpret_cast<void*>(1),
        [limits](void*) { web::RendererWatchdog::setDefaultLimits(limits); });
    const std::vector<ui::VXMessagePackMessage> entries{
        ui::VXMessagePackMessage(
            1, 1, "spin",
            "<p>spin</p><script>function spin(){var t=Date.now();while(Date.now()-t<1400){}"
            "setTimeout(spin,20);}spin();</script>"),
        ui::VXMessagePackMessage(2, 1, "fine", "<p id=fine>fine</p>")};
    panel_.showPage(media::MessagePackTrayView::kEntriesPage);
    panel_.setMessages(entries);
    ASSERT_EQ(panel_.entryViews().size(), 2U);
    EXPECT_TRUE(qvtest::runEventsUntil([&] { return panel_.isEntryWithheld(0); }, 60000));
    EXPECT_FALSE(panel_.isEntryWithheld(1));
    EXPECT_EQ(scriptResult(panel_.entryViews()[1],
                           QStringLiteral("document.getElementById('fine').textContent")),
              QStringLiteral("fine"));
}

// The program's own process grows fast (as when the engine draws a page's costly effects in
// it) while one entry keeps its renderer busy and another idles: the busy one is ended and
// held back, the idle one goes on. The test grows its own process itself, in steps of 64 MiB
// up to its own cap of 1 GiB, until the busy renderer ends, so that a failing run cannot take
// the machine; the growth bound is lowered for the test and the processor bound put out of
// reach.
TEST_F(MessagePackWidgetTest, TheProgramsOwnGrowthEndsTheBusiestEntry) {
    const web::RendererWatchdog::Limits limits = web::RendererWatchdog::defaultLimits();
    web::RendererWatchdog::Limits low = limits;
    low.programGrowthBytes = std::int64_t{192} << 20;
    low.windowMs = 4000;
    low.cpuPercent = 100000;
    web::RendererWatchdog::setDefaultLimits(low);
    const std::unique_ptr<void, std::function<void(void*)>> restore(
        reinterpret_cast<void*>(1),
        [limits](void*) { web::RendererWatchdog::setDefaultLimits(limits); });

    panel_.showPage(media::MessagePackTrayView::kEntriesPage);
    panel_.setMessages(
        {ui::VXMessagePackMessage(
             1, 1, "busy",
             "<p>busy</p><script>function work(){var t=Date.now();while(Date.now()-t<100){}"
             "setTimeout(work,100);}work();</script>"),
         ui::VXMessagePackMessage(2, 1, "idle", "<p id=fine>idle</p>")});
    ASSERT_EQ(panel_.entryViews().size(), 2U);
    QWebEnginePage* const busy = panel_.entryViews()[0]->page();
    ASSERT_TRUE(qvtest::runEventsUntil(
        [&] { return web::RendererWatchdog::processMs(busy->renderProcessPid()) > 500; }));

    constexpr std::size_t kStep = std::size_t{64} << 20;
    constexpr std::size_t kCap = std::size_t{1} << 30;
    std::vector<std::unique_ptr<char[]>> grown;
    QTimer grow;
    // The growth stops with the busy renderer, as the engine's drawing of its page would.
    QObject::connect(busy, &QWebEnginePage::renderProcessTerminated, &grow, &QTimer::stop);
    QObject::connect(&grow, &QTimer::timeout, [&] {
        if (grown.size() * kStep < kCap) {
            grown.push_back(std::make_unique<char[]>(kStep));
            std::memset(grown.back().get(), 7, kStep);
        }
    });
    grow.start(500);
    EXPECT_TRUE(qvtest::runEventsUntil([&] { return panel_.isEntryWithheld(0); }, 60000));
    grow.stop();
    RecordProperty("grownMiB", static_cast<int>(grown.size() * 64));
    grown.clear();
    EXPECT_FALSE(panel_.isEntryWithheld(1));
    // (Loaded again, when its renderer was the busy one's too.)
    EXPECT_TRUE(qvtest::runEventsUntil([&] {
        return scriptResult(panel_.entryViews()[1],
                            QStringLiteral("document.getElementById('fine')&&"
                                           "document.getElementById('fine').textContent")) ==
               QStringLiteral("idle");
    }));
}

TEST_F(MessagePackWidgetTest, AnEntryFetchesNothingFromOtherHostsByAnyRoad) {
    RecordingFetcher fetcher;
    chatlog::setImageMessageFetcher(&fetcher);
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString direct = QStringLiteral("http://127.0.0.1:%1/x.png").arg(server.serverPort());
    const QString tunnelled =
        QStringLiteral("quorvane-image:http%3A%2F%2Fforeign.example%2Fx.png?thumb=0");
    panel_.showPage(media::MessagePackTrayView::kEntriesPage);
    panel_.setMessages({ui::VXMessagePackMessage(
        1, 1, "a", QStringLiteral("<img src='%1'><img src='%2'>").arg(direct, tunnelled))});
    ASSERT_EQ(panel_.entryViews().size(), 1U);
    bool loaded = false;
    QObject::connect(panel_.entryViews()[0]->page(), &QWebEnginePage::loadFinished,
                     [&loaded](bool /*ok*/) { loaded = true; });
    // The page's load ends once its pictures have loaded or failed.
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return loaded; }));
    EXPECT_TRUE(fetcher.urls.empty()) << fetcher.urls.front().toStdString();
    EXPECT_FALSE(server.hasPendingConnections());
    chatlog::setImageMessageFetcher(nullptr);
}

TEST(PackEntryRequestFilter, OnlyTheBundleAndPicturesOfTheServicesHostsPass) {
    using Type = QWebEngineUrlRequestInfo::ResourceType;
    const QString web = ui::ServiceHosts::webHost();
    struct Case {
        QString url;
        Type type;
        bool allowed;
    };
    const Case cases[] = {
        {QStringLiteral("quorvane-bundle:web/messagepack/MessagePack.js"), Type::ResourceTypeScript,
         true},
        {QStringLiteral("data:text/html,<p>a</p>"), Type::ResourceTypeMainFrame, true},
        {QStringLiteral("data:image/png;base64,AAAA"), Type::ResourceTypeImage, true},
        {QStringLiteral("data:text/html,<p>a</p>"), Type::ResourceTypeSubFrame, false},
        {QStringLiteral("http://") + web + QStringLiteral("/a.png"), Type::ResourceTypeImage, true},
        {QStringLiteral("https://") + web.toUpper() + QStringLiteral("/a.png"),
         Type::ResourceTypeImage, true},
        {QStringLiteral("http://") + web + QStringLiteral("/a.js"), Type::ResourceTypeScript,
         false},
        {QStringLiteral("http://") + web + QStringLiteral("/api"), Type::ResourceTypeXhr, false},
        {QStringLiteral("http://") + web + QStringLiteral(":8080/a.png"), Type::ResourceTypeImage,
         false},
        {QStringLiteral("http://me@") + web + QStringLiteral("/a.png"), Type::ResourceTypeImage,
         false},
        {QStringLiteral("http://") + web + QStringLiteral(".foreign.example/a.png"),
         Type::ResourceTypeImage, false},
        {QStringLiteral("http://foreign.example/a.png"), Type::ResourceTypeImage, false},
        {QStringLiteral("quorvane-image:http%3A%2F%2F") + web + QStringLiteral("%2Fa.png"),
         Type::ResourceTypeImage, false},
        {QStringLiteral("memory:1"), Type::ResourceTypeImage, false},
        {QStringLiteral("file:///etc/passwd"), Type::ResourceTypeImage, false},
        {QStringLiteral("ws://") + web + QStringLiteral("/"), Type::ResourceTypeWebSocket, false},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(media::PackEntryRequestFilter::allows(QUrl(row.url), row.type), row.allowed)
            << row.url.toStdString();
    }
}

} // namespace
