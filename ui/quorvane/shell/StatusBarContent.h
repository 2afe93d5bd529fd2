#pragma once

#include <QString>

#include <cstdint>

namespace shell {

// What the status bar reads: the connection, the unread count, the user's own account and
// the progress of a large packet arriving.
struct StatusBarInputs {
    int connectionState = 0;
    std::int32_t unreadMessages = 0;
    QString nickname;
    QString userName;
    QString statusMessage;
    int onlineStatus = 0;
    int progressTotal = 0;
    int progressDone = 0;
    // Received messages waiting for the history file to take them (a full disk).
    std::int64_t unwrittenMessages = 0;
    // How the history's syncs go: 0 well, 1 one has not answered for long, 2 they keep
    // failing.
    int historySync = 0;
    // The user wants to be online, and the last attempt found no server to answer.
    bool serverUnreachable = false;
};

// What the status bar shows: who the user is and how the connection stands as its title;
// below, either the unread count (or the user's status message) or a progress bar while a
// large packet arrives during sign-in. While the history cannot be written, that says so in
// place of the unread count: it is what the user must act on.
struct StatusBarContent {
    QString title;
    // How many characters at the end of the title the bar always shows: the state after the
    // user's name, which a long name must not push out of sight.
    qsizetype titleKeptEnd = 0;
    bool progressShown = false;
    int progressMaximum = 0;
    int progressValue = 0;
    bool subtitleShown = false;
    QString subtitle;

    friend bool operator==(const StatusBarContent&, const StatusBarContent&) = default;

    [[nodiscard]] static StatusBarContent compute(const StatusBarInputs& inputs);

    // The size from which a packet arriving during sign-in shows the progress bar.
    static constexpr int kProgressThreshold = 512;
};

} // namespace shell
