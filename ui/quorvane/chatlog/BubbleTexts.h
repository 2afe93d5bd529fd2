#pragma once

#include <sys/time.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <cstdint>

struct VX_MESSAGEDATA;

namespace chatlog {

// The texts of the log's rows, computed from plain values so that they can be checked
// without a page.

// The display time of a moment: "HH:mm" on the day of `now`, "Yesterday, HH:mm" on the
// calendar day before, else the short date alone. Days are calendar dates in the zone.
[[nodiscard]] QString formatTime(std::int64_t seconds, const QDateTime& now, const QTimeZone& zone);

// What the bubble shows in place of the time while a message is under way, or its time:
// "Failed", "Creating", "Pending", "Sending", "Receiving", a percentage ("25%"), or
// formatted (the time). Percentages are computed in 64 bits and never pass 100.
[[nodiscard]] QString bubbleStateText(const VX_MESSAGEDATA& message, bool serviceOffline,
                                      const QString& formatted);

// The line of a "quorvane/x-admin" event: the action code is the payload's first byte and the
// target's name the text from byte 12; a shorter payload has no target name.
[[nodiscard]] QString adminActionLine(const QByteArray& payload, const QString& sourceName);
// The line of a "quorvane/x-group" event: the name, a space and what happened (code: the
// payload's first byte, signed).
[[nodiscard]] QString groupTrafficLine(const QByteArray& payload, const QString& sourceName);

} // namespace chatlog
