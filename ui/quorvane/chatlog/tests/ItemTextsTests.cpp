/*
 * Checks the pure decisions behind chat log rows: which kind of row a message gets, and the
 * wording of its time, delivery state, event line and location link. Each test calls the chatlog
 * functions directly with plain values, so no view or page is built and the tests can run in any
 * order. Row kinds and delivery states come from tables whose failure output names the case. The
 * payload tests also feed input that is cut short, empty or of another form, and pin down what
 * comes back.
 */
#include "core/api/Records.h"
#include "ui/quorvane/chatlog/BubbleTexts.h"
#include "ui/quorvane/chatlog/ChatLogImageItems.h"
#include "ui/quorvane/chatlog/ChatLogItemFactory.h"

#include <gtest/gtest.h>

namespace {

using chatlog::ItemKind;

// The same type can give different rows. Live, a non-empty advert outranks even image/jpeghtml,
// while history is asked by type alone and so never gives an advert row here. With a trailing
// letter, image/jpeghtmlx is still a rich message live but a plain image from history.
TEST(ItemKinds, LiveAndHistoryMessagesGetTheirRows) {
    struct Case {
        const char* type;
        const char* advert;
        ItemKind live;
        ItemKind history;
    };
    const Case cases[] = {
        {"quorvane/x-admin", "", ItemKind::AdminAction, ItemKind::Text},
        {"quorvane/x-group", "", ItemKind::GroupTraffic, ItemKind::Text},
        {"image/jpeghtml", "http://ad", ItemKind::Advert, ItemKind::RichMessage},
        {"text/plain", "[Group]", ItemKind::Advert, ItemKind::Text},
        {"image/jpeghtml", "", ItemKind::RichMessage, ItemKind::RichMessage},
        {"image/jpeghtmlx", "", ItemKind::RichMessage, ItemKind::Image},
        {"text/image_link", "", ItemKind::LinkedImage, ItemKind::LinkedImage},
        {"text/loc_link", "", ItemKind::Location, ItemKind::Location},
        {"image/png", "", ItemKind::Image, ItemKind::Image},
        {"audio/x-speex", "", ItemKind::Voice, ItemKind::Voice},
        {"text/plain", "", ItemKind::Text, ItemKind::Text},
        {"", "", ItemKind::Text, ItemKind::Text},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(
            chatlog::liveItemKind(QString::fromLatin1(test.type), QString::fromLatin1(test.advert)),
            test.live)
            << test.type << " " << test.advert;
        EXPECT_EQ(chatlog::historyItemKind(QString::fromLatin1(test.type)), test.history)
            << test.type;
    }
}

TEST(FormatTime, ComparesCalendarDatesInTheZone) {
    // The offset is in seconds, so this zone is one hour ahead of UTC. 2024 is a leap year, which
    // makes 29 February the day before.
    const QTimeZone zone(3600);
    // 00:30 in the zone, on the first of March.
    const QDateTime now(QDate(2024, 3, 1), QTime(0, 30), zone);
    const auto at = [&](int year, int month, int day, int hour, int minute) {
        return QDateTime(QDate(year, month, day), QTime(hour, minute), zone).toSecsSinceEpoch();
    };
    EXPECT_EQ(chatlog::formatTime(at(2024, 3, 1, 0, 5), now, zone), QStringLiteral("00:05"));
    // 23:50 the evening before is under 24 hours ago and yet yesterday.
    EXPECT_EQ(chatlog::formatTime(at(2024, 2, 29, 23, 50), now, zone),
              QStringLiteral("Yesterday, 23:50"));
    // 00:40 the day before is more than 24 hours ago: still yesterday by the calendar.
    EXPECT_EQ(chatlog::formatTime(at(2024, 2, 29, 0, 10), now, zone),
              QStringLiteral("Yesterday, 00:10"));
    // Two calendar dates back, the text drops the time. Only the missing colon and the day number
    // are checked, which leaves the rest of the date's form open.
    const QString older = chatlog::formatTime(at(2024, 2, 27, 12, 0), now, zone);
    EXPECT_FALSE(older.contains(u':'));
    EXPECT_TRUE(older.contains(QStringLiteral("27"))) << older.toStdString();
    // Read in another zone, the evening before is today there.
    const QTimeZone utc(0);
    // The current time has to be converted too: 00:30 on 1 March is 23:30 on 29 February in UTC,
    // the same date as the message's 22:50.
    EXPECT_EQ(chatlog::formatTime(at(2024, 2, 29, 23, 50), now, utc), QStringLiteral("22:50"));
}

TEST(BubbleState, SaysWhereAMessageIs) {
    struct Case {
        const char* name;
        bool failed;
        // 1 marks a received message and 0 a sent one.
        int delivery;
        bool complete;
        std::uint64_t size;
        std::uint64_t total; // received: announced size; sent: acknowledged bytes
        bool offline;
        const char* text;
    };
    // Failure wins over a finished transfer. A received total of 0 means the size is unknown, so
    // no percentage is worked out from it. In the last row 3,000,000,000 of 4,000,000,000 bytes is
    // 75%, and multiplying by 100 on the way would overflow 32 bits.
    const Case cases[] = {
        {"failed", true, 0, true, 10, 10, false, "Failed"},
        {"received, complete", false, 1, true, 10, 10, false, "TIME"},
        {"received, half", false, 1, false, 500, 1000, false, "50%"},
        {"received, size unknown", false, 1, false, 500, 0, false, "Receiving"},
        {"sent, creating", false, 0, false, 10, 0, false, "Creating"},
        {"sent, acknowledged", false, 0, true, 1000, 1000, false, "TIME"},
        {"sent, a quarter", false, 0, true, 1000, 250, false, "25%"},
        {"sent, offline", false, 0, true, 1000, 250, true, "Pending"},
        {"sent, nothing yet", false, 0, true, 1000, 0, false, "Sending"},
        {"large sizes", false, 1, false, 3'000'000'000ULL, 4'000'000'000ULL, false, "75%"},
    };
    for (const Case& test : cases) {
        VX_MESSAGEDATA record{};
        record.isFailed = test.failed;
        record.deliveryType = test.delivery;
        record.isComplete = test.complete;
        record.cbData = test.size;
        // Both fields get the same total, since the direction decides which one counts: 500 of an
        // announced 1000 is 50% received, 250 acknowledged of 1000 is 25% sent.
        record.in_cbTotalSize = test.total;
        record.out_cbAcked = test.total;
        EXPECT_EQ(chatlog::bubbleStateText(record, test.offline, QStringLiteral("TIME")),
                  QString::fromLatin1(test.text))
            << test.name;
    }
}

TEST(EventLines, ReadPayloadsWithinTheirLength) {
    // The action is in the first byte and the target's name starts at offset 12.
    QByteArray ban(12, '\0');
    ban[0] = 4;
    ban.append("Bob");
    EXPECT_EQ(chatlog::adminActionLine(ban, QStringLiteral("Alice")),
              QStringLiteral("Alice banned Bob"));
    // A payload shorter than the name's offset has no target; one byte has no action either.
    EXPECT_EQ(chatlog::adminActionLine(QByteArray(5, '\x01'), QStringLiteral("Alice")),
              QStringLiteral("Alice admined "));
    EXPECT_EQ(chatlog::adminActionLine(QByteArray(), QStringLiteral("Alice")),
              QStringLiteral("Alice"));

    EXPECT_EQ(chatlog::groupTrafficLine(QByteArray(4, '\x00'), QStringLiteral("Ann")),
              QStringLiteral("Ann joined the group"));
    // The explicit length keeps the zero bytes, where a plain literal would end at the first one.
    EXPECT_EQ(chatlog::groupTrafficLine(QByteArray("\x01\0\0\0", 4), QStringLiteral("Ann")),
              QStringLiteral("Ann left the group"));
    EXPECT_EQ(chatlog::groupTrafficLine(QByteArray("\x02", 1), QStringLiteral("Ann")),
              QStringLiteral("Ann is banned"));
    // An unknown action adds no words, but the space after the name stays.
    EXPECT_EQ(chatlog::groupTrafficLine(QByteArray("\xff", 1), QStringLiteral("Ann")),
              QStringLiteral("Ann "));
    EXPECT_EQ(chatlog::groupTrafficLine(QByteArray(), QStringLiteral("---")),
              QStringLiteral("--- "));
}

TEST(LocationLink, ReadsBackTheCoordinateItWrote) {
    const QString link = chatlog::ChatLogItem_LocationMessage::payloadWithCoordinate(51.5, -0.25);
    EXPECT_TRUE(link.endsWith(QStringLiteral("/?q=Quorvane%20Contact@51.500000,-0.250000&z=17")))
        << link.toStdString();
    // Starting away from zero shows that the values come from the parser. Both coordinates are
    // exact in binary, so six decimals lose nothing.
    float latitude = 1;
    float longitude = 1;
    chatlog::ChatLogItem_LocationMessage::parsePayload(link, &latitude, &longitude);
    EXPECT_FLOAT_EQ(latitude, 51.5f);
    EXPECT_FLOAT_EQ(longitude, -0.25f);

    // A link of another form must reset both outputs to zero, neither reading its 1,2 nor keeping
    // the earlier coordinate.
    chatlog::ChatLogItem_LocationMessage::parsePayload(QStringLiteral("http://elsewhere/?q=1,2"),
                                                       &latitude, &longitude);
    EXPECT_EQ(latitude, 0.0f);
    EXPECT_EQ(longitude, 0.0f);
}

} // namespace
