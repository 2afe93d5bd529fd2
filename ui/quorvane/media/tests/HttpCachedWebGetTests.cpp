/*
 * Fetches the pack list over real HTTP from a Python server on the loopback address and checks
 * when the download cache answers instead. The fixture points the web host and the shared cache at
 * that server and at a temporary folder, and puts both back at the end. Replies arrive through the
 * main queue, which get() pumps until the callback has run. The server's own request count shows
 * whether a reply cost a request.
 */
#include "support/webrequests/WRDownloadCache.h"
#include "support/webrequests/WRHTTPRequest.h"
#include "tests/support/Bindings.h"
#include "tests/support/PumpableMainQueue.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/ScriptProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestApplication.h"
#include "ui/common/ServiceHosts.h"
#include "ui/quorvane/media/CachedWebGet.h"
#include "ui/quorvane/media/MessagePackTrayController.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#ifndef QV_WEB_API_SERVER_SCRIPT
#error "QV_WEB_API_SERVER_SCRIPT names tests/server/webapi.py"
#endif

namespace {

using namespace std::chrono_literals;

// The pack list fetched from the loopback web API through the shared download cache.
class HttpCachedWebGetTest : public ::testing::Test {
protected:
    HttpCachedWebGetTest() {
        qvtest::testApplication<QGuiApplication>();
        // The server's first line is its port. atoi() gives 0 for an empty or unreadable line,
        // which the next check reports as a failed start.
        port_ = std::atoi(server_.readLine(20s).c_str());
        EXPECT_NE(port_, 0) << "the web API test server did not start";
        ui::ServiceHosts::setWebHostOverride(QStringLiteral("127.0.0.1:%1").arg(port_));
        cache().setStoragePath(folder_.path());
    }
    ~HttpCachedWebGetTest() override {
        ui::ServiceHosts::setWebHostOverride({});
        (void)mainQueue_.pumpUntil(
            [] { return webrequests::WRHTTPRequest::sharedQueue().operationCount() == 0; }, 5s);
        // The cache is shared by the whole process, so its path is restored, and only after the
        // request queue has emptied or five seconds have passed; a download still running could
        // otherwise end up in the restored folder.
        cache().setStoragePath(savedPath_);
        // The server reads the pack list as the service does and refuses what differs.
        EXPECT_EQ(server_.command("REFUSED"), "OK []");
    }
    static webrequests::WRDownloadCache& cache() {
        return webrequests::WRDownloadCache::sharedCache();
    }

    media::CachedWebReply get(media::HttpCachedWebGet& web, const QUrl& url) {
        std::optional<media::CachedWebReply> reply;
        (void)web.get(url, media::MessagePackTrayController::kSecondsToCache,
                      [&](const media::CachedWebReply& given) { reply = given; });
        EXPECT_TRUE(mainQueue_.pumpUntil([&] { return reply.has_value(); }));
        return reply.value_or(media::CachedWebReply{});
    }
    // Skips the three characters of "OK " in front of the number: "OK 2" gives 2.
    int calls() { return std::atoi(server_.command("POSTS").substr(3).c_str()); }

    qvtest::PumpableMainQueue mainQueue_;
    qvtest::ScopedMainQueue binding_{mainQueue_};
    qvtest::ScopedNoHttpProxy noProxy_;
    qvtest::ScriptProcess server_{"python3", QV_WEB_API_SERVER_SCRIPT};
    qvtest::TempFolder folder_{"qv-pack-cache"};
    // Initialised before the constructor's body changes the path, so it holds the one to restore.
    std::string savedPath_ = cache().storagePath();
    int port_ = 0;
};

TEST_F(HttpCachedWebGetTest, APackListIsKeptUntilItsCachedAnswerIsRemoved) {
    media::HttpCachedWebGet web;
    const QUrl url = media::MessagePackTrayController::packListURL(2000);
    const media::CachedWebReply first = get(web, url);
    ASSERT_TRUE(first.ok);
    EXPECT_FALSE(first.fromCache);
    EXPECT_TRUE(first.body.contains("message_packs"));
    EXPECT_EQ(calls(), 1);

    const media::CachedWebReply second = get(web, url);
    EXPECT_TRUE(second.fromCache);
    EXPECT_EQ(second.body, first.body);
    EXPECT_EQ(calls(), 1);

    // The retry button and a purchase clear it: the server is asked again.
    web.removeCachedResponse(url);
    const media::CachedWebReply third = get(web, url);
    EXPECT_FALSE(third.fromCache);
    EXPECT_EQ(calls(), 2);
}

TEST_F(HttpCachedWebGetTest, AHostThatCannotBeReachedIsAConnectionFailure) {
    media::HttpCachedWebGet web;
    const media::CachedWebReply reply =
        get(web, QUrl(QStringLiteral("http://127.0.0.1:9/c/api.php")));
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.errorCode, 1);
}

} // namespace
