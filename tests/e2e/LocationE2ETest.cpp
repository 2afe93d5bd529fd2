#include "core/api/ApiLocation.h"
#include "core/api/ApiSettings.h"
#include "core/api/DataMapHandle.h"
#include "core/client/VexilonClient.h"
#include "core/location/LocationPluginComponent.h"
#include "platform/location/FakePositionSource.h"
#include "tests/support/e2e/SignedInClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;

constexpr const char* kReport = "LOC:alice:acc=10.000000,lat=53.552898,lng=9.992600";
constexpr const char* kMarker = "LOC:alice:manual=1,name=marker";

// The location plug-in in a signed-in client, its position reporter on a fake position
// source, against the test chat server; alice has opted in and chose automatic sharing.
class LocationE2E : public connectiontest::SignedInClient {
protected:
    LocationE2E()
        : SignedInClient({session::CorePart::ProtocolClient, session::CorePart::CommandTable}) {
        platform::location::bindPositionSources(&sources_);
        session_.add(std::make_unique<location::LocationPluginComponent>());
    }
    ~LocationE2E() override { platform::location::bindPositionSources(nullptr); }

    void SetUp() override {
        SignedInClient::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
        api::VX_SetSettingInt("location/optin", 1);
        api::VX_SetSettingString("location/lastuser", "2001");
        api::VX_SetSettingInt("location/mode", 2);
    }

    // The device is where the walk starts.
    void fix() { sources_.pushToAll(53.5529, 9.9926, 10.0); }

    // Every location report the server recorded so far, once it has at least count.
    std::vector<std::string> reports(int count) {
        ok(server.command("PLSWAIT 20000 " + std::to_string(count)));
        std::istringstream seen(ok(server.command("PLSSEEN")));
        std::vector<std::string> out;
        for (std::string report; seen >> report;) {
            out.push_back(report);
        }
        return out;
    }

    // A report of our own after everything the reporter may have sent: the link keeps order,
    // so once the server has it, any report sent before it is there too.
    std::vector<std::string> reportsWithMarker(int count) {
        DataMapHandle* const marker = DataMap_Create();
        DataMap_SetString(marker, "manual", "1");
        DataMap_SetString(marker, "name", "marker");
        api::VX_SendPLSLoc(marker);
        DataMap_Release(marker);
        return reports(count + 1);
    }

    // Keeps the link alive through fake minutes: a ping from the server starts the client's
    // pinging, one every 30 s, each answered by the server.
    ::testing::AssertionResult startPinging() {
        ok(server.command("SEND " + std::to_string(link_) + " plain P\\n\\n"));
        if (!pumpUntil([] { return VexilonClient::Instance()->NextPingTime() != fwk::Time(0); })) {
            return ::testing::AssertionFailure() << "the server's ping did not arrive";
        }
        return ::testing::AssertionSuccess();
    }

    // Fake time passes second by second; while the link is up, a ping the client sent is
    // answered before time goes on, as it would be in the real seconds that it stands for.
    void passSeconds(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            SignedInClient::passSeconds(1);
            if (VexilonClient::GetConnectionState() == 100) {
                (void)pumpUntil([] {
                    return VexilonClient::GetConnectionState() != 100 ||
                           VexilonClient::Instance()->NextPingTime() != fwk::Time(0);
                });
            }
        }
    }

    ::testing::AssertionResult reconnect() {
        ok(server.command("CUT alice"));
        if (!pumpUntilState(130)) {
            return ::testing::AssertionFailure() << "the link did not drop";
        }
        SignedInClient::passSeconds(5);
        if (!pumpUntilState(100)) {
            return ::testing::AssertionFailure() << "no reconnect";
        }
        ++link_;
        return startPinging();
    }

    ::testing::AssertionResult signInAndPing() {
        if (!signIn()) {
            return ::testing::AssertionFailure() << "no sign-in";
        }
        return startPinging();
    }

    platform::location::FakePositionSources sources_;

private:
    // The server's number of the client's link: one more for each reconnect.
    int link_ = 1;
};

TEST_F(LocationE2E, PositionGoesOutTenSecondsAfterSignInThenEveryNinetySeconds) {
    ASSERT_TRUE(signInAndPing());
    ASSERT_EQ(api::VX_GetLocationMode(), 2);
    ASSERT_EQ(sources_.live().size(), 1U);
    fix();
    passSeconds(9);
    EXPECT_THAT(reportsWithMarker(0), ElementsAre(kMarker));
    passSeconds(1);
    EXPECT_THAT(reports(2), ElementsAre(kMarker, kReport));
    passSeconds(89);
    EXPECT_THAT(reportsWithMarker(2), ElementsAre(kMarker, kReport, kMarker));
    passSeconds(1);
    EXPECT_THAT(reports(4), ElementsAre(kMarker, kReport, kMarker, kReport));
}

TEST_F(LocationE2E, ReconnectLeavesOneReporter) {
    ASSERT_TRUE(signInAndPing());
    fix();
    passSeconds(10);
    EXPECT_EQ(reports(1).size(), 1U);

    ASSERT_TRUE(reconnect());
    // The home list asks for the state again when it is built: automatic mode starts again.
    api::VX_UpdateLocationPluginState();
    EXPECT_EQ(sources_.live().size(), 1U);
    fix();
    // The one reporter's schedule: 10 s after the reconnect, then every 90 s.
    passSeconds(10 + 90 * 3);
    EXPECT_THAT(reportsWithMarker(5),
                ElementsAre(kReport, kReport, kReport, kReport, kReport, kMarker));
}

TEST_F(LocationE2E, NothingIsReportedAfterDisabledNotEvenAfterAReconnect) {
    ASSERT_TRUE(signInAndPing());
    // The home list asks for the state when it is built, once more starting automatic mode.
    api::VX_UpdateLocationPluginState();
    fix();
    passSeconds(10);
    EXPECT_EQ(reports(1).size(), 1U);

    api::VX_SetLocationMode(0, true);
    fix();
    passSeconds(300);
    ASSERT_TRUE(reconnect());
    EXPECT_EQ(api::VX_GetLocationMode(), 0);
    fix();
    passSeconds(300);
    EXPECT_THAT(reportsWithMarker(1), ElementsAre(kReport, kMarker));
    EXPECT_TRUE(sources_.live().empty());
}

} // namespace
