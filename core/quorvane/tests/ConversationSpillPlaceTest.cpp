#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Message.h"
#include "core/quorvane/ConversationDatabase.h"
#include "core/quorvane/ConversationName.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/ConversationWriter.h"
#include "core/quorvane/UnwrittenMessages.h"
#include "core/quorvane/UnwrittenSpill.h"
#include "platform/foundation/Paths.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TempFolder.h"
#include "tests/support/core/ConversationFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using qvtest::at;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Offsets past this fail to be written: the history's write-ahead log cannot grow, a small
// spill file still fits.
constexpr std::uint64_t kFullDisk = 1024;

// Where the program's own history keeps the messages that wait for it: the spill file
// follows its configuration's folder, and the file of an earlier version in the runtime
// folder is taken over once.
class ConversationSpillPlaceTest : public qvtest::ConversationFixture {
protected:
    ConversationSpillPlaceTest() {
        // The program's own history, placed by the environment.
        endConversations();
        platform::Paths::SetRootOverride({});
        ConversationDatabase::SetFolder({});
    }

    ConversationStore& store() { return *ConversationStore::Instance(); }

    void received(const std::string& text, std::int64_t seconds) {
        Q::Message* const message = receivedMessage(contact(7), me(), "text/plain", text);
        message->serverTime.Set(seconds, 0);
        store().WriteMessage(message);
        message->release();
    }

    std::string table() const { return myHash() + " user 7"; }

    // The data of the conversation's rows, oldest first, read through the open history.
    std::vector<std::string> stored() {
        std::vector<std::string> found;
        const std::optional<ConversationName> name = ConversationName::FromText(table());
        for (const HistoryRow& row : ConversationWriter::NewestRows(*name, 100)) {
            found.push_back(row.data);
        }
        return found;
    }

    HistoryRow row(const std::string& data, std::int64_t seconds) const {
        HistoryRow made;
        made.conversation = table();
        made.sender = "1";
        made.serverTime = EncodeTimeBlob(at(seconds));
        made.localTime = EncodeTimeBlob(at(seconds + 1));
        made.type = "text/plain";
        made.data = data;
        made.unreadAdd = 1;
        return made;
    }

    static void writeFile(const std::string& path, const std::string& bytes, mode_t mode) {
        {
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file << bytes;
        }
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }

    const qvtest::ScopedEnvironmentVariable data_{"XDG_DATA_HOME"};
    const qvtest::ScopedEnvironmentVariable state_{"XDG_STATE_HOME"};
    const qvtest::ScopedEnvironmentVariable cache_{"XDG_CACHE_HOME"};
    const qvtest::ScopedEnvironmentVariable runtime_{"XDG_RUNTIME_DIR"};
    const qvtest::ScopedEnvironmentVariable temporary_{"TMPDIR"};
};

// The history's folder cannot take the spill file, the state folder (on another disk) does;
// the configuration's folder is then moved, with the messages still waiting: the next start
// finds the file under the history's own id and writes every one of them, once.
TEST_F(ConversationSpillPlaceTest, AMovedConfigurationFolderKeepsItsWaitingMessages) {
    struct stat shm {};
    struct stat disk {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat("/var/tmp", &disk) != 0 ||
        shm.st_dev == disk.st_dev) {
        GTEST_SKIP() << "needs /dev/shm and /var/tmp on two file systems";
    }
    const std::string memory = "/dev/shm/qv-moved-" + std::to_string(::getpid());
    ASSERT_EQ(::mkdir(memory.c_str(), 0700), 0);
    char lasting[] = "/var/tmp/qv-moved-state-XXXXXX";
    ASSERT_NE(::mkdtemp(lasting), nullptr);
    const std::string before = memory + "/before";
    const std::string after = memory + "/after";
    ::setenv("XDG_DATA_HOME", before.c_str(), 1);
    ::setenv("XDG_STATE_HOME", lasting, 1);
    ::setenv("XDG_CACHE_HOME", lasting, 1);
    // Something in the way of the file in the history's folder.
    ASSERT_TRUE(platform::Paths::MakeFolder(before + "/quorvane/conversations.unwritten.new"));

    startConversations();
    const std::string id = ConversationDatabase::Instance()->HistoryId();
    ASSERT_EQ(id.size(), 32U);
    received("0", 10);
    {
        qvtest::FileSizeLimit full(kFullDisk);
        ASSERT_TRUE(full.applied());
        received("1", 11);
        received("2", 12);
        store().Unwritten().Settle();
        ASSERT_EQ(store().Unwritten().Count(), 2U);
        EXPECT_EQ(api::VX_GetVariableInt64(UnwrittenMessages::kKeptVariable), 1);
        endConversations();
    }
    const std::string state = std::string(lasting) + "/quorvane/";
    EXPECT_EQ(::access((state + UnwrittenSpill::NameForId(id)).c_str(), F_OK), 0);

    ASSERT_EQ(::rename(before.c_str(), after.c_str()), 0);
    ::setenv("XDG_DATA_HOME", after.c_str(), 1);
    startConversations();
    EXPECT_EQ(ConversationDatabase::Instance()->HistoryId(), id);
    EXPECT_EQ(store().Unwritten().Count(), 0U);
    EXPECT_THAT(stored(), ElementsAre("0", "1", "2"));
    store().Unwritten().Settle();
    EXPECT_NE(::access((state + UnwrittenSpill::NameForId(id)).c_str(), F_OK), 0);
    restartConversations();
    EXPECT_THAT(stored(), ElementsAre("0", "1", "2"));
    endConversations();
    std::filesystem::remove_all(memory);
    std::filesystem::remove_all(lasting);
}

// A copy of a configuration, opened while its original is still there, takes an id of its
// own: it never reads or removes the original's file.
TEST_F(ConversationSpillPlaceTest, ACopiedConfigurationTakesAnIdOfItsOwn) {
    const qvtest::TempFolder root("qv-copied");
    const std::string original = root.path() + "/original";
    const std::string copy = root.path() + "/copy";
    ::setenv("XDG_DATA_HOME", original.c_str(), 1);
    startConversations();
    const std::string id = ConversationDatabase::Instance()->HistoryId();
    ASSERT_EQ(id.size(), 32U);
    endConversations();
    std::filesystem::copy(original, copy, std::filesystem::copy_options::recursive);

    ::setenv("XDG_DATA_HOME", copy.c_str(), 1);
    startConversations();
    const std::string copied = ConversationDatabase::Instance()->HistoryId();
    EXPECT_EQ(copied.size(), 32U);
    EXPECT_NE(copied, id);
    restartConversations();
    EXPECT_EQ(ConversationDatabase::Instance()->HistoryId(), copied);

    ::setenv("XDG_DATA_HOME", original.c_str(), 1);
    restartConversations();
    EXPECT_EQ(ConversationDatabase::Instance()->HistoryId(), id);
    endConversations();
}

// An earlier version kept the file in the user's runtime folder: its messages reach the
// program's own history once, behind none of this version's; one that is not private to the
// user is left alone and read for nothing.
TEST_F(ConversationSpillPlaceTest, AnEarlierVersionsRuntimeFileIsTakenOverOnceWhenItIsSafe) {
    const qvtest::TempFolder root("qv-runtime");
    ::setenv("XDG_DATA_HOME", (root.path() + "/data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root.path() + "/state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root.path() + "/run").c_str(), 1);
    ::setenv("TMPDIR", (root.path() + "/tmp").c_str(), 1);
    const std::string runtime = root.path() + "/run/quorvane";
    ASSERT_TRUE(platform::Paths::MakeFolder(runtime));
    const std::string file = runtime + "/" + UnwrittenSpill::kFileName;
    const std::string bytes = UnwrittenSpill::Encode(3, {row("kept 1", 5), row("kept 2", 6)});

    // Readable by others: refused, and left where it is.
    writeFile(file, bytes, 0644);
    startConversations();
    EXPECT_THAT(stored(), IsEmpty());
    EXPECT_EQ(::access(file.c_str(), F_OK), 0);
    endConversations();

    writeFile(file, bytes, 0600);
    startConversations();
    store().Unwritten().Settle();
    EXPECT_THAT(stored(), ElementsAre("kept 1", "kept 2"));
    EXPECT_EQ(store().UnreadCount(contact(7)), 2);
    EXPECT_NE(::access(file.c_str(), F_OK), 0);
    received("new", 7);
    restartConversations();
    EXPECT_THAT(stored(), ElementsAre("kept 1", "kept 2", "new"));

    // The same file from a test's history folder (another configuration): not read.
    writeFile(file, bytes, 0600);
    endConversations();
    ConversationDatabase::SetFolder(root.path() + "/elsewhere");
    startConversations();
    EXPECT_THAT(stored(), IsEmpty());
    EXPECT_EQ(::access(file.c_str(), F_OK), 0);
    endConversations();
}

} // namespace
