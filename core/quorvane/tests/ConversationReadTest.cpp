/*
 * Writes messages through the store and compares what comes back by three ways: a
 * ConversationReader for one conversation, the store's conversation list, and the unread counts
 * restored into ConversationUnreadCount. All of them work on the fixture's database file, so each
 * test writes first and reads afterwards. Rows that the tests do not produce through the store,
 * such as another account's table or an oversized number, are put in by plain SQL on a second
 * connection. Messages are reference counted: whoever gets one from a reader or a list entry
 * releases it.
 */
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "core/quorvane/ConversationReader.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/ConversationUnreadCount.h"
#include "tests/support/core/ConversationFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using qvtest::at;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What a test compares of a message read back.
struct Seen {
    std::string payload;
    std::string type;
    int deliveryType = 0;
    // Sender and target are compared by address, so a match means the very object that the fixture
    // hands out for that id.
    const Q::Contactable* sender = nullptr;
    const Q::Contactable* target = nullptr;
    std::uint64_t size = 0;
    std::int32_t discontinuity = 0;

    bool operator==(const Seen&) const = default;
    // Googletest prints a mismatch with this; without it a failed comparison would show raw bytes.
    friend std::ostream& operator<<(std::ostream& out, const Seen& seen) {
        return out << '{' << seen.payload << ", " << seen.type << ", type " << seen.deliveryType
                   << ", from " << seen.sender << ", to " << seen.target << ", size " << seen.size
                   << ", mark " << seen.discontinuity << '}';
    }
};

fwk::Time timeAt(std::int64_t seconds, std::int32_t microseconds) {
    fwk::Time time(0);
    time.Set(seconds, microseconds);
    return time;
}

class ConversationReadTest : public qvtest::ConversationFixture {
protected:
    ConversationStore& store() { return *ConversationStore::Instance(); }

    // Uses up the caller's reference, so a test must set every field of the message before the
    // call and not touch it afterwards.
    void write(Q::Message* message) {
        store().WriteMessage(message);
        message->release();
    }

    // Reads until Next returns null and keeps copies of the fields, since each message is released
    // within the loop.
    std::vector<Seen> readAll(Q::Contactable* partner, bool newestFirst, bool history = true) {
        std::vector<Seen> seen;
        ConversationReader reader(partner);
        reader.SetHistory(history);
        while (Q::Message* const message = reader.Next(newestFirst)) {
            // The discontinuity is kept by the reader, not the message, and belongs to the row
            // just read, so it is taken before the next call of Next.
            seen.push_back({message->payload, message->type, message->deliveryType,
                            message->sender(), message->target(), message->size,
                            reader.Discontinuity()});
            EXPECT_TRUE(message->isComplete);
            // The reader keeps no reference of its own: the caller holds the only one.
            EXPECT_EQ(message->refCount(), 1);
            message->release();
        }
        return seen;
    }

    // Executes a statement on a connection of the test's own.
    void execute(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(databasePath().c_str(), &db), SQLITE_OK);
        // A failed statement is only an EXPECT, so the connection is still closed. One call may
        // carry several statements separated by semicolons.
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
};

TEST_F(ConversationReadTest, HistoryComesBackNewestFirstAsReadBackMessages) {
    Q::Contact* const friendly = contact(7);
    write(ownMessage(friendly, "text/plain", "one", at(10)));
    write(receivedMessage(friendly, me(), "image/jpeg", "two", at(20)));
    // An empty payload still makes a row and must come back as a message of size 0, not end the
    // reading.
    write(ownMessage(friendly, "text/plain", "", at(30)));
    // The mark goes to the newest row at the time of the call, here the empty message, which reads
    // back with 4 while the others keep 0.
    store().GetWriter(friendly)->AddDiscontinuity(4);

    // A message received for the own account comes back without a target; an own one has the
    // account as sender and the partner as target.
    EXPECT_THAT(readAll(friendly, true),
                ElementsAre(Seen{"", "text/plain", 3, me(), friendly, 0, 4},
                            Seen{"two", "image/jpeg", 3, friendly, nullptr, 3, 0},
                            Seen{"one", "text/plain", 3, me(), friendly, 3, 0}));
    EXPECT_THAT(readAll(friendly, false),
                ElementsAre(Seen{"one", "text/plain", 3, me(), friendly, 3, 0},
                            Seen{"two", "image/jpeg", 3, friendly, nullptr, 3, 0},
                            Seen{"", "text/plain", 3, me(), friendly, 0, 4}));
}

TEST_F(ConversationReadTest, LiveLookingMessagesWithoutTheHistoryFlag) {
    Q::Group* const room = group(42);
    write(receivedMessage(contact(12), room, "text/plain", "hi all", at(10)));
    write(receivedMessage(contact(13), room, "text/plain", "who?", at(11)));
    write(ownMessage(room, "text/plain", "me", at(12)));
    // The client no longer knows contact 13: its message has no sender.
    forgetContact(13);

    // Without the flag an own message has type 0 and no sender, a received one type 1. The message
    // of the forgotten contact has no sender either, so only the type tells these two apart.
    EXPECT_THAT(readAll(room, false, false),
                ElementsAre(Seen{"hi all", "text/plain", 1, contact(12), room, 6, 0},
                            Seen{"who?", "text/plain", 1, nullptr, room, 4, 0},
                            Seen{"me", "text/plain", 0, nullptr, room, 2, 0}));
    // With the flag every type is 3, and the sender tells them apart instead: the account for the
    // own message, null for the unknown contact.
    EXPECT_THAT(readAll(room, false, true),
                ElementsAre(Seen{"hi all", "text/plain", 3, contact(12), room, 6, 0},
                            Seen{"who?", "text/plain", 3, nullptr, room, 4, 0},
                            Seen{"me", "text/plain", 3, me(), room, 2, 0}));
}

TEST_F(ConversationReadTest, TimesRowIdsAndTheFirstCallsOrder) {
    Q::Contact* const friendly = contact(7);
    Q::Message* const sent = ownMessage(friendly, "text/plain", "a", at(1700000000, 123456));
    // A time before the epoch: the negative seconds and the positive microseconds must both
    // survive the way through the row.
    sent->serverTime.Set(-5, 42);
    write(sent);
    write(ownMessage(friendly, "text/plain", "b", at(1700000001)));

    ConversationReader reader(friendly);
    // Zero stands for no row read yet; the rows themselves count from 1, so "b", written second,
    // has 2.
    EXPECT_EQ(reader.RowId(), 0);
    Q::Message* const newest = reader.Next(true);
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->payload, "b");
    EXPECT_EQ(reader.RowId(), 2);
    newest->release();
    // A later call's order does not count.
    Q::Message* const older = reader.Next(false);
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->payload, "a");
    EXPECT_EQ(reader.RowId(), 1);
    EXPECT_EQ(older->localTime.Seconds(), 1700000000);
    EXPECT_EQ(older->localTime.Microseconds(), 123456);
    EXPECT_EQ(older->serverTime.Seconds(), -5);
    EXPECT_EQ(older->serverTime.Microseconds(), 42);
    older->release();
    // Past the last row the reader keeps returning null, whichever order is asked for.
    EXPECT_EQ(reader.Next(false), nullptr);
    EXPECT_EQ(reader.Next(true), nullptr);
}

// Every field of a message made from a row, with a binary payload (zero bytes inside) and
// both times: what is not stored keeps a new message's value.
TEST_F(ConversationReadTest, AReadBackMessageHasEveryFieldOfItsRow) {
    Q::Contact* const friendly = contact(7);
    // The length is given because the text would otherwise end at its zero byte; the four bytes
    // are a, 0, b and 0xff.
    const std::string binary("a\0b\xff", 4);
    Q::Message* const received =
        receivedMessage(friendly, me(), "image/jpeg", binary, at(1700000002, 654321));
    // Differs from the local time in seconds and microseconds, so that two swapped time columns
    // would be noticed.
    received->serverTime.Set(1700000001, 7);
    write(received);

    ConversationReader reader(friendly);
    Q::Message* const message = reader.Next(true);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->payload, binary);
    EXPECT_EQ(message->type, "image/jpeg");
    EXPECT_EQ(message->localTime, timeAt(1700000002, 654321));
    EXPECT_EQ(message->serverTime, timeAt(1700000001, 7));
    EXPECT_EQ(message->sender(), friendly);
    EXPECT_EQ(message->target(), nullptr);
    EXPECT_EQ(message->size, 4U);
    EXPECT_EQ(message->deliveryType, 3);
    EXPECT_TRUE(message->isComplete);
    EXPECT_FALSE(message->isRead);
    EXPECT_FALSE(message->isFailed);
    EXPECT_EQ(message->correlationId, 0);
    EXPECT_EQ(message->advertUid, "");
    EXPECT_EQ(message->advertUrl, "");
    EXPECT_EQ(message->caption, "");
    EXPECT_TRUE(reader.Received());
    message->release();
}

TEST_F(ConversationReadTest, MissingTablesReadAsEmpty) {
    // Nothing was written, so contact 7 has no table; that reads as an empty conversation, as does
    // a null partner.
    EXPECT_THAT(readAll(contact(7), true), IsEmpty());
    EXPECT_THAT(readAll(nullptr, true), IsEmpty());
}

// The order follows the time of each conversation's newest message: contact 8 at 10, group 42 at
// 20, contact 7 at 50. The older message of contact 7, at 40, plays no part.
TEST_F(ConversationReadTest, ListShowsKnownConversationsOfThisAccountOldestFirst) {
    write(ownMessage(contact(7), "text/plain", "seven old", at(40)));
    write(receivedMessage(contact(7), me(), "text/plain", "seven new", at(50)));
    write(receivedMessage(contact(12), group(42), "text/plain", "room", at(20)));
    store().GetWriter(group(42))->AddDiscontinuity(-1);
    write(receivedMessage(contact(8), me(), "text/plain", "eight", at(10, 5)));
    write(receivedMessage(contact(9), me(), "text/plain", "nine", at(5)));
    // Its message at 5 would put contact 9 first in the list, but a partner the client no longer
    // knows is left out.
    forgetContact(9);
    // Group 43 gets a count but no message, so there is nothing to show and it stays out of the
    // list.
    store().GetWriter(group(43))->UnreadCountAdd(2);
    // Another account's conversation, a name that is not a conversation's, and a name whose
    // id is the hash text of another account's contact (not contact 7 of this account).
    execute("CREATE TABLE `0cc175b9c0f1b6a831c399e269772661 user 7` (sender, serverTime, "
            "localTime, type, data, discontinuity); INSERT INTO `0cc175b9c0f1b6a831c399e2697726"
            "61 user 7` VALUES (NULL, x'', x'', 'text/plain', 'x', 0); INSERT INTO "
            "conversations VALUES ('0cc175b9c0f1b6a831c399e269772661 user 7', 9);"
            "INSERT INTO conversations VALUES ('garbage', 1);");
    // The id begins with 7 and goes on with hash digits; a conversion that stops at the first
    // letter would take it for contact 7 and list that contact twice.
    const std::string foreign = myHash() + " user 7f3c0ffee";
    execute("CREATE TABLE `" + foreign +
            "` (sender, serverTime, localTime, type, data, discontinuity); INSERT INTO `" +
            foreign + "` VALUES (1, x'', x'', 'text/plain', 'x', 0); INSERT INTO conversations " +
            "VALUES ('" + foreign + "', 1);");

    const int groupReferences = group(42)->refCount();
    std::vector<ConversationListEntry> list = store().LoadConversationList();
    ASSERT_EQ(list.size(), 3U);
    EXPECT_EQ(list[0].partner, contact(8));
    EXPECT_EQ(list[0].unreadCount, 1);
    EXPECT_EQ(list[0].message->payload, "eight");
    EXPECT_EQ(list[1].partner, group(42));
    EXPECT_EQ(list[1].discontinuity, -1);
    // List entries carry messages as they look without the history flag, so a received one has
    // type 1 and not 3.
    EXPECT_EQ(list[1].message->deliveryType, 1);
    EXPECT_EQ(list[1].message->sender(), contact(12));
    EXPECT_EQ(list[2].partner, contact(7));
    // Only the received message counts; the own one before it added nothing.
    EXPECT_EQ(list[2].unreadCount, 1);
    EXPECT_EQ(list[2].message->payload, "seven new");
    for (ConversationListEntry& entry : list) {
        entry.message->release();
    }
    // The group found was given back.
    EXPECT_EQ(group(42)->refCount(), groupReferences);
}

// Counts and marks that wrapped past 32 bits before they were clamped read as the largest
// count, not as a negative count or a session break.
TEST_F(ConversationReadTest, NumbersPastTheLargestCountReadAsIt) {
    write(receivedMessage(contact(12), group(42), "text/plain", "c", at(3)));
    // 4294967295 is 2^32 - 1, which cut to 32 signed bits would be -1. Both columns must come back
    // as 2147483647 instead. The updates need no WHERE, as there is one conversation with one
    // message.
    execute("UPDATE conversations SET unread_count = 4294967295; UPDATE `" + myHash() +
            " group 42` SET discontinuity = 4294967295");
    std::vector<ConversationListEntry> list = store().LoadConversationList();
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0].unreadCount, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(list[0].discontinuity, std::numeric_limits<std::int32_t>::max());
    list[0].message->release();
}

TEST_F(ConversationReadTest, RestoredUnreadCountsComeFromTheStore) {
    write(receivedMessage(contact(7), me(), "text/plain", "a", at(1)));
    write(receivedMessage(contact(7), me(), "text/plain", "b", at(2)));
    write(receivedMessage(contact(12), group(42), "text/plain", "c", at(3)));
    write(ownMessage(contact(8), "text/plain", "d", at(4)));

    store().RestoreUnreadCounts();
    ConversationUnreadCount& counts = *ConversationUnreadCount::Instance();
    EXPECT_EQ(counts.UnreadCount(contact(7), false), 2);
    EXPECT_EQ(counts.UnreadCount(group(42), true), 1);
    // Contact 8 has only an own message, so nothing is unread and no entry is made for it, not
    // even one with zero.
    EXPECT_EQ(counts.GetEntry(contact(8), false, false), nullptr);
    // The total is 2 from contact 7 and 1 from group 42; the private total leaves the group out.
    EXPECT_EQ(counts.Total(), 3);
    EXPECT_EQ(counts.PrivateTotal(), 2);
}

} // namespace
