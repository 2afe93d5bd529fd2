// A location sent from a chat window's location sheet against the test chat server: the
// device's position (a fake position source) goes out as a "text/loc_link" message that the
// other user receives, and the chat log shows it as a map; the other user's location comes
// back into the same log.

#include "core/api/ApiFunctions.h"
#include "core/api/Contact.h"
#include "core/client/VexilonClient.h"
#include "platform/location/FakePositionSource.h"
#include "tests/support/TestApplication.h"
#include "tests/support/e2e/SignedInClient.h"
#include "tests/support/ui/ChatWindowFakes.h"
#include "tests/support/ui/ChatWindowsClient.h"
#include "ui/common/ServiceHosts.h"
#include "ui/quorvane/chat/ChatWindowController.h"
#include "ui/quorvane/chat/ChatWindows.h"
#include "ui/quorvane/chatlog/ChatLogImageItems.h"
#include "ui/quorvane/media/LocationSharingController.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using chat::ChatWindowController;
using chat::ChatWindows;
using chattest::FakeChatWindowView;
using connectiontest::ChatServerProcess;

constexpr std::int64_t kBobId = 3002;

class LocationSharingE2E : public chattest::ChatWindowsClient {
protected:
    void SetUp() override {
        if (!setUpClient()) {
            return;
        }
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
        ok(server.command("ACCOUNT bob pw id=3002 nick=Bob"));
        ok(server.command("CONTACT alice bob"));
        ok(server.command("CONTACT bob alice"));
        platform::location::bindPositionSources(&device_);
        desktop_.memoryLogs = true;
        startChatWindows(desktop_);
    }

    void TearDown() override {
        ChatWindowsClient::TearDown();
        platform::location::bindPositionSources(nullptr);
    }

    ChatWindowController& openBob() { return openContact(kBobId); }

    // The log's location rows, in order.
    static std::vector<chatlog::ChatLogItem_LocationMessage*>
    locations(ChatWindowController& chat) {
        std::vector<chatlog::ChatLogItem_LocationMessage*> rows;
        for (const auto& item : viewOf(chat).memory->view.items()) {
            if (auto* row = dynamic_cast<chatlog::ChatLogItem_LocationMessage*>(item.get())) {
                rows.push_back(row);
            }
        }
        return rows;
    }

    static std::string link(const char* coordinates) {
        return "http://" + ui::ServiceHosts::mapWebHost().toStdString() +
               "/?q=Quorvane%20Contact@" + coordinates + "&z=17";
    }

    platform::location::FakePositionSources device_;
    chattest::FakeDesktop desktop_;
};

TEST_F(LocationSharingE2E, ALocationFromTheSheetReachesTheOtherUserAndShowsInTheLog) {
    ASSERT_TRUE(signIn());
    ChatWindowController& chat = openBob();

    chat.showLocationComposer();
    ASSERT_EQ(desktop_.locationSheets.size(), 1U);
    chattest::FakeLocationSharing& sheet = *desktop_.locationSheets[0];
    ASSERT_NE(device_.last(), nullptr);
    EXPECT_TRUE(device_.last()->updating());
    EXPECT_FALSE(sheet.view.sendEnabled);
    // The device finds the user at the Brandenburg Gate.
    device_.last()->push(52.516275, 13.377704, 10.0);
    ASSERT_EQ(sheet.view.markers.size(), 1U);
    EXPECT_EQ(sheet.view.markers[0].title, QStringLiteral("Alice"));
    ASSERT_TRUE(sheet.view.sendEnabled);
    sheet.controller().sendButtonClicked();
    EXPECT_FALSE(sheet.view.sheetShown);
    EXPECT_FALSE(device_.last()->updating());

    // Bob receives the location link, byte for byte.
    const std::string heard = ok(server.command("HEAR 10000 bob"));
    const std::string prefix = "alice bob text/loc_link ";
    ASSERT_EQ(heard.substr(0, prefix.size()), prefix) << heard;
    EXPECT_EQ(ChatServerProcess::unescape(heard.substr(prefix.size())),
              link("52.516275,13.377704"));

    // The sender's log shows it as a map of that place.
    std::vector<chatlog::ChatLogItem_LocationMessage*> rows = locations(chat);
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_NEAR(rows[0]->latitude(), 52.516275, 1e-4);
    EXPECT_NEAR(rows[0]->longitude(), 13.377704, 1e-4);
    EXPECT_NE(rows[0]->URLForThumbnail().indexOf(QStringLiteral("52.5163,13.3777")), -1)
        << rows[0]->URLForThumbnail().toStdString();

    // Bob answers with his own location, which arrives in the same log.
    ok(server.command("SAY bob alice text/loc_link " +
                      ChatServerProcess::escape(link("52.520008,13.404954"))));
    ASSERT_TRUE(pumpUntil([&] { return locations(chat).size() == 2; }));
    rows = locations(chat);
    EXPECT_NEAR(rows[1]->latitude(), 52.520008, 1e-4);
    EXPECT_NEAR(rows[1]->longitude(), 13.404954, 1e-4);
    EXPECT_EQ(viewOf(chat).memory->payloads(),
              (std::vector<std::string>{link("52.516275,13.377704"), link("52.520008,13.404954")}));
}

} // namespace
