/*
 * Checks the Base64 encoder on byte strings with known encodings, with and without line breaks.
 * One table covers padding and short lines, and a longer run of bytes checks where breaks fall and
 * that joining the lines gives the unbroken text.
 */
#include "ui/common/VXData.h"

#include <QStringList>

#include "ui/common/tests/QStringPrinter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ui::VXData;

TEST(VXData, Base64) {
    struct Case {
        // A std::string with an explicit size lets a row hold a zero byte, at which a plain C
        // string would end.
        std::string data;
        std::uint32_t lineLength;
        const char* expected;
    };
    // Length 0 means no breaks. A newline follows each full line, even the last, but not a shorter
    // last one.
    const Case cases[] = {
        {"", 0, ""},
        {"", 4, ""},
        {"abc", 0, "YWJj"},
        {"ab", 0, "YWI="},
        {"a", 0, "YQ=="},
        {"abcdef", 4, "YWJj\nZGVm\n"},
        {"abcdefg", 4, "YWJj\nZGVm\nZw==\n"},
        {"abcdefgh", 8, "YWJjZGVm\nZ2g="},
        // Lines hold the smallest multiple of 4 not below the length.
        {"abcdefghijkl", 6, "YWJjZGVm\nZ2hpamts\n"},
        {std::string("\x00\xff\xfe\x3e\x3f", 5), 0, "AP/+Pj8="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base64EncodingWithLineLength(QByteArrayView(c.data), c.lineLength),
                  QString(c.expected))
            << c.data << " / " << c.lineLength;
    }
    EXPECT_EQ(base64Encoding(QByteArrayView("Man")), QString("TWFu"));
}

TEST(VXData, Base64LinesOfSixtyFourAndSeventyTwo) {
    const QByteArray data(150, 'x'); // 200 characters
    const QStringList at64 = base64EncodingWithLineLength(data, 64).split('\n');
    ASSERT_EQ(at64.size(), 4);
    EXPECT_EQ(at64[0].size(), 64);
    EXPECT_EQ(at64[2].size(), 64);
    EXPECT_EQ(at64[3].size(), 8);
    // 70 rounds up to 72, so 200 characters split into 72, 72 and 56.
    const QStringList at70 = base64EncodingWithLineLength(data, 70).split('\n');
    ASSERT_EQ(at70.size(), 3);
    EXPECT_EQ(at70[0].size(), 72);
    EXPECT_EQ(at70[1].size(), 72);
    EXPECT_EQ(at70[2].size(), 56);
    EXPECT_EQ(at64.join(QString()), base64Encoding(data));
}

} // namespace
