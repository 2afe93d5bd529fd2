/*
 * Writes messages, unread counts and missed-message marks through ConversationStore and its
 * writers, then reads the SQLite tables back with plain SQL, so the expectations rest on what is
 * stored and not on the store's own readers. Cells come back as optional text: numbers are
 * compared as strings, and SQL NULL is std::nullopt. The store and the database are reached
 * through their singletons, and the fixture supplies the contacts, groups and messages. A
 * message's fields have to be set before it is written, because the write helper also gives up the
 * test's reference to it.
 */
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "core/api/Records.h"
#include "core/quorvane/ConversationDatabase.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/ConversationWriter.h"
#include "core/quorvane/TimeBlob.h"
#include "tests/support/core/ConversationFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

namespace {

using qvtest::at;
using qvtest::Cell;
using qvtest::Row;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// sqlite_master keeps a table's CREATE statement as it was given, less "IF NOT EXISTS".
constexpr const char* kConversationsSchema = "CREATE TABLE `conversations`\n"
                                             "(\n"
                                             "id Text PRIMARY KEY NOT NULL,\n"
                                             "unread_count Integer NOT NULL\n"
                                             ")";
constexpr const char* kHistorySchema = "CREATE TABLE `history`\n"
                                       "(\n"
                                       "key Text PRIMARY KEY NOT NULL,\n"
                                       "value Text NOT NULL\n"
                                       ")";
// Messages sent again are found by their server time.
constexpr const char* kIndexSchema = "CREATE INDEX `%s serverTime` ON `%s` (serverTime)";
// There is no integer primary key, so SQLite's implicit rowid numbers the rows in the order they
// were inserted. The tests sort by it.
constexpr const char* kConversationSchema = "CREATE TABLE `%s`\n"
                                            "(\n"
                                            "sender Text NULL,\n"
                                            "serverTime BLOB NOT NULL,\n"
                                            "localTime BLOB NOT NULL,\n"
                                            "type Text NOT NULL,\n"
                                            "data BLOB NOT NULL,\n"
                                            "discontinuity Integer NOT NULL\n"
                                            ")";

// Built from iterators, so zero bytes inside the blob are kept and the result can be compared with
// a cell.
std::string bytes(const TimeBlob& blob) {
    return {blob.begin(), blob.end()};
}

class ConversationWriteTest : public qvtest::ConversationFixture {
protected:
    ConversationStore& store() { return *ConversationStore::Instance(); }

    // The expected table name, built here independently of the writer: contact 7 gives the user's
    // hash followed by " user 7", group 42 the hash followed by " group 42". The partner must not
    // be null.
    std::string table(Q::Contactable* partner) {
        return myHash() + (partner->isGroup() ? " group " : " user ") + std::to_string(partner->id);
    }

    // Writes through the store and releases the message.
    void write(Q::Message* message) {
        store().WriteMessage(message);
        message->release();
    }

    // Sorted by rowid and not by time, so the expected rows stand in the order of the writes even
    // where their times run otherwise.
    std::vector<Row> rows(Q::Contactable* partner) {
        return query("SELECT sender, serverTime, localTime, type, data, discontinuity FROM `" +
                     table(partner) + "` ORDER BY rowid");
    }

    Cell unread(Q::Contactable* partner) {
        return scalar("SELECT unread_count FROM conversations WHERE id = '" + table(partner) + "'");
    }

    // One text for each row, oldest first, so a test sees both which row was marked and that the
    // others were left alone.
    std::vector<std::string> discontinuities(Q::Contactable* partner) {
        std::vector<std::string> values;
        for (const Row& row :
             query("SELECT discontinuity FROM `" + table(partner) + "` ORDER BY rowid")) {
            // A NULL would show up as the word NULL in a failed comparison instead of being
            // dereferenced.
            values.push_back(row[0].value_or("NULL"));
        }
        return values;
    }
};

TEST_F(ConversationWriteTest, SchemaIsExactlyTheStatementsGiven) {
    // One message is enough to make the conversation's table and its index.
    write(ownMessage(contact(7), "text/plain", "hi"));

    const std::string name = table(contact(7));
    std::string conversation = kConversationSchema;
    conversation.replace(conversation.find("%s"), 2, name);
    std::string index = kIndexSchema;
    // The index statement holds the name twice. Each replace fills the first placeholder still
    // left, so the same line is needed two times.
    index.replace(index.find("%s"), 2, name);
    index.replace(index.find("%s"), 2, name);
    // The list is compared in order, so it relies on the conversation's name sorting before
    // "conversations". SQLite makes the two autoindex entries itself for the text primary keys,
    // and such entries have no SQL, hence the nullopt.
    EXPECT_THAT(query("SELECT type, name, sql FROM sqlite_master ORDER BY name"),
                ElementsAre(Row{"table", name, conversation},
                            Row{"index", name + " serverTime", index},
                            Row{"table", "conversations", std::string(kConversationsSchema)},
                            Row{"table", "history", std::string(kHistorySchema)},
                            Row{"index", "sqlite_autoindex_conversations_1", std::nullopt},
                            Row{"index", "sqlite_autoindex_history_1", std::nullopt}));
    // The history's id, and the folder it was opened in.
    EXPECT_THAT(query("SELECT key FROM history ORDER BY key"), ElementsAre(Row{"id"}, Row{"path"}));
    EXPECT_EQ(scalar("SELECT length(value) FROM history WHERE key = 'id'"), "32");
}

TEST_F(ConversationWriteTest, RowsHoldSenderTimesTypePayloadAndNoMark) {
    Q::Contact* const friendly = contact(7);
    Q::Group* const room = group(42);
    Q::Message* const own = ownMessage(friendly, "text/plain", "hello", at(1700000000, 250));
    // Every byte differs, so a swapped byte order would show, and the first number needs more than
    // 32 bits.
    own->serverTime.Set(0x0102030405, 0x060708);
    write(own);
    // The length is given because the payload has a zero byte in it: a plain C string would end
    // after two of the four bytes.
    write(receivedMessage(friendly, me(), "image/jpeg", std::string("\xFF\xD8\0\xFF", 4),
                          at(1700000001, 999999)));
    write(receivedMessage(contact(12), room, "text/plain", "to all", at(5)));
    write(ownMessage(room, "audio/x-speex", "", at(6)));

    const std::string server = bytes(EncodeTimeBlob(at(0x0102030405, 0x060708)));
    // Pins the layout by hand: two 8-byte numbers, lowest byte first. The other expected times
    // come from EncodeTimeBlob itself and would not notice a change in it.
    ASSERT_EQ(server, std::string("\x05\x04\x03\x02\x01\0\0\0\x08\x07\x06\0\0\0\0\0", 16));
    // The user's own message has a NULL sender. A private message from contact 7 has the sender
    // "1", not "7"; the partner's id is in the table's name.
    EXPECT_THAT(rows(friendly),
                ElementsAre(Row{std::nullopt, server, bytes(EncodeTimeBlob(at(1700000000, 250))),
                                "text/plain", "hello", "0"},
                            Row{"1", bytes(EncodeTimeBlob(at(1700000000, 500))),
                                bytes(EncodeTimeBlob(at(1700000001, 999999))), "image/jpeg",
                                std::string("\xFF\xD8\0\xFF", 4), "0"}));
    // A group message keeps its sender's id; the user's own empty voice message is a row too.
    EXPECT_THAT(rows(room),
                ElementsAre(Row{"12", bytes(EncodeTimeBlob(at(4, 500))),
                                bytes(EncodeTimeBlob(at(5))), "text/plain", "to all", "0"},
                            Row{std::nullopt, bytes(EncodeTimeBlob(at(7))),
                                bytes(EncodeTimeBlob(at(6))), "audio/x-speex", "", "0"}));
    // Cells are read as text, so a stored number 12 would look the same above; typeof tells the
    // two apart.
    EXPECT_EQ(scalar("SELECT typeof(sender) FROM `" + table(room) + "` WHERE rowid = 1"), "text");
    EXPECT_THAT(errors(), IsEmpty());
}

// The sender column is text: a group member's id is kept as its decimal text, whatever its
// size or sign (ids arrive unsigned and are kept as signed 64-bit numbers).
TEST_F(ConversationWriteTest, GroupSendersAreKeptAsDecimalText) {
    Q::Group* const room = group(42);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: a detour through one would end in
    // 992. The last three are the limits of the signed range and -1, which arrives as the largest
    // unsigned id.
    const std::int64_t ids[] = {12, 9007199254740993, std::numeric_limits<std::int64_t>::max(), -1,
                                std::numeric_limits<std::int64_t>::min()};
    for (const std::int64_t id : ids) {
        write(receivedMessage(contact(id), room, "text/plain", "hi"));
    }
    // The contrast to the group: here the sender is "1", although the contact's id is 7.
    write(receivedMessage(contact(7), me(), "text/plain", "private"));

    EXPECT_THAT(query("SELECT typeof(sender), sender FROM `" + table(room) + "` ORDER BY rowid"),
                ElementsAre(Row{"text", "12"}, Row{"text", "9007199254740993"},
                            Row{"text", "9223372036854775807"}, Row{"text", "-1"},
                            Row{"text", "-9223372036854775808"}));
    EXPECT_THAT(query("SELECT typeof(sender), sender FROM `" + table(contact(7)) + "`"),
                ElementsAre(Row{"text", "1"}));
}

// Of the five rows, three count as unread: "one", "two" and the one with delivery type 2. The
// user's own message and the one already read are stored but not counted.
TEST_F(ConversationWriteTest, ReceivedUnreadMessagesRaiseTheCount) {
    Q::Contact* const friendly = contact(7);
    write(ownMessage(friendly, "text/plain", "first"));
    // Only the user's own messages: the conversation is listed with nothing unread.
    EXPECT_EQ(unread(friendly), "0");

    write(receivedMessage(friendly, me(), "text/plain", "one"));
    write(receivedMessage(friendly, me(), "text/plain", "two"));
    Q::Message* const seen = receivedMessage(friendly, me(), "text/plain", "seen");
    seen->isRead = true;
    write(seen);
    Q::Message* const second = receivedMessage(friendly, me(), "text/plain", "type 2");
    second->deliveryType = 2;
    write(second);
    EXPECT_EQ(rows(friendly).size(), 5U);
    EXPECT_EQ(unread(friendly), "3");

    store().MarkRead(friendly);
    EXPECT_EQ(unread(friendly), "0");
}

TEST_F(ConversationWriteTest, ReadBackMessagesAdvertsAndPartnerlessMessagesAreSkipped) {
    // The two tables expected at the end belong to an open history, so this separates a skipped
    // message from a history that did not open.
    ASSERT_TRUE(ConversationDatabase::Instance()->IsOpen());
    // Delivery type 3 is skipped altogether, while type 2 is stored and counted like a new
    // message.
    Q::Message* const readBack = receivedMessage(contact(7), me(), "text/plain", "old");
    readBack->deliveryType = 3;
    write(readBack);
    Q::Message* const advert = receivedMessage(contact(7), me(), "text/plain", "buy");
    advert->advertUrl = "http://example.invalid/";
    write(advert);
    write(receivedMessage(nullptr, me(), "text/plain", "from nobody"));
    write(ownMessage(nullptr, "text/plain", "to nobody"));

    // A skipped message leaves no trace: neither a table of its own nor a line in the list of
    // conversations.
    EXPECT_THAT(query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
                ElementsAre(Row{"conversations"}, Row{"history"}));
    EXPECT_THAT(query("SELECT * FROM conversations"), IsEmpty());
}

TEST_F(ConversationWriteTest, UnreadCountAddMakesOrRaisesTheRow) {
    // No message was written to this group, so the first add has to make the row itself.
    const counted_ptr<ConversationWriter> writer = store().GetWriter(group(42));
    writer->UnreadCountAdd(5);
    EXPECT_EQ(unread(group(42)), "5");
    writer->UnreadCountAdd(2);
    EXPECT_EQ(unread(group(42)), "7");
    writer->ResetUnreadCount();
    EXPECT_EQ(unread(group(42)), "0");
    // The same writer every time.
    EXPECT_EQ(store().GetWriter(group(42)).get(), writer.get());
    // Without a partner the result is an empty pointer, which a caller has to check before use.
    EXPECT_FALSE(store().GetWriter(nullptr));
}

// A server may report one group's missed messages under two keys, and again with every
// profile: counts and marks stop at the largest 32-bit count instead of wrapping negative,
// whether added at once or within a batch.
TEST_F(ConversationWriteTest, CountsAndMissedMarksStopAtTheLargestCount) {
    constexpr int kMax = std::numeric_limits<std::int32_t>::max();
    Q::Group* const room = group(42);
    // Gives the marks below a row to land on. Being the user's own message, it adds nothing to the
    // unread count.
    write(ownMessage(room, "text/plain", "newest"));
    const counted_ptr<ConversationWriter> writer = store().GetWriter(room);
    // 2147483642 + 1000 is 995 past the limit; wrapped to 32 bits it would be -2147482654.
    writer->UnreadCountAdd(kMax - 5);
    writer->UnreadCountAdd(1000);
    EXPECT_EQ(unread(room), "2147483647");
    writer->ResetUnreadCount();
    ConversationDatabase::BeginBatchScope();
    // Three times the limit wraps to 2147483645, which is still positive, so only the exact value
    // shows that the sum was held at the limit inside the batch too.
    for (int i = 0; i < 3; ++i) {
        writer->UnreadCountAdd(kMax);
    }
    ConversationDatabase::EndBatchScope();
    EXPECT_EQ(unread(room), "2147483647");
    for (int i = 0; i < 3; ++i) {
        writer->AddDiscontinuity(kMax);
    }
    EXPECT_THAT(discontinuities(room), ElementsAre("2147483647"));
}

TEST_F(ConversationWriteTest, MissedMessagesMarkOnlyTheNewestRow) {
    struct Case {
        const char* what;
        std::vector<int> marks;
        std::vector<std::string> expected;
    };
    // Marks are applied in turn. Counts add up, 3 and 3 to 6, but -1 is no number to add: after it
    // a 5 leaves -1 and not 4, and a 4 followed by it becomes -1 and not 3. The older row stays at
    // 0 throughout.
    const Case cases[] = {
        {"added up", {3, 3}, {"0", "6"}},
        {"zero changes nothing", {0}, {"0", "0"}},
        {"a session break is final", {-1, 5, -1}, {"0", "-1"}},
        {"a break after missed messages", {4, -1}, {"0", "-1"}},
    };
    std::int64_t id = 1000;
    for (const Case& c : cases) {
        // The id is raised before use, giving groups 1001 to 1004, so each case starts with a
        // conversation of its own.
        Q::Group* const room = group(++id);
        write(ownMessage(room, "text/plain", "older"));
        write(ownMessage(room, "text/plain", "newest"));
        const counted_ptr<ConversationWriter> writer = store().GetWriter(room);
        for (const int n : c.marks) {
            writer->AddDiscontinuity(n);
        }
        EXPECT_EQ(discontinuities(room), c.expected) << c.what;
    }

    // A conversation without rows has nothing to mark.
    Q::Group* const empty = group(2000);
    // The mark must not make a row of its own.
    store().GetWriter(empty)->AddDiscontinuity(3);
    EXPECT_THAT(discontinuities(empty), IsEmpty());
}

TEST_F(ConversationWriteTest, SessionBreaksMarkEveryConversationInOneTransaction) {
    write(ownMessage(contact(7), "text/plain", "a"));
    write(ownMessage(contact(7), "text/plain", "b"));
    write(receivedMessage(contact(8), me(), "text/plain", "c"));
    write(ownMessage(group(42), "text/plain", "d"));
    store().GetWriter(group(42))->AddDiscontinuity(2);
    // Listed in `conversations` but without rows.
    store().GetWriter(group(43))->UnreadCountAdd(4);

    // Taken after all the setup, whose writes commit as well; from here on only the marking may
    // add a commit.
    const std::size_t before = commitsInLog();
    store().MarkSessionBreaks();
    EXPECT_EQ(commitsInLog(), before + 1);

    // Only the newest row of each conversation is marked, and the 2 that group 42 had gives way to
    // -1.
    EXPECT_THAT(discontinuities(contact(7)), ElementsAre("0", "-1"));
    EXPECT_THAT(discontinuities(contact(8)), ElementsAre("-1"));
    EXPECT_THAT(discontinuities(group(42)), ElementsAre("-1"));
    EXPECT_THAT(discontinuities(group(43)), IsEmpty());
    EXPECT_THAT(errors(), IsEmpty());
}

// The room's service has only zeroed data, so the hash part of the name is missing and " group 77"
// is left. The writer exists but has no name, and each of its operations does nothing.
TEST_F(ConversationWriteTest, APartnerWithoutNameIsRefusedAndNothingIsWritten) {
    ASSERT_TRUE(ConversationDatabase::Instance()->IsOpen());
    VX_SERVICEDATA empty{};
    ServiceHandle* const nameless = api::VX_CreateService(&empty);
    Q::Group room;
    room.id = 77;
    room.setService(nameless);

    Q::Message* const message = receivedMessage(contact(7), &room, "text/plain", "lost");
    const counted_ptr<ConversationWriter> writer = store().GetWriter(&room);
    EXPECT_FALSE(writer->Name());
    store().WriteMessage(message);
    writer->UnreadCountAdd(3);
    writer->AddDiscontinuity(-1);
    writer->ResetUnreadCount();
    message->release();

    EXPECT_THAT(query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
                ElementsAre(Row{"conversations"}, Row{"history"}));
    EXPECT_THAT(query("SELECT * FROM conversations"), IsEmpty());
    // Exactly one error for the message, the count, the mark and the reset together: the refusal
    // is not reported again at each attempt.
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("Refusing conversation name \" group 77\"")));

    // The conversation is dropped while the room still has its service. The room then lets go of
    // the service before that is released, and the room itself, a local object, goes last.
    store().DeleteConversation(&room);
    room.setService(nullptr);
    api::VX_ReleaseService(nameless);
}

} // namespace
