/*
 * Turns times, transfer states and event payloads into the short texts of the chat log's rows. The
 * functions keep no state and can be called in any order; apart from their arguments they depend
 * on the localized strings. A bubble's state text either hands back the time it was given or
 * replaces it with a word or a percentage. The two event functions take an action code from the
 * first payload byte and build a sentence around the sender's name.
 */
#include "ui/quorvane/chatlog/BubbleTexts.h"

#include "core/api/Records.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/VXDate.h"
#include "ui/common/VXString.h"

#include <algorithm>

namespace chatlog {

// Both moments are turned into dates of the same zone before they are compared, so the calendar
// decides and not the hours between: at 00:10, a message from 23:50 reads "Yesterday, 23:50". A
// date after today gets the short date too.
QString formatTime(std::int64_t seconds, const QDateTime& now, const QTimeZone& zone) {
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(seconds, zone);
    const QDate day = moment.date();
    const QDate today = now.toTimeZone(zone).date();
    const QString clock = moment.toString(QStringLiteral("HH:mm"));
    if (day == today) {
        return clock;
    }
    if (day == today.addDays(-1)) {
        return QStringLiteral("%1, %2").arg(ui::LocalizedString("Yesterday"), clock);
    }
    return ui::VXDate::stringWithDateStyle(moment, ui::VXDate::DateStyle::Short, zone);
}

namespace {

// The whole must not be zero; both callers rule that out first. The division rounds down, so 999
// of 1000 gives 99%.
QString percent(std::uint64_t part, std::uint64_t whole) {
    // Sizes fit in far less than 64 bits, so part * 100 cannot overflow; the share is held to
    // 100 should a counter run past its total.
    const std::uint64_t share = std::min<std::uint64_t>(part * 100 / whole, 100);
    return QStringLiteral("%1%").arg(share);
}

} // namespace

// The order of the checks decides which text wins. Failure comes first, and a message with a
// non-zero deliveryType is settled before the checks on acknowledged bytes.
QString bubbleStateText(const VX_MESSAGEDATA& message, bool serviceOffline,
                        const QString& formatted) {
    if (message.isFailed) {
        return QStringLiteral("Failed");
    }
    if (message.deliveryType != 0) {
        if (message.isComplete) {
            return formatted;
        }
        if (message.in_cbTotalSize == 0) {
            return QStringLiteral("Receiving");
        }
        return percent(message.cbData, message.in_cbTotalSize);
    }
    if (!message.isComplete) {
        return QStringLiteral("Creating");
    }
    // Checked before the service state, so a fully acknowledged message keeps its time when
    // offline.
    if (message.out_cbAcked == message.cbData) {
        return formatted;
    }
    // Being offline hides the progress: 50 of 200 bytes acknowledged reads "Pending" here and
    // "25%" online.
    if (serviceOffline) {
        return QStringLiteral("Pending");
    }
    if (message.out_cbAcked > 0 && message.cbData > 0) {
        return percent(message.out_cbAcked, message.cbData);
    }
    return QStringLiteral("Sending");
}

QString adminActionLine(const QByteArray& payload, const QString& sourceName) {
    constexpr qsizetype kNameOffset = 12;
    // mid() yields a terminated copy, so the name ends at its first zero byte. A payload of
    // exactly 12 bytes has no name.
    const QString target =
        payload.size() > kNameOffset
            ? ui::VXString::stringWithOptionalUTF8String(payload.mid(kNameOffset).constData())
            : QString();
    const char* key = nullptr;
    if (!payload.isEmpty()) {
        // Codes are matched as whole values, not as flags: 3 has no word, although 1 and 2 do.
        switch (static_cast<unsigned char>(payload[0])) {
        case 0:
            key = "reset";
            break;
        case 1:
            key = "admined";
            break;
        case 2:
            key = "modded";
            break;
        case 4:
            key = "banned";
            break;
        case 8:
            key = "silenced";
            break;
        case 16:
            key = "kicked";
            break;
        default:
            break;
        }
    }
    if (key == nullptr) {
        // No word for the action: who and to whom.
        return QStringLiteral("%1 %2").arg(sourceName, target).trimmed();
    }
    const QString word = ui::LocalizedString(key);
    if (word.contains(QStringLiteral("%@"))) {
        QString line = word;
        const qsizetype first = line.indexOf(QStringLiteral("%@"));
        line.replace(first, 2, sourceName);
        // The search resumes behind the inserted name, so a "%@" inside the sender's name is not
        // filled with the target.
        const qsizetype second = line.indexOf(QStringLiteral("%@"), first + sourceName.size());
        if (second >= 0) {
            line.replace(second, 2, target);
        }
        return line;
    }
    if (word.contains(QStringLiteral("(SOURCE)"))) {
        QString line = word;
        // Both names go in at once, so a name that itself reads "(TARGET)" stays as it is.
        QString out;
        qsizetype at = 0;
        while (at < line.size()) {
            // Both placeholders are 8 characters long. Near the end mid() returns fewer, which
            // match neither, and the rest is copied one by one.
            if (line.mid(at, 8) == u"(SOURCE)") {
                out += sourceName;
                at += 8;
            } else if (line.mid(at, 8) == u"(TARGET)") {
                out += target;
                at += 8;
            } else {
                out += line[at++];
            }
        }
        return out;
    }
    return QStringLiteral("%1 %2 %3").arg(sourceName, word, target);
}

QString groupTrafficLine(const QByteArray& payload, const QString& sourceName) {
    QString line = sourceName + u' ';
    if (payload.isEmpty()) {
        return line;
    }
    // Read as signed, a byte of 0xFF is -1. Codes without a case leave the name and the space.
    switch (static_cast<signed char>(payload[0])) {
    case 0:
        line += ui::LocalizedString("joined the group");
        break;
    case 1:
        line += ui::LocalizedString("left the group");
        break;
    case 2:
        line += QStringLiteral("is banned");
        break;
    default:
        break;
    }
    return line;
}

} // namespace chatlog
