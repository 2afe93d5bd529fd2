#include "ui/quorvane/app/ServerListEntry.h"

#include "core/api/Data.h"
#include "core/connection/ServerList.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

TEST(ServerListEntryTest, ChangesTheClientsCurrentServer) {
    const qvtest::TempFolder folder{"qv-servers"};
    platform::UserDefaults::setStandard(
        std::make_unique<platform::UserDefaults>(folder.path() + "/quorvane.ini"));
    app::ServerListEntry entry;
    entry.setCurrentServer("chat.example", 4443);
    EXPECT_EQ(ServerList::Instance()->CurrentHost(), "chat.example");
    EXPECT_EQ(ServerList::Instance()->CurrentPort(), 4443);
    ServerList::DestroyInstance();
    vexilon::Data::DestroyInstance();
    platform::UserDefaults::setStandard(nullptr);
}
