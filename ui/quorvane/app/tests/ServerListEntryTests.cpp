/*
 * Checks that a server set through the entry object becomes the host and port that the shared
 * ServerList reports.
 */
#include "ui/quorvane/app/ServerListEntry.h"

#include "core/api/DataStoreObjects.h"
#include "core/connection/ServerList.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

TEST(ServerListEntryTest, ChangesTheClientsCurrentServer) {
    const qvtest::TempFolder folder{"qv-servers"};
    platform::UserDefaults::setStandard(
        std::make_unique<platform::UserDefaults>(folder.path() + "/quorvane.ini"));
    {
        const vexilon::DataStoreObjects store;
        const fwk::Singleton<ServerList>::Installed servers(std::make_unique<ServerList>());
        app::ServerListEntry entry;
        entry.setCurrentServer("chat.example", 4443);
        EXPECT_EQ(ServerList::Instance()->CurrentHost(), "chat.example");
        EXPECT_EQ(ServerList::Instance()->CurrentPort(), 4443);
    }
    // The standard settings are replaced by null only after the inner block has destroyed the
    // entry, the list and the store, which keeps the settings alive for as long as those objects
    // exist.
    platform::UserDefaults::setStandard(nullptr);
}
