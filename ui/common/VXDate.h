#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace ui::VXDate {

// Date parts and texts of the user interface. Each takes the time zone to read the date in;
// the program passes the system's.

// The platform's date styles: none (an empty text), short ("4/12/52"), medium ("Apr 12,
// 1952"), long ("April 12, 1952") and full (with the weekday).
enum class DateStyle { None, Short, Medium, Long, Full };

// The date without time in the style, in the locale (ICU's default locale when null).
[[nodiscard]] QString stringWithDateStyle(const QDateTime& date, DateStyle style,
                                          const QTimeZone& zone = QTimeZone::systemTimeZone(),
                                          const char* locale = nullptr);

// The date a text in the style names (as stringWithDateStyle writes it, read strictly), in
// the zone; nothing when the text names no date.
[[nodiscard]] std::optional<QDate>
dateFromStringWithDateStyle(const QString& text, DateStyle style,
                            const QTimeZone& zone = QTimeZone::systemTimeZone(),
                            const char* locale = nullptr);

// The day of the month, month and year of the Gregorian calendar in the zone.
[[nodiscard]] int day(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());
[[nodiscard]] int month(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());
[[nodiscard]] int year(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());

// The first moment of the date's day in the zone: midnight, or the moment the day begins
// where a daylight-saving change skips midnight.
[[nodiscard]] QDateTime actualDateAtMidnight(const QDateTime& date,
                                             const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace ui::VXDate
