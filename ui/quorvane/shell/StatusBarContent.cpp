/*
 * Turns one snapshot of inputs into what the status bar shows, keeping no state between calls. The
 * title is settled first, from the connection state. After that comes either the progress bar or
 * exactly one subtitle, taken from the first case that matches in a fixed order of precedence.
 */
#include "ui/quorvane/shell/StatusBarContent.h"

#include "ui/common/LocalizedStrings.h"
#include "ui/common/QuorvaneLocalization.h"

namespace shell {

namespace {

constexpr int kConnected = 100;
constexpr int kLoggingIn = 40;
constexpr int kHistorySyncSlow = 1;
constexpr int kHistorySyncFailing = 2;

} // namespace

StatusBarContent StatusBarContent::compute(const StatusBarInputs& inputs) {
    StatusBarContent content;
    if (inputs.connectionState == kConnected) {
        // An empty nickname falls back to the user name. With both empty the title stays empty
        // even while connected.
        const QString& name = inputs.nickname.isEmpty() ? inputs.userName : inputs.nickname;
        if (!name.isEmpty()) {
            const QString state =
                QStringLiteral(" - ") +
                ui::QuorvaneLocalization::stringForOnlineStatus(inputs.onlineStatus);
            content.title = name + state;
            // Counts the separator as well as the status text, so a shortened name is still
            // followed by " - " and the status.
            content.titleKeptEnd = state.size();
        }
    } else {
        content.title = ui::QuorvaneLocalization::stringForConnectionState(inputs.connectionState);
    }

    // A total of 512 brings up the bar and 511 does not. The early return leaves subtitleShown
    // false, so bar and subtitle never appear together.
    if (inputs.connectionState == kLoggingIn && inputs.progressTotal >= kProgressThreshold) {
        content.progressShown = true;
        content.progressMaximum = inputs.progressTotal;
        content.progressValue = inputs.progressDone;
        return content;
    }

    content.subtitleShown = true;
    // The order of the branches is their precedence: with 3 messages unwritten and 5 unread, only
    // the 3 are mentioned.
    if (inputs.unwrittenMessages == 1) {
        content.subtitle = ui::LocalizedString("History cannot be written: 1 message waiting");
    } else if (inputs.unwrittenMessages > 1) {
        content.subtitle = ui::FormatLocalizedInt(
            ui::LocalizedString("History cannot be written: %d messages waiting"),
            inputs.unwrittenMessages);
    } else if (inputs.historySync == kHistorySyncFailing) {
        content.subtitle = ui::LocalizedString(
            "The history cannot be kept: saving received messages keeps failing");
    } else if (inputs.historySync == kHistorySyncSlow) {
        content.subtitle =
            ui::LocalizedString("Saving the history is slow; received messages are kept waiting");
    } else if (inputs.serverUnreachable && inputs.connectionState != kConnected) {
        // Without it the bar would show the retries alone and never say why.
        content.subtitle = ui::LocalizedString(
            "The server could not be reached. Check your network connection; Quorvane keeps "
            "trying.");
    } else if (inputs.unreadMessages == 1) {
        content.subtitle = ui::LocalizedString("1 New Message");
    } else if (inputs.unreadMessages != 0) {
        content.subtitle =
            ui::FormatLocalizedInt(ui::LocalizedString("%d New Messages"), inputs.unreadMessages);
    } else if (inputs.connectionState == kConnected && !inputs.statusMessage.isEmpty()) {
        // Reached only when nothing is unread and no trouble is reported, so the user's own
        // message never hides either.
        content.subtitle = inputs.statusMessage;
    } else {
        content.subtitle = ui::LocalizedString("No Messages");
    }
    return content;
}

} // namespace shell
