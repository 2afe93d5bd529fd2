#pragma once

#include "platform/foundation/Clock.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <string>

namespace dates {
class DateHelpers;
} // namespace dates

namespace ui::VXDate {

// The age of the date as the lists show it, past and future alike: "just now", "%d seconds
// ago", "about a minute ago", "%d minutes ago", "about an hour ago", "%d hours ago" (rounded),
// and from a day on the date helpers' date-time text.
[[nodiscard]] QString VXformatRelativeTime(const QDateTime& date, const platform::Clock& clock,
                                           dates::DateHelpers& dateHelpers);

// The user interface's date helpers: patterns translated through the application's text
// table, the desktop's preferred languages, and VXformatRelativeTime as the relative time.
// An empty zone is the system's.
[[nodiscard]] std::unique_ptr<dates::DateHelpers> makeDateHelpers(const platform::Clock& clock,
                                                                  std::string timeZone = {});

} // namespace ui::VXDate
