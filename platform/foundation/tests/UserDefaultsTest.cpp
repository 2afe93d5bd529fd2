/*
 * Checks the settings store against real INI files in a temporary folder: the exact file contents,
 * permissions, texts that are awkward to store, and the replaceable process-wide store. Several
 * tests write through one store, let its destructor sync, and read the file through a second one.
 */
#include "platform/foundation/UserDefaults.h"
#include "tests/support/Files.h"
#include "tests/support/RunEvents.h"
#include "tests/support/TestApplication.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

using qvtest::readFile;

mode_t permissions(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return 0;
    }
    return info.st_mode & 0777;
}

// Each test gets a fresh folder, removed afterwards. It is declared before path, which is built
// from it.
class UserDefaultsTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // A folder that does not exist yet, to see it made.
    std::string path = folder.path().toStdString() + "/config/quorvane/quorvane.ini";
};

TEST_F(UserDefaultsTest, FileHoldsKeysExactlyAndOnlyForItsOwner) {
    {
        platform::UserDefaults defaults(path);
        defaults.setString("vexilon.loglevel", "15");
        defaults.setString("vexilon.Connection/Proxy/Type", "2");
        ASSERT_TRUE(defaults.sync());
    }
    // The part of a key before its first slash becomes the section, and later slashes are written
    // as backslashes: "vexilon.Connection/Proxy/Type" ends as Proxy\Type under
    // [vexilon.Connection]. A key without a slash goes under [General].
    EXPECT_EQ(readFile(path),
              "[General]\nvexilon.loglevel=15\n\n[vexilon.Connection]\nProxy\\Type=2\n");
    EXPECT_EQ(permissions(path), 0600u);
    EXPECT_EQ(permissions(folder.path().toStdString() + "/config/quorvane"), 0700u);

    platform::UserDefaults reopened(path);
    EXPECT_EQ(reopened.stringForKey("vexilon.loglevel"), "15");
    EXPECT_EQ(reopened.stringForKey("vexilon.Connection/Proxy/Type"), "2");
}

TEST_F(UserDefaultsTest, TextsSurviveARestartUnchanged) {
    // Each text could be mistaken for INI syntax or lost in conversion: "@ByteArray(x)" looks like
    // the notation QSettings uses for byte arrays, and the comma like a list. The one starting
    // with \xff is not UTF-8 and is stored as a byte array; its length is given because it
    // contains a zero byte.
    const std::string values[] = {
        "",
        "a,b",
        "@ByteArray(x)",
        "  padded  ",
        "line\nbreak \"q\" \\ ;#",
        "caf\xc3\xa9",
        std::string("\xff\0z", 3),
        "[General]\nx=1",
    };
    {
        platform::UserDefaults defaults(path);
        for (std::size_t i = 0; i < std::size(values); ++i) {
            defaults.setString("vexilon.v" + std::to_string(i), values[i]);
        }
    }
    platform::UserDefaults reopened(path);
    for (std::size_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(reopened.stringForKey("vexilon.v" + std::to_string(i)), values[i]) << i;
    }
}

TEST_F(UserDefaultsTest, KeysAreCaseSensitiveAndMissingKeysHoldNothing) {
    platform::UserDefaults defaults(path);
    // A missing key gives nullopt, which differs from a stored empty text.
    EXPECT_EQ(defaults.stringForKey("vexilon.Name"), std::nullopt);
    defaults.setString("vexilon.Name", "upper");
    defaults.setString("vexilon.name", "lower");
    EXPECT_EQ(defaults.stringForKey("vexilon.Name"), "upper");
    EXPECT_EQ(defaults.stringForKey("vexilon.name"), "lower");
    defaults.remove("vexilon.Name");
    EXPECT_EQ(defaults.stringForKey("vexilon.Name"), std::nullopt);
    EXPECT_EQ(defaults.stringForKey("vexilon.name"), "lower");
}

TEST_F(UserDefaultsTest, WritesInItsOwnTimeOnTheEventLoopAndStaysOwnerOnly) {
    qvtest::testApplication();
    platform::UserDefaults defaults(path);
    defaults.setString("vexilon.connection.epwd", "0a1b");
    // No sync() here: the event loop alone has to bring the value into the file.
    ASSERT_TRUE(qvtest::runEventsUntil(
        [&] { return readFile(path).find("vexilon.connection.epwd=0a1b") != std::string::npos; }));
    EXPECT_EQ(permissions(path), 0600u);
}

TEST_F(UserDefaultsTest, StandardStoreCanBeReplaced) {
    platform::UserDefaults::setStandard(std::make_unique<platform::UserDefaults>(path));
    EXPECT_EQ(platform::UserDefaults::standard().filePath(), path);
    platform::UserDefaults::standard().setString("vexilon.x", "1");
    // Frees the replaced store, which syncs it, so the new store on the next line finds the value.
    // As standard() is not called again here, the user's own file is not opened.
    platform::UserDefaults::setStandard(nullptr);
    EXPECT_EQ(platform::UserDefaults(path).stringForKey("vexilon.x"), "1");
    // Only the end is compared, since the configuration folder depends on the environment.
    EXPECT_NE(platform::UserDefaults::defaultFilePath().find("/quorvane/quorvane.ini"),
              std::string::npos);
}

} // namespace
