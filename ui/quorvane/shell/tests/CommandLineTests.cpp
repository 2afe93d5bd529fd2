/*
 * Checks how arguments become CommandLineOptions and how those reach the session's options.
 * Mistakes are read from the error text of the parsed options, which is empty when all went well.
 * The password tests write real files into a temporary folder with writeFile(), and several checks
 * make sure that an error message never repeats a secret.
 */
#include "tests/support/TempFolder.h"
#include "ui/quorvane/shell/CommandLine.h"
#include "ui/quorvane/shell/ShellApplication.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using shell::CommandLineOptions;

// A file with these bytes in the folder; its path.
QString writeFile(const qvtest::TempFolder& folder, const char* name, const QByteArray& bytes) {
    const QString path = QString::fromStdString(folder.path()) + u'/' + QLatin1String(name);
    QFile file(path);
    // Not an ASSERT_, because the fatal gtest macros need a function that returns void. A failed
    // open is recorded and the path is returned all the same.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is flushed and closed when it goes out of scope on return, so the parser finds the
    // bytes complete.
    file.write(bytes);
    return path;
}

// Mixes the two ways of giving a value, as the next argument and after "=", in one call. An option
// that takes the next argument must therefore leave the one after it untouched. The password file
// ends in a line feed, which must not become part of the password.
TEST(CommandLineTest, EveryOptionInBothForms) {
    const qvtest::TempFolder folder("qv-command-line");
    const QString passwordFile = writeFile(folder, "password", "demo 1234\n");
    const CommandLineOptions options = CommandLineOptions::parse(
        {"--server", "127.0.0.1:4040", "--web-host=127.0.0.1:4041", "--user=demo",
         "--password-file", passwordFile, "--config-dir=/tmp/x", "--screenshot-steps=reopen",
         "--facebook-host", "127.0.0.1:8081", "--static-map-host", "127.0.0.1:8082",
         "--tile-host=127.0.0.1:8083", "--position-log", "walk.nmea"});
    ASSERT_TRUE(options.error.isEmpty()) << options.error.toStdString();
    // Fatal, because the next lines dereference the optional.
    ASSERT_TRUE(options.server.has_value());
    EXPECT_EQ(options.server->host, "127.0.0.1");
    EXPECT_EQ(options.server->port, 4040);
    // The web host stays one text with its port, while the server above is split into host and
    // port.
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

// An option left out shows in one of three ways: an optional without a value, an empty string, or
// a default, as with the screenshot steps.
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

// Follows a server from the arguments through sessionOptions(), which must carry host and port
// over unchanged. Without the option the optional has to stay empty, so that no made-up server
// gets onto the list.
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

// One option has two effects that belong together: the tile cache becomes part of the session and
// a transport is set for it. Without the option both must be missing.
TEST(CommandLineTest, ATileServerGivenMakesTheSessionsTileCacheAskIt) {
    const session::SessionOptions given = shell::ShellApplication::sessionOptions(
        CommandLineOptions::parse({"--tile-host", "127.0.0.1:4042"}));
    EXPECT_TRUE(given.parts.has(session::CorePart::MapTileCache));
    // Shows that the tile cache is added to the session's parts and does not take the place of the
    // protocol client.
    EXPECT_TRUE(given.parts.has(session::CorePart::ProtocolClient));
    EXPECT_TRUE(given.tileTransport);
    const session::SessionOptions none =
        shell::ShellApplication::sessionOptions(CommandLineOptions::parse({}));
    EXPECT_FALSE(none.parts.has(session::CorePart::MapTileCache));
    EXPECT_FALSE(none.tileTransport);
}

// Covers a missing port, a missing host, port 0, a port above 65535, one colon too many, a missing
// or empty value, an unknown option, a stray argument and an unknown screenshot step. Only the
// presence of an error is checked here, not its wording.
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
    EXPECT_TRUE(CommandLineOptions::parse({"--help"}).help);
    EXPECT_TRUE(CommandLineOptions::parse({"--version"}).version);
    // A refused --password stands before --version, which must then not count as a request for the
    // version.
    EXPECT_FALSE(CommandLineOptions::parse({"--password", "--version"}).version);
}

// A mistyped password option still carries the password, so the message may quote the option's
// name but nothing that follows it. For "-phunter2" that leaves only "-p". A stray argument could
// itself be the secret and is named by its place, counted from one: after "--user" and "me" it is
// the third.
TEST(CommandLineTest, AnUnknownOptionIsNamedWithoutItsValue) {
    struct Case {
        QStringList arguments;
        const char* named;
    };
    const Case cases[] = {
        {{"--pasword=hunter2"}, "unknown option: --pasword"},
        {{"--user", "me", "--passwd=hunter2"}, "unknown option: --passwd"},
        {{"--pasword", "hunter2"}, "unknown option: --pasword"},
        {{"-phunter2"}, "unknown option: -p"},
        {{"--user", "me", "hunter2"}, "unexpected argument in place 3"},
    };
    for (const Case& row : cases) {
        const QString error = CommandLineOptions::parse(row.arguments).error;
        // Only the start is compared, which leaves room for a hint after the name. The next check
        // covers the whole text.
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(row.named))) << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("hunter2"))) << error.toStdString();
    }
}

// Pins down the order of the sources: the file first, then the environment, otherwise no password.
// The environment is passed in as an object, so the variables of the test process need not be
// changed.
TEST(CommandLineTest, ThePasswordComesFromAFileOrTheEnvironmentNeverFromTheCommandLine) {
    const qvtest::TempFolder folder("qv-command-line");
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QUORVANE_PASSWORD"), QStringLiteral("from the environment"));
    struct Case {
        const char* name;
        QByteArray fileBytes;
        bool useEnvironment;
        // Empty: an error is wanted.
        QString password;
    };
    // Each row's name is also its file name, so the rows do not overwrite one another. In "Utf8"
    // the two bytes c3 a4 decode to a single character, giving a password of four. "TooLong" is
    // one byte over the limit, the smallest size that must be refused.
    const Case cases[] = {
        // The first line, without its line end; "=", dashes and spaces are the password's own.
        {"FirstLine", "--a=b c\nsecond line\n", false, QStringLiteral("--a=b c")},
        {"WindowsLineEnd", "s3cret\r\n", false, QStringLiteral("s3cret")},
        {"NoLineEnd", "s3cret", false, QStringLiteral("s3cret")},
        {"Utf8", "p\xc3\xa4ss\n", false, QStringLiteral(u"p\u00e4ss")},
        {"TheFileWinsOverTheEnvironment", "file\n", true, QStringLiteral("file")},
        {"Empty", "", false, QString()},
        {"EmptyFirstLine", "\nsecond\n", false, QString()},
        {"TooLong", QByteArray(CommandLineOptions::kPasswordFileLimit + 1, 'x'), false, QString()},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const QString path = writeFile(folder, row.name, row.fileBytes);
        const CommandLineOptions options = CommandLineOptions::parse(
            {"--password-file", path}, row.useEnvironment ? environment : QProcessEnvironment());
        // An empty expected password selects the failure case: the error names the file, and no
        // password may be left in the options.
        if (row.password.isEmpty()) {
            EXPECT_TRUE(options.error.contains(path)) << options.error.toStdString();
            EXPECT_TRUE(options.password.isEmpty());
        } else {
            EXPECT_TRUE(options.error.isEmpty()) << options.error.toStdString();
            EXPECT_EQ(options.password, row.password);
        }
    }

    // A missing file and a folder are named in the error.
    for (const QString& path : {QString::fromStdString(folder.path()) + QStringLiteral("/none"),
                                QString::fromStdString(folder.path())}) {
        const CommandLineOptions options = CommandLineOptions::parse({"--password-file=" + path});
        EXPECT_TRUE(
            options.error.startsWith(QStringLiteral("cannot read the password file ") + path))
            << options.error.toStdString();
    }
    EXPECT_FALSE(CommandLineOptions::parse({"--password-file="}).error.isEmpty());

    // Without a file, the environment's; without either, none.
    EXPECT_EQ(CommandLineOptions::parse({}, environment).password, "from the environment");
    EXPECT_TRUE(CommandLineOptions::parse({}).password.isEmpty());

    // The password itself is refused in both forms, and the error says what to use instead.
    for (const QStringList& arguments :
         {QStringList{"--password", "demo1234"}, QStringList{"--password=demo1234"}}) {
        // The environment holds a usable password here, yet the option must still be refused and
        // not quietly passed over.
        const CommandLineOptions options = CommandLineOptions::parse(arguments, environment);
        EXPECT_TRUE(options.error.contains(QStringLiteral("--password-file")))
            << options.error.toStdString();
        EXPECT_FALSE(options.error.contains(QStringLiteral("demo1234")));
    }
}

} // namespace
