/*
 * Turns the program's arguments into a CommandLineOptions. parse() walks them once from left to
 * right, splits each into a name and a value, looks the name up and checks the value before
 * storing it. The first mistake ends the walk with a text in error, while fields filled before it
 * keep their values, so a caller must look at error first. The password is settled after the walk,
 * from the file or the environment.
 */
#include "ui/quorvane/shell/CommandLine.h"

#include <QFile>

namespace shell {

namespace {

// Options that take a value.
enum class Option {
    Server,
    WebHost,
    FacebookHost,
    StaticMapHost,
    TileHost,
    User,
    PasswordFile,
    ConfigDir,
    PositionLog,
    ScreenshotDir,
    ScreenshotSteps,
    // Stands for a name that is not in the table. parse() reports it as an error before reaching
    // its switch.
    None
};

// Expects the name without any "=value" part. The match is exact and case-sensitive, with no
// abbreviations. A new option needs an enumerator, a line here and a case in parse().
Option optionNamed(const QString& name) {
    if (name == QLatin1String("--server")) {
        return Option::Server;
    }
    if (name == QLatin1String("--web-host")) {
        return Option::WebHost;
    }
    if (name == QLatin1String("--facebook-host")) {
        return Option::FacebookHost;
    }
    if (name == QLatin1String("--static-map-host")) {
        return Option::StaticMapHost;
    }
    if (name == QLatin1String("--tile-host")) {
        return Option::TileHost;
    }
    if (name == QLatin1String("--user")) {
        return Option::User;
    }
    if (name == QLatin1String("--password-file")) {
        return Option::PasswordFile;
    }
    if (name == QLatin1String("--config-dir")) {
        return Option::ConfigDir;
    }
    if (name == QLatin1String("--position-log")) {
        return Option::PositionLog;
    }
    if (name == QLatin1String("--screenshot-dir")) {
        return Option::ScreenshotDir;
    }
    if (name == QLatin1String("--screenshot-steps")) {
        return Option::ScreenshotSteps;
    }
    return Option::None;
}

// The error for an argument the program does not know. An option is named without the value
// that came with it ("--pasword=x" is "--pasword", "-psecret" is "-p"); a word that is no
// option is told by its place only.
QString unknownArgument(const QString& name, qsizetype index) {
    // Tested before the single dash, which would otherwise cut "--pasword" down to "--".
    if (name.startsWith(QLatin1String("--"))) {
        return QStringLiteral("unknown option: %1").arg(name);
    }
    // A lone "-" has no letter to name and falls through to the message that gives its place.
    if (name.startsWith(QLatin1Char('-')) && name.size() > 1) {
        return QStringLiteral("unknown option: %1").arg(name.left(2));
    }
    // The index counts from 0 after the program's name, so a stray word that comes first is
    // reported as place 1.
    return QStringLiteral("unexpected argument in place %1: options are --NAME VALUE or "
                          "--NAME=VALUE")
        .arg(index + 1);
}

} // namespace

QString CommandLineOptions::usage() {
    return QStringLiteral(
        "usage: quorvane [--server HOST:PORT] [--web-host HOST:PORT] [--user NAME]\n"
        "                [--password-file FILE] [--config-dir DIR] [--facebook-host HOST:PORT]\n"
        "                [--static-map-host HOST:PORT] [--tile-host HOST:PORT]\n"
        "                [--position-log FILE] [--version]\n"
        "  --server HOST:PORT         connect to this chat server instead of the configured ones\n"
        "  --web-host HOST:PORT       call the web API on this host instead of the service's\n"
        "  --user NAME                put the user name in the sign-in window\n"
        "  --password-file FILE       put the password in the sign-in window: the file's first\n"
        "                             line (or set QUORVANE_PASSWORD)\n"
        "  --config-dir DIR           keep settings, history, caches and logs under DIR\n"
        "  --facebook-host HOST:PORT  sign in with Facebook through this server (plain http\n"
        "                             when it is on the loopback)\n"
        "  --static-map-host HOST:PORT  fetch static map pictures from this server\n"
        "  --tile-host HOST:PORT      show map tiles from this tile server\n"
        "  --position-log FILE        replay this NMEA log as the device's position when the\n"
        "                             system has no location service (\"demo\": a walk built\n"
        "                             into the program)\n"
        "  --version                  print the program's name and version\n");
}

// On failure the result is empty and *error is set; on success *error is left as it was. The
// pointer is written without a check, so it must not be null.
QString CommandLineOptions::readPasswordFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error =
            QStringLiteral("cannot read the password file %1: %2").arg(path, file.errorString());
        return {};
    }
    // One byte past the limit tells a file that is too long without reading all of it.
    const QByteArray bytes = file.read(kPasswordFileLimit + 1);
    // The limit applies to the whole file, not to its first line: 4096 bytes pass, 4097 are
    // refused.
    if (bytes.size() > kPasswordFileLimit) {
        *error = QStringLiteral("the password file %1 is longer than %2 bytes")
                     .arg(path)
                     .arg(kPasswordFileLimit);
        return {};
    }
    // Checked before the content is judged, because a failed read can also return no bytes and
    // would then be reported as a file without a password.
    if (file.error() != QFileDevice::NoError) {
        *error =
            QStringLiteral("cannot read the password file %1: %2").arg(path, file.errorString());
        return {};
    }
    // Without a line feed the whole file is the line. "secret\r\nnote" is cut to "secret\r" and
    // then loses its carriage return, so files with Windows line ends work. Spaces are kept as
    // part of the password.
    const qsizetype end = bytes.indexOf('\n');
    QByteArray line = end < 0 ? bytes : bytes.left(end);
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    if (line.isEmpty()) {
        *error =
            QStringLiteral("the password file %1 holds no password on its first line").arg(path);
        return {};
    }
    return QString::fromUtf8(line);
}

CommandLineOptions CommandLineOptions::parse(const QStringList& arguments,
                                             const QProcessEnvironment& environment) {
    CommandLineOptions options;
    QString passwordFile;
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        const QString& argument = arguments[index];
        // The flags are compared with the whole argument, so "--version=1" does not match and ends
        // as an unknown option. They do not stop the walk: help or version can be set together
        // with an error from a later argument or from the password file.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            options.help = true;
            continue;
        }
        if (argument == QLatin1String("--version")) {
            options.version = true;
            continue;
        }
        QString name = argument;
        QString value;
        bool hasValue = false;
        // Splits at the first "=", and only for arguments that begin with two dashes: "--user=a=b"
        // gives "--user" and "a=b". "--user=" counts as having a value, an empty one, so the next
        // argument is not used up.
        if (const qsizetype equals = argument.indexOf(QLatin1Char('='));
            argument.startsWith(QLatin1String("--")) && equals > 0) {
            name = argument.left(equals);
            value = argument.mid(equals + 1);
            hasValue = true;
        }
        const Option option = optionNamed(name);
        // Has to come before the check for unknown options, since optionNamed() does not know this
        // name. It catches both "--password x" and "--password=x", and the message does not repeat
        // the value.
        if (name == QLatin1String("--password")) {
            options.error = QStringLiteral("--password is not taken: other users can read the "
                                           "command line. Use --password-file FILE or %1")
                                .arg(QLatin1String(kPasswordVariable));
            return options;
        }
        if (option == Option::None) {
            // Named without what follows the name: a mistyped option may carry a secret.
            options.error = unknownArgument(name, index);
            return options;
        }
        if (!hasValue) {
            if (index + 1 >= arguments.size()) {
                options.error = QStringLiteral("%1 needs a value").arg(name);
                return options;
            }
            // Takes the next argument whatever it looks like, so "--user --server" sets the user
            // to "--server". Advancing the index keeps the loop from reading the value as an
            // option.
            value = arguments[++index];
        }
        switch (option) {
        case Option::Server:
            // The parsed result is the option itself, and an empty optional means the text was
            // refused. If an option is repeated, the last valid value stays.
            options.server = ui::ServerOverride::parseStrict(value.toStdString());
            if (!options.server) {
                options.error =
                    QStringLiteral("--server wants HOST:PORT with a port from 1 to 65535, not %1")
                        .arg(value);
                return options;
            }
            break;
        case Option::WebHost:
            // Parsed only to check the form; the field keeps the text as it was typed.
            if (!ui::ServerOverride::parseStrict(value.toStdString())) {
                options.error =
                    QStringLiteral("--web-host wants HOST:PORT with a port from 1 to 65535, not %1")
                        .arg(value);
                return options;
            }
            options.webHost = value;
            break;
        case Option::FacebookHost:
            options.facebookHost = ui::ServerOverride::parseStrict(value.toStdString());
            if (!options.facebookHost) {
                options.error =
                    QStringLiteral("--facebook-host wants HOST:PORT with a port from 1 to "
                                   "65535, not %1")
                        .arg(value);
                return options;
            }
            break;
        case Option::StaticMapHost:
        case Option::TileHost:
            if (!ui::ServerOverride::parseStrict(value.toStdString())) {
                // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside
                // the user's value is left alone.
                options.error = QStringLiteral("%1 wants HOST:PORT with a port from 1 to 65535, "
                                               "not %2")
                                    .arg(name, value);
                return options;
            }
            (option == Option::TileHost ? options.tileHost : options.staticMapHost) = value;
            break;
        case Option::User:
            // An empty name is accepted and then looks the same as the option not being given.
            options.user = value;
            break;
        case Option::PasswordFile:
            if (value.isEmpty()) {
                options.error = QStringLiteral("--password-file needs a file");
                return options;
            }
            // Only the path is noted here. The file is opened after the loop, so a later bad
            // argument is reported without touching it, and the last of several paths counts.
            passwordFile = value;
            break;
        case Option::ConfigDir:
            if (value.isEmpty()) {
                options.error = QStringLiteral("--config-dir needs a folder");
                return options;
            }
            options.configDir = value;
            break;
        case Option::PositionLog:
            if (value.isEmpty()) {
                options.error = QStringLiteral("--position-log needs a file");
                return options;
            }
            options.positionLog = value;
            break;
        case Option::ScreenshotDir:
            options.screenshotDir = value;
            break;
        case Option::ScreenshotSteps:
            if (value != QLatin1String("all") && value != QLatin1String("reopen")) {
                options.error =
                    QStringLiteral("--screenshot-steps wants all or reopen, not %1").arg(value);
                return options;
            }
            options.screenshotSteps = value;
            break;
        // Not reached, as None has returned above; it keeps every enumerator covered by the
        // switch.
        case Option::None:
            break;
        }
    }
    // A named file takes precedence over the environment. If reading it fails, error is set and
    // the password stays empty, with no fallback to the variable. An unset variable gives an empty
    // password and no error.
    if (!passwordFile.isEmpty()) {
        options.password = readPasswordFile(passwordFile, &options.error);
    } else {
        options.password = environment.value(QLatin1String(kPasswordVariable));
    }
    return options;
}

} // namespace shell
