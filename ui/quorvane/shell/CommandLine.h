#pragma once

#include "ui/common/ServerOverride.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace shell {

// quorvane [--server HOST:PORT] [--web-host HOST:PORT] [--user NAME] [--password-file FILE]
//          [--config-dir DIR] [--facebook-host HOST:PORT] [--static-map-host HOST:PORT]
//          [--tile-host HOST:PORT] [--position-log FILE|demo] [--version]
// Each option takes its value as the next argument or after "=". A password never comes on the
// command line, which every local user can read: it comes from a file or from QUORVANE_PASSWORD.
struct CommandLineOptions {
    // The environment variable that may hold the password for the sign-in window.
    static constexpr const char* kPasswordVariable = "QUORVANE_PASSWORD";
    // A password file larger than this is refused rather than read.
    static constexpr qint64 kPasswordFileLimit = 4096;

    // A chat server in place of the configured ones.
    std::optional<ui::ServerOverride> server;
    // "host:port" of the web API in place of the built-in web host; empty when not given.
    QString webHost;
    // One server in place of the social network's sign-in pages and APIs (a test server).
    std::optional<ui::ServerOverride> facebookHost;
    // "host:port" of the static-map image service in place of the built-in one; empty when
    // not given.
    QString staticMapHost;
    // "host:port" of a map tile server: maps then show its tiles; empty when not given.
    QString tileHost;
    // Put in the sign-in window, so that the user only presses Sign In.
    QString user;
    QString password;
    // Settings, data, caches and logs under this folder instead of the user's own.
    QString configDir;
    // An NMEA log replayed as the device's position when the system has no location service;
    // "demo" names the walk built into the program. Empty when not given.
    QString positionLog;
    // Where the screenshot run puts its pictures (not for users).
    QString screenshotDir;
    // Which of its steps the screenshot run takes: "all", or "reopen" (only those that sign in
    // again and reopen a chat, for a second run on the first one's folder).
    QString screenshotSteps = QStringLiteral("all");
    bool help = false;
    // Print the program's name and version and stop.
    bool version = false;
    // Empty when the arguments were understood.
    QString error;

    // The arguments after the program's name; the password from --password-file (its first
    // line), else from the environment's QUORVANE_PASSWORD.
    [[nodiscard]] static CommandLineOptions parse(const QStringList& arguments,
                                                  const QProcessEnvironment& environment = {});
    // The first line of a password file; an error text when it cannot be read or holds none.
    [[nodiscard]] static QString readPasswordFile(const QString& path, QString* error);
    [[nodiscard]] static QString usage();
};

} // namespace shell
