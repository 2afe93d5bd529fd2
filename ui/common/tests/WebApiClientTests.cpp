/*
 * Exercises the HTTP client end to end against a Python server that runs as a child process. The
 * fixture takes the port from the server's first output line and points the web host override at
 * it. Each test then posts through a client and pumps the main queue until the reply handler has
 * run. Text commands sent to the server read back what arrived or delay its answers. Teardown asks
 * the server which calls it refused, so a malformed call can fail a test that otherwise passed.
 */
#include "ui/common/HttpWebApiClient.h"
#include "ui/common/ServiceHosts.h"
#include "ui/common/VXFrameworkFunctions.h"

#include "support/webrequests/WRHTTPRequest.h"
#include "tests/support/Bindings.h"
#include "tests/support/PumpableMainQueue.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/ScriptProcess.h"
#include "tests/support/TestApplication.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#ifndef QV_WEB_API_SERVER_SCRIPT
#error "QV_WEB_API_SERVER_SCRIPT names tests/server/webapi.py"
#endif

namespace {

using namespace std::chrono_literals;

// The real client against the web API of the loopback test server, reached through the web
// host override as the program reaches the demo's.
class WebApiClientTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the server process has been started by the
    // time its port line is read. atoi turns an empty or non-numeric line into 0, which is why 0
    // stands for a failed start. The check is an EXPECT because a fatal assertion cannot return
    // from a constructor.
    WebApiClientTest() {
        qvtest::testApplication<QGuiApplication>();
        port_ = std::atoi(server_.readLine(20s).c_str());
        EXPECT_NE(port_, 0) << "the web API test server did not start";
        ui::ServiceHosts::setWebHostOverride(QStringLiteral("127.0.0.1:%1").arg(port_));
    }
    ~WebApiClientTest() override {
        // The override outlives the fixture object, so it is cleared here to keep it from reaching
        // later tests. The wait that follows lets requests still in the shared queue finish while
        // the main queue and the server are alive; its result is ignored, so a timeout there does
        // not fail the test.
        ui::ServiceHosts::setWebHostOverride({});
        (void)mainQueue_.pumpUntil(
            [] { return webrequests::WRHTTPRequest::sharedQueue().operationCount() == 0; }, 5s);
        // The server reads each call as the service does: only the made-up actions that these
        // tests post on purpose may be told as unknown.
        const std::string refused = server_.command("REFUSED");
        // The reply has the form "OK " followed by a JSON array; cutting three characters leaves
        // the array.
        const QJsonArray lines =
            QJsonDocument::fromJson(QByteArray::fromStdString(refused.substr(3))).array();
        EXPECT_EQ(refused.rfind("OK ", 0), 0U) << refused;
        for (const auto& line : lines) {
            EXPECT_TRUE(line.toString().contains(QStringLiteral("unknown action")))
                << line.toString().toStdString();
        }
    }

    // The index-th call the server logged, waiting for it.
    QJsonObject loggedCall(int index) {
        // The command carries a time limit and the number of calls to wait for, so index 0 waits
        // for one logged call and index 1 for two.
        EXPECT_EQ(server_.command("WAITPOSTS 5000 " + std::to_string(index + 1)).rfind("OK", 0),
                  0U);
        const std::string reply = server_.command("POST " + std::to_string(index));
        return QJsonDocument::fromJson(QByteArray::fromStdString(reply.substr(3))).object();
    }

    // Order matters: the binding refers to the queue, so the queue must be built first.
    // Destruction runs backwards, ending the server object before the binding and the queue.
    qvtest::PumpableMainQueue mainQueue_;
    qvtest::ScopedMainQueue binding_{mainQueue_};
    qvtest::ScopedNoHttpProxy noProxy_;
    qvtest::ScriptProcess server_{"python3", QV_WEB_API_SERVER_SCRIPT};
    int port_ = 0;
};

// Follows one post in both directions: the reply as the handler sees it, then the request as the
// server logged it.
TEST_F(WebApiClientTest, APostArrivesWithItsActionAndFieldsAndItsReplyComesBack) {
    EXPECT_EQ(ui::VXWebAPIURLString(), QStringLiteral("http://127.0.0.1:%1/c/api.php").arg(port_));
    ui::HttpWebApiClient client;
    std::optional<ui::WebApiReply> reply;
    int calls = 0;
    // An action of this test's own: the server answers it as unknown and logs its fields as
    // they arrived, so any field may go with it.
    (void)client.post(QStringLiteral("quorvane.test.fields"),
                      {{QStringLiteral("user_id"), QStringLiteral("2000")},
                       {QStringLiteral("note"), QStringLiteral("a&b=c é")}},
                      [&](const ui::WebApiReply& given) {
                          reply = given;
                          ++calls;
                      });
    // Fatal on timeout, because the lines below dereference the optional.
    ASSERT_TRUE(mainQueue_.pumpUntil([&] { return reply.has_value(); }));
    // A service error still counts as ok with status 200: the flag tells that the HTTP exchange
    // worked, and the error is found only in the body.
    EXPECT_TRUE(reply->ok);
    EXPECT_EQ(reply->status, 200);
    const QJsonArray body = QJsonDocument::fromJson(reply->body).array();
    ASSERT_FALSE(body.isEmpty()) << reply->body.toStdString();
    EXPECT_EQ(body[0].toObject()[QStringLiteral("name")].toString(), QStringLiteral("error"));
    EXPECT_EQ(body[0].toObject()[QStringLiteral("value")].toObject()[QStringLiteral("code")], 7000);

    const QJsonObject logged = loggedCall(0);
    EXPECT_EQ(logged[QStringLiteral("method")].toString(), QStringLiteral("POST"));
    // The action comes first and the fields keep their given order. The ampersand, equals sign,
    // space and accented letter would split or change the note if the client did not encode them.
    EXPECT_EQ(
        logged[QStringLiteral("fields")].toArray(),
        QJsonArray({QJsonArray({"action", "quorvane.test.fields"}), QJsonArray({"user_id", "2000"}),
                    QJsonArray({"note", QStringLiteral("a&b=c é")})}));
    // One more pump gives a repeated delivery the chance to show up in the count.
    mainQueue_.pump();
    EXPECT_EQ(calls, 1);

    // A call of the service's own comes back with its answer.
    std::optional<ui::WebApiReply> languages;
    (void)client.post(QStringLiteral("quorvane.locale.listlanguages"), {},
                      [&](const ui::WebApiReply& given) { languages = given; });
    ASSERT_TRUE(mainQueue_.pumpUntil([&] { return languages.has_value(); }));
    const QJsonArray list = QJsonDocument::fromJson(languages->body).array();
    ASSERT_FALSE(list.isEmpty()) << languages->body.toStdString();
    EXPECT_EQ(list[0].toObject()[QStringLiteral("name")].toString(), QStringLiteral("languages"));
    EXPECT_EQ(list[0].toObject()[QStringLiteral("value")].toArray().size(), 36);
}

// Three calls are under way at once: one whose client is destroyed, one cancelled by ticket and
// one left alone. Only the last may reach its handler.
TEST_F(WebApiClientTest, CancelledCallsAndCallsOfAClientThatWentReachNobody) {
    // Slowed answers keep the calls pending while the client is destroyed and the ticket is
    // cancelled.
    ASSERT_EQ(server_.command("DELAY 300"), "OK");
    bool cancelledCalled = false;
    bool orphanCalled = false;
    std::optional<ui::WebApiReply> kept;
    ui::HttpWebApiClient client;
    {
        ui::HttpWebApiClient leaving;
        (void)leaving.post(QStringLiteral("quorvane.group.category.list"), {},
                           [&](const ui::WebApiReply&) { orphanCalled = true; });
    }
    const ui::WebApiClient::Ticket cancelled =
        client.post(QStringLiteral("quorvane.group.category.list"), {},
                    [&](const ui::WebApiReply&) { cancelledCalled = true; });
    (void)client.post(QStringLiteral("quorvane.no.such"), {},
                      [&](const ui::WebApiReply& given) { kept = given; });
    // Cancelling the same ticket again, or a number that no post here returned, must leave the
    // remaining call on this client undisturbed.
    client.cancel(cancelled);
    client.cancel(cancelled);
    client.cancel(12345);
    ASSERT_TRUE(mainQueue_.pumpUntil([&] { return kept.has_value(); }));
    EXPECT_EQ(QJsonDocument::fromJson(kept->body).array()[0].toObject(),
              QJsonObject({{"name", "error"},
                           {"value", QJsonObject({{"code", 7000}, {"message", "Unknown API"}})}}));
    (void)mainQueue_.pumpUntil([] { return false; }, 500ms);
    // The pump before this has a condition that is never true, so it runs its full time and lets
    // late replies arrive before the flags are read.
    EXPECT_FALSE(cancelledCalled);
    EXPECT_FALSE(orphanCalled);
}

// The client is given its own address function here, so the fixture's override plays no part. A
// connection failure comes through the same handler as a success, with ok false and an empty body,
// so a caller does not wait forever.
TEST_F(WebApiClientTest, AHostThatCannotBeReachedGivesAFailedReply) {
    // Port 1 on loopback refuses connections.
    ui::HttpWebApiClient client([] { return QStringLiteral("http://127.0.0.1:1/c/api.php"); });
    std::optional<ui::WebApiReply> reply;
    (void)client.post(QStringLiteral("quorvane.locale.listlanguages"), {},
                      [&](const ui::WebApiReply& given) { reply = given; });
    ASSERT_TRUE(mainQueue_.pumpUntil([&] { return reply.has_value(); }));
    EXPECT_FALSE(reply->ok);
    EXPECT_TRUE(reply->body.isEmpty());
}

} // namespace
