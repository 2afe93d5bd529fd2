/*
 * Replays NMEA text through the running event loop and checks the fixes that come out, then the
 * reading of logs from a file and from the built-in walk. The short log is assembled here with
 * valid checksums, so position, accuracy and the restart at its end can be compared with known
 * numbers. The replay tests wait for real events, so their limits have to leave room for the gaps
 * between fixes.
 */
#include "platform/location/NmeaLogPositionSource.h"

#include "tests/support/RunEvents.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestApplication.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using platform::location::NmeaLogPositionSource;
using platform::location::NmeaLogPositionSources;
using platform::location::PositionFix;

// The checksum is the XOR of the bytes between the dollar sign and the asterisk, written as two
// upper-case hex digits. For the body "AB" it is 0x41 ^ 0x42 = 0x03, which gives "$AB*03" and the
// line end.
std::string withChecksum(const std::string& body) {
    unsigned sum = 0;
    for (const char c : body) {
        sum ^= static_cast<unsigned char>(c);
    }
    char tail[8] = {};
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// Three fixes a tenth of a second apart, heading north from 50 N 8 E, HDOP 2.
QByteArray shortLog() {
    std::string log;
    const char* const times[] = {"120000.00", "120000.10", "120000.20"};
    // Degrees and minutes run together: 5000.0100 is 50 degrees and 0.01 minutes, about 18.5 m
    // north of the first point.
    const char* const latitudes[] = {"5000.0000", "5000.0100", "5000.0200"};
    for (int i = 0; i < 3; ++i) {
        // Both sentences of a pair carry the same time and position and together count as one fix;
        // this one brings the HDOP, the next one the date.
        log += withChecksum(std::string("GPGGA,") + times[i] + "," + latitudes[i] +
                            ",N,00800.0000,E,1,08,2.0,100.0,M,47.0,M,,");
        log += withChecksum(std::string("GPRMC,") + times[i] + ",A," + latitudes[i] +
                            ",N,00800.0000,E,0.0,0.0,140623,,,A");
    }
    return QByteArray::fromStdString(log);
}

TEST(NmeaLogPositionSourceTest, ReplaysTheLogWithItsAccuracyAndStartsOverAtItsEnd) {
    qvtest::testApplication();
    NmeaLogPositionSource source(shortLog(), 2.5, std::chrono::milliseconds(300));
    std::vector<PositionFix> fixes;
    source.setUpdateHandler([&](const PositionFix& fix) { fixes.push_back(fix); });
    ASSERT_TRUE(source.servicesEnabled());
    source.startUpdates();
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return fixes.size() >= 4; }));
    EXPECT_NEAR(fixes[0].latitude, 50.0, 1e-9);
    EXPECT_NEAR(fixes[0].longitude, 8.0, 1e-9);
    EXPECT_NEAR(fixes[2].latitude, 50.0 + 0.02 / 60.0, 1e-9);
    // Twice HDOP 2 times the range error of 2.5 metres.
    EXPECT_DOUBLE_EQ(fixes[0].horizontalAccuracy, 10.0);
    // The fourth fix is the first one again.
    EXPECT_NEAR(fixes[3].latitude, 50.0, 1e-9);
    // A log of three fixes can give a fourth only by beginning a second pass.
    EXPECT_GE(source.replays(), 2);

    source.stopUpdates();
    const std::size_t seen = fixes.size();
    // The condition never holds, so this waits out the full 500 ms, longer than the 0.2 s the log
    // spans; a replay still running would add fixes.
    qvtest::runEventsUntil([] { return false; }, 500);
    EXPECT_EQ(fixes.size(), seen);
}

TEST(NmeaLogPositionSourceTest, LogsAreReadFromFilesOrTheBuiltInWalk) {
    qvtest::testApplication();
    QString error;
    const std::optional<QByteArray> demo = NmeaLogPositionSources::readLog(
        QString::fromLatin1(NmeaLogPositionSources::kBuiltInName), &error);
    ASSERT_TRUE(demo.has_value());
    EXPECT_TRUE(demo->startsWith("$GPGGA"));

    EXPECT_FALSE(NmeaLogPositionSources::readLog(QStringLiteral("/nonexistent/walk.nmea"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("/nonexistent/walk.nmea")));

    qvtest::TempFolder folder("qv-nmea-test");
    const QString path = QString::fromStdString(folder.path() + "/empty.nmea");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no sentences here\n");
    file.close();
    // Still holds the message about the missing file, which would satisfy the last check on its
    // own.
    error.clear();
    EXPECT_FALSE(NmeaLogPositionSources::readLog(path, &error));
    EXPECT_FALSE(error.isEmpty());

    EXPECT_FALSE(NmeaLogPositionSource(QByteArray()).servicesEnabled());
}

TEST(NmeaLogPositionSourceTest, BuiltInWalkStaysInTheCityAtWalkingPace) {
    qvtest::testApplication();
    NmeaLogPositionSource source(NmeaLogPositionSources::builtInLog());
    const QByteArray log = NmeaLogPositionSources::builtInLog();
    int sentences = 0;
    for (const QByteArray& line : log.split('\n')) {
        if (line.startsWith("$GPGGA")) {
            ++sentences;
        }
    }
    EXPECT_GT(sentences, 50);
    std::vector<PositionFix> fixes;
    source.setUpdateHandler([&](const PositionFix& fix) { fixes.push_back(fix); });
    source.startUpdates();
    // The first fix comes at once; the rest follow every 10 s.
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return !fixes.empty(); }, 5000));
    // 0.01 degrees is about 1.1 km north to south and, at this latitude, about 0.66 km east to
    // west.
    EXPECT_NEAR(fixes[0].latitude, 53.553, 0.01);
    EXPECT_NEAR(fixes[0].longitude, 9.993, 0.01);
    EXPECT_DOUBLE_EQ(fixes[0].horizontalAccuracy, 10.0);
}

} // namespace
