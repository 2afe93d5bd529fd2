#include "tests/support/RunEvents.h"
#include "tests/support/core/StoreFixture.h"
#include "tests/support/web/WebEngineApplication.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/ServiceHosts.h"
#include "ui/quorvane/chatlog/ChatLogSchemes.h"
#include "ui/quorvane/media/MessagePackTileViews.h"
#include "ui/quorvane/media/MessagePackTiles.h"
#include "ui/quorvane/media/MessagePackTrayWidget.h"
#include "ui/quorvane/media/PackEntryRequestFilter.h"

#include "platform/web/ImageMessageURLProtocol.h"

#include <QLayout>
#include <QTcpServer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <vector>

namespace {

class NoWeb final : public media::CachedWebGet {
public:
    Ticket get(const QUrl& url, double /*seconds*/, Completion /*done*/) override {
        urls.push_back(url);
        return urls.size();
    }
    void cancel(Ticket /*ticket*/) override {}
    void removeCachedResponse(const QUrl& /*url*/) override {}
    std::vector<QUrl> urls;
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
    media::MessagePackTrayWidget panel_{host_, {}, &web_};
};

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
