#include "ui/quorvane/shell/CommandLine.h"
#include "ui/quorvane/shell/ShellApplication.h"

#include <gtest/gtest.h>

namespace {

using shell::CommandLineOptions;

TEST(CommandLineTest, EveryOptionInBothForms) {
    const CommandLineOptions options = CommandLineOptions::parse(
        {"--server", "127.0.0.1:4040", "--web-host=127.0.0.1:4041", "--user=demo", "--password",
         "demo 1234", "--config-dir=/tmp/x", "--screenshot-steps=reopen", "--facebook-host",
         "127.0.0.1:8081", "--static-map-host", "127.0.0.1:8082", "--tile-host=127.0.0.1:8083",
         "--position-log", "walk.nmea"});
    ASSERT_TRUE(options.error.isEmpty()) << options.error.toStdString();
    ASSERT_TRUE(options.server.has_value());
    EXPECT_EQ(options.server->host, "127.0.0.1");
    EXPECT_EQ(options.server->port, 4040);
    EXPECT_EQ(options.webHost, "127.0.0.1:4041");
    EXPECT_EQ(options.user, "demo");
    EXPECT_EQ(options.password, "demo 1234");
    EXPECT_EQ(options.configDir, "/tmp/x");
    EXPECT_EQ(options.screenshotSteps, "reopen");
    ASSERT_TRUE(options.facebookHost.has_value());
    EXPECT_EQ(options.facebookHost->host, "127.0.0.1");
    EXPECT_EQ(options.facebookHost->port, 8081);
    EXPECT_EQ(options.staticMapHost, "127.0.0.1:8082");
    EXPECT_EQ(options.tileHost, "127.0.0.1:8083");
    EXPECT_EQ(options.positionLog, "walk.nmea");
    EXPECT_FALSE(options.help);
}

TEST(CommandLineTest, NothingGivenMeansTheConfiguredServersAndFolders) {
    const CommandLineOptions options = CommandLineOptions::parse({});
    EXPECT_TRUE(options.error.isEmpty());
    EXPECT_FALSE(options.server.has_value());
    EXPECT_TRUE(options.webHost.isEmpty());
    EXPECT_FALSE(options.facebookHost.has_value());
    EXPECT_TRUE(options.configDir.isEmpty());
    EXPECT_TRUE(options.positionLog.isEmpty());
    EXPECT_EQ(options.screenshotSteps, "all");
}

TEST(CommandLineTest, TheServerGivenReachesTheSessionsOptions) {
    // The session puts it first on the server list as soon as it makes the list.
    const session::SessionOptions given = shell::ShellApplication::sessionOptions(
        CommandLineOptions::parse({"--server", "127.0.0.1:4040"}));
    ASSERT_TRUE(given.server.has_value());
    EXPECT_EQ(given.server->host, "127.0.0.1");
    EXPECT_EQ(given.server->port, 4040);
    EXPECT_FALSE(
        shell::ShellApplication::sessionOptions(CommandLineOptions::parse({})).server.has_value());
}

TEST(CommandLineTest, ATileServerGivenMakesTheSessionsTileCacheAskIt) {
    const session::SessionOptions given = shell::ShellApplication::sessionOptions(
        CommandLineOptions::parse({"--tile-host", "127.0.0.1:4042"}));
    EXPECT_TRUE(given.parts.has(session::CorePart::MapTileCache));
    EXPECT_TRUE(given.parts.has(session::CorePart::ProtocolClient));
    EXPECT_TRUE(given.tileTransport);
    const session::SessionOptions none =
        shell::ShellApplication::sessionOptions(CommandLineOptions::parse({}));
    EXPECT_FALSE(none.parts.has(session::CorePart::MapTileCache));
    EXPECT_FALSE(none.tileTransport);
}

TEST(CommandLineTest, MistakesAreReported) {
    for (const QStringList& arguments :
         {QStringList{"--server", "localhost"}, QStringList{"--server=host:0"},
          QStringList{"--server", "a:b:1"}, QStringList{"--web-host", "127.0.0.1"},
          QStringList{"--web-host=:80"}, QStringList{"--user"}, QStringList{"--config-dir="},
          QStringList{"--colour", "red"}, QStringList{"stray"},
          QStringList{"--screenshot-steps", "some"}, QStringList{"--facebook-host", "fb"},
          QStringList{"--facebook-host=fb:99999"}, QStringList{"--tile-host", "tiles"},
          QStringList{"--static-map-host=maps:0"}, QStringList{"--position-log"},
          QStringList{"--position-log="}}) {
        EXPECT_FALSE(CommandLineOptions::parse(arguments).error.isEmpty())
            << arguments.join(' ').toStdString();
    }
    // A password may contain "=" and start with dashes.
    const CommandLineOptions tricky = CommandLineOptions::parse({"--password", "--a=b"});
    EXPECT_TRUE(tricky.error.isEmpty());
    EXPECT_EQ(tricky.password, "--a=b");
    EXPECT_TRUE(CommandLineOptions::parse({"--help"}).help);
    EXPECT_TRUE(CommandLineOptions::parse({"--version"}).version);
    EXPECT_FALSE(CommandLineOptions::parse({"--password", "--version"}).version);
}

} // namespace
