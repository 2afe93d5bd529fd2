/*
 * Drives the conversation store over a real database file and checks what it leaves there.
 * Messages go in through API events or directly through WriteMessage, and come back through a
 * ConversationReader, the conversation list or plain SQL. Two unread counts are compared
 * throughout: the stored one in the conversations table and the live one the API keeps. Later
 * tests delete, reopen, corrupt or block the file, and the last checks where it is placed. A test
 * releases each message it makes or is handed.
 */
#include "core/quorvane/ConversationStore.h"
#include "core/api/ApiEvents.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "core/api/Subscriptions.h"
#include "core/api/UnreadCountKeeper.h"
#include "core/quorvane/ConversationDatabase.h"
#include "core/quorvane/ConversationReader.h"
#include "core/quorvane/ConversationUnreadCount.h"
#include "platform/foundation/Paths.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/core/ConversationFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using qvtest::at;
using qvtest::Row;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Descriptors of this process open on a file that has been deleted.
int deletedFilesOpen(const std::string& path) {
    int count = 0;
    std::error_code error;
    // With an error code passed, a folder that cannot be listed gives an empty loop instead of an
    // exception, so the result is then 0, the same as when no such descriptor exists.
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code readError;
        const std::string target = fs::read_symlink(fd.path(), readError).string();
        // Linux appends " (deleted)" to the link target of a descriptor whose file was unlinked.
        // Comparing the whole string keeps out side files such as a journal, whose names only
        // start with this path.
        if (!readError && target == path + " (deleted)") {
            ++count;
        }
    }
    return count;
}

// The helpers look at the store from different sides: the raw tables, the reader, and the event
// sequence that a received message goes through.
class ConversationStoreTest : public qvtest::ConversationFixture {
protected:
    ConversationStore& store() { return *ConversationStore::Instance(); }

    // The name serves both as the conversation's table and as its id in the conversations table.
    // For contact 7 it is the user's hash followed by " user 7"; the spaces are why SQL has to
    // quote it.
    std::string table(Q::Contactable* partner) {
        return myHash() + (partner->isGroup() ? " group " : " user ") + std::to_string(partner->id);
    }

    std::vector<std::string> payloads(Q::Contactable* partner) {
        std::vector<std::string> found;
        ConversationReader reader(partner);
        // Next hands over a message that the caller must release, and a null pointer ends the
        // loop. The payload is therefore copied out before the release.
        while (Q::Message* const message = reader.Next(false)) {
            found.push_back(message->payload);
            message->release();
        }
        return found;
    }

    // Sorted by name, so that tests can compare the whole list in a fixed order.
    std::vector<Row> tables() {
        return query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    }

    // What the protocol client does with a received message: "messages.new", counting it
    // unless a handler marked it read, then "messages.new.complete".
    void receive(Q::Message* message) {
        // The order matters: handlers of this event may set isRead, and the check that follows
        // must see their change. The caller's reference is used up at the end, so a message must
        // not be touched after being passed in.
        api::VX_EmitEvent("messages.new", message);
        if (!message->isRead) {
            api::VX_AddUnreadMessage(message);
        }
        api::VX_EmitEvent("messages.new.complete", message);
        message->release();
    }
};

TEST_F(ConversationStoreTest, StoresWhatTheEventsCarry) {
    store();
    Q::Message* const sent = ownMessage(contact(7), "text/plain", "out", at(1));
    api::VX_EmitEvent("messages.new.outgoing", sent);
    sent->release();
    receive(receivedMessage(contact(7), me(), "text/plain", "in", at(2)));

    EXPECT_THAT(payloads(contact(7)), ElementsAre("out", "in"));
    // Two messages were stored but only the received one counts as unread.
    EXPECT_EQ(scalar("SELECT unread_count FROM conversations"), "1");
    EXPECT_EQ(api::VX_GetUnreadCount(contact(7), false), 1);

    api::VX_EmitEvent("Connection/SessionEnded", nullptr);
    // Row 1 is "out" and row 2 is "in": the end of the session is marked on the newest row of the
    // conversation.
    EXPECT_EQ(scalar("SELECT discontinuity FROM `" + table(contact(7)) + "` WHERE rowid = 2"),
              "-1");

    // Gone with the store: nothing is stored any more. The store ends early through the guard
    // that installed it (DestroyInstance); the rest of the conversation objects stay.
    ConversationStore::DestroyInstance();
    Q::Message* const late = ownMessage(contact(7), "text/plain", "late", at(3));
    api::VX_EmitEvent("messages.new.outgoing", late);
    late->release();
    // Reading still works here because the reader needs the database, which stays open, and not
    // the store.
    EXPECT_THAT(payloads(contact(7)), ElementsAre("out", "in"));
}

TEST_F(ConversationStoreTest, AChatWindowMarkingReadInItsHandlerKeepsTheCountsAtZero) {
    store();
    struct Case {
        bool windowOpen;
        const char* storedCount;
        int liveCount;
    };
    // Each round has its own contact, 20 or 21, so the unread message of the first round cannot
    // add to the counts of the second.
    for (const Case c : {Case{false, "1", 1}, Case{true, "0", 0}}) {
        Q::Contact* const friendly = contact(c.windowOpen ? 21 : 20);
        const auto markRead = [](void* /*context*/, void* message) {
            static_cast<Q::Message*>(message)->isRead = true;
        };
        // In the round without a window this stays null, and the unsubscribe call below is given
        // that null.
        vexilon::EventSubscription* const window =
            c.windowOpen ? api::VX_SubscribeEvent(markRead, "messages.new", nullptr, false)
                         : nullptr;
        // With the window open, the handler sets isRead during "messages.new", so receive skips
        // the live count, and the store, which writes at "messages.new.complete", finds the
        // message already read. Both counts end at 0 instead of 1.
        receive(receivedMessage(friendly, me(), "text/plain", "hello", at(1)));
        api::VX_UnsubscribeEvent(window);

        EXPECT_EQ(
            scalar("SELECT unread_count FROM conversations WHERE id = '" + table(friendly) + "'"),
            c.storedCount);
        EXPECT_EQ(api::VX_GetUnreadCount(friendly, false), c.liveCount);
    }
}

TEST_F(ConversationStoreTest, TheUsersOwnMessageFromAnotherDeviceJoinsItsTargetsConversation) {
    store();
    // As the server's history gives it, and as a message written on another device would
    // come: received, with the user as sender.
    for (const std::int32_t delivery : {1, 2}) {
        Q::Message* const own = receivedMessage(me(), contact(7), "text/plain", "mine", at(1));
        own->isRead = true;
        own->deliveryType = delivery;
        // This event alone is enough to have a received message stored.
        api::VX_EmitEvent("messages.new.complete", own);
        own->release();
    }
    // Both rounds carry the same text and time, yet two rows are expected: writing does not drop a
    // repeated message.
    EXPECT_THAT(payloads(contact(7)), ElementsAre("mine", "mine"));
    // The conversation is chosen by the target when the user is the sender; choosing by sender
    // would make a table for the user's own id.
    EXPECT_THAT(tables(), Not(Contains(Row{table(me())})));
}

TEST_F(ConversationStoreTest, MarkingAConversationReadClearsBothCounts) {
    store();
    receive(receivedMessage(contact(7), me(), "text/plain", "in", at(1)));
    // A group message counts for the group and not for contact 8 who sent it, hence the group flag
    // in the lookup below.
    receive(receivedMessage(contact(8), group(3), "text/plain", "in", at(2)));
    ASSERT_EQ(api::VX_GetUnreadCount(contact(7), false), 1);
    ASSERT_EQ(api::VX_GetUnreadCount(group(3), true), 1);

    for (Q::Contactable* const partner :
         {static_cast<Q::Contactable*>(contact(7)), static_cast<Q::Contactable*>(group(3))}) {
        store().MarkConversationRead(partner);
        EXPECT_EQ(api::VX_GetUnreadCount(partner, partner->isGroup()), 0);
        EXPECT_EQ(store().UnreadCount(partner), 0);
    }
    // No expectation follows: the call without a partner only has to return.
    store().MarkConversationRead(nullptr);
}

TEST_F(ConversationStoreTest, DeletingAConversationStartsItAfresh) {
    Q::Message* const message = receivedMessage(contact(7), me(), "text/plain", "old", at(1));
    store().WriteMessage(message);
    message->release();
    Q::Message* const other = ownMessage(contact(8), "text/plain", "kept", at(2));
    store().WriteMessage(other);
    other->release();

    store().DeleteConversation(contact(7));
    // Only contact 7's own table goes; its row in conversations is checked separately, since a
    // leftover row would keep the conversation in the list.
    EXPECT_THAT(tables(),
                ElementsAre(Row{table(contact(8))}, Row{"conversations"}, Row{"history"}));
    EXPECT_THAT(query("SELECT id FROM conversations"), ElementsAre(Row{table(contact(8))}));
    EXPECT_THAT(payloads(contact(7)), IsEmpty());
    std::vector<ConversationListEntry> list = store().LoadConversationList();
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0].partner, contact(8));
    list[0].message->release();

    Q::Message* const again = receivedMessage(contact(7), me(), "text/plain", "new", at(3));
    store().WriteMessage(again);
    again->release();
    EXPECT_THAT(payloads(contact(7)), ElementsAre("new"));
    // The deleted message was unread too, so a count that outlived the deletion would now be 2.
    EXPECT_EQ(
        scalar("SELECT unread_count FROM conversations WHERE id = '" + table(contact(7)) + "'"),
        "1");
}

TEST_F(ConversationStoreTest, DeleteAllLeavesAnEmptyFileAndOldWritersWriteIntoTheNewOne) {
    // The writer is held across the reset, to show that it does not depend on the file it was made
    // for.
    const counted_ptr<ConversationWriter> held = store().GetWriter(contact(7));
    Q::Message* const message = ownMessage(contact(7), "text/plain", "before", at(1));
    EXPECT_TRUE(held->WriteMessage(message));
    message->release();
    // A reader under way when the file goes.
    ConversationReader reader(contact(7));

    store().DeleteAll();

    EXPECT_THAT(tables(), ElementsAre(Row{"conversations"}, Row{"history"}));
    EXPECT_THAT(query("SELECT * FROM conversations"), IsEmpty());
    // Every statement was finalised, so the old file was really closed.
    EXPECT_EQ(deletedFilesOpen(databasePath()), 0);
    // A reader begun on the old file ends here; it returns neither "before" nor a row of the new
    // file.
    EXPECT_EQ(reader.Next(true), nullptr);

    // The writer made before the reset makes its table in the new file.
    Q::Message* const after = receivedMessage(contact(7), me(), "text/plain", "after", at(2));
    EXPECT_TRUE(held->WriteMessage(after));
    after->release();
    EXPECT_THAT(payloads(contact(7)), ElementsAre("after"));
    // The count comes from "after" alone, as "before" was the user's own message.
    EXPECT_EQ(scalar("SELECT unread_count FROM conversations"), "1");
    // Checked again after the write, because the held writer is the one that could still have a
    // statement open on the old file.
    EXPECT_EQ(deletedFilesOpen(databasePath()), 0);
    EXPECT_THAT(errors(), IsEmpty());
}

TEST_F(ConversationStoreTest, HistorySurvivesReopening) {
    Q::Message* const first = receivedMessage(contact(7), me(), "text/plain", "kept", at(1));
    store().WriteMessage(first);
    first->release();
    // Marks "kept" as the last message before a break, so that the mark has to survive the
    // reopening as well.
    store().MarkSessionBreaks();

    restartConversations();
    ASSERT_TRUE(ConversationDatabase::Instance()->IsOpen());
    Q::Message* const second = ownMessage(contact(7), "text/plain", "more", at(2));
    store().WriteMessage(second);
    second->release();

    EXPECT_THAT(payloads(contact(7)), ElementsAre("kept", "more"));
    ConversationReader reader(contact(7));
    reader.Next(false)->release();
    // Discontinuity belongs to the row that Next returned last, here "kept", and is read from the
    // reader, so the message may be released first.
    EXPECT_EQ(reader.Discontinuity(), -1);
    std::vector<ConversationListEntry> list = store().LoadConversationList();
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0].unreadCount, 1);
    list[0].message->release();
}

TEST_F(ConversationStoreTest, ACorruptFileIsReportedKeptAndTheClientRunsOn) {
    endConversations();
    // The content must not be empty, since SQLite takes an empty file for a new database. These
    // 4096 bytes lack its file header and are rejected.
    const std::string garbage(4096, 'x');
    {
        std::ofstream file(databasePath(), std::ios::binary);
        file << garbage;
    }
    startConversations();

    EXPECT_FALSE(ConversationDatabase::Instance()->IsOpen());
    store();
    receive(receivedMessage(contact(7), me(), "text/plain", "lost", at(1)));
    store().MarkSessionBreaks();
    store().MarkRead(contact(7));
    EXPECT_THAT(payloads(contact(7)), IsEmpty());
    EXPECT_THAT(store().LoadConversationList(), IsEmpty());
    // The live count still works; the user's file is left as it was.
    EXPECT_EQ(api::VX_GetUnreadCount(contact(7), false), 1);
    // Compared byte for byte, so that neither the failed opening nor the calls since then may have
    // written to the file.
    EXPECT_EQ(readFile(databasePath()), garbage);
    EXPECT_THAT(errors(),
                Contains(AllOf(HasSubstr(databasePath()), HasSubstr("file is not a database"),
                               HasSubstr("cannot be used"))));

    // Deleting all history at the user's request gives a working store again.
    store().DeleteAll();
    // The same database object opens again, without a restart of the conversation objects.
    EXPECT_TRUE(ConversationDatabase::Instance()->IsOpen());
    Q::Message* const message = ownMessage(contact(7), "text/plain", "fresh", at(2));
    store().WriteMessage(message);
    message->release();
    EXPECT_THAT(payloads(contact(7)), ElementsAre("fresh"));
}

TEST_F(ConversationStoreTest, AnUnopenableFileIsReportedAndTheClientRunsOn) {
    // A folder where the file should be.
    endConversations();
    // create_directory fails where a regular file of that name exists, so the database file has to
    // go first.
    fs::remove(databasePath());
    ASSERT_TRUE(fs::create_directory(databasePath()));
    startConversations();

    EXPECT_FALSE(ConversationDatabase::Instance()->IsOpen());
    store();
    receive(receivedMessage(contact(7), me(), "text/plain", "lost", at(1)));
    EXPECT_THAT(payloads(contact(7)), IsEmpty());
    EXPECT_THAT(store().LoadConversationList(), IsEmpty());
    // The folder in the way must still be there: a failed opening does not clear the path.
    EXPECT_TRUE(fs::is_directory(databasePath()));
    EXPECT_THAT(errors(),
                Contains(AllOf(HasSubstr(databasePath()), HasSubstr("cannot be opened"))));
}

TEST_F(ConversationStoreTest, TheDefaultFolderIsTheUsersPrivateDataFolder) {
    // The environment decides once the session's folder root is off.
    platform::Paths::SetRootOverride({});
    const qvtest::ScopedEnvironmentVariable data("XDG_DATA_HOME");
    const qvtest::ScopedEnvironmentVariable home("HOME");
    setenv("XDG_DATA_HOME", databaseFolder().c_str(), 1);
    EXPECT_EQ(ConversationDatabase::DefaultFolder(), databaseFolder() + "/quorvane/");
    setenv("XDG_DATA_HOME", "relative/data", 1); // not absolute: ignored
    setenv("HOME", "/home/alice", 1);
    EXPECT_EQ(ConversationDatabase::DefaultFolder(), "/home/alice/.local/share/quorvane/");
    unsetenv("XDG_DATA_HOME");
    // An unset variable and a relative one lead to the same fallback under HOME.
    EXPECT_EQ(ConversationDatabase::DefaultFolder(), "/home/alice/.local/share/quorvane/");

    // Made with the folders it needs, private to the user.
    setenv("XDG_DATA_HOME", (databaseFolder() + "/data").c_str(), 1);
    endConversations();
    // An empty folder name hands the choice back to the environment, so the database made next
    // must land under the XDG_DATA_HOME set above.
    ConversationDatabase::SetFolder({});
    const fwk::Singleton<ConversationDatabase>::Installed database(
        std::make_unique<ConversationDatabase>());
    EXPECT_EQ(database->Path(), databaseFolder() + "/data/quorvane/conversations.db3");
    EXPECT_TRUE(database->IsOpen());
    // Neither folder existed before, so both modes come from the creation; the mask leaves out the
    // file type bits that st_mode also holds.
    for (const char* folder : {"/data", "/data/quorvane"}) {
        struct stat info {};
        ASSERT_EQ(::stat((databaseFolder() + folder).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700U) << folder;
    }
}

} // namespace
