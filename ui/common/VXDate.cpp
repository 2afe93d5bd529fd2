/*
 * Formats and parses dates through ICU, and takes calendar parts of a moment through Qt. A
 * QDateTime is an instant, so each function needs a zone to decide which day it falls on. The two
 * text functions open a formatter of their own for every call and share no state; failures come
 * back as an empty text or no value.
 */
#include "ui/common/VXDate.h"

#include <unicode/udat.h>
#include <unicode/utypes.h>

#include <array>
#include <memory>

namespace ui::VXDate {

namespace {

// DateStyle::None maps to UDAT_NONE, but both callers return before asking for it.
UDateFormatStyle IcuStyle(DateStyle style) {
    switch (style) {
    case DateStyle::Short:
        return UDAT_SHORT;
    case DateStyle::Medium:
        return UDAT_MEDIUM;
    case DateStyle::Long:
        return UDAT_LONG;
    case DateStyle::Full:
        return UDAT_FULL;
    case DateStyle::None:
        break;
    }
    return UDAT_NONE;
}

// The conversion must come before date(): 23:30 UTC on 31 December is already 1 January in a zone
// one hour ahead.
QDate DateIn(const QDateTime& date, const QTimeZone& zone) {
    return date.toTimeZone(zone).date();
}

// Lets unique_ptr close the ICU formatter on every return path.
struct FormatCloser {
    void operator()(UDateFormat* format) const { udat_close(format); }
};

} // namespace

QString stringWithDateStyle(const QDateTime& date, DateStyle style, const QTimeZone& zone,
                            const char* locale) {
    if (style == DateStyle::None || !date.isValid()) {
        return {};
    }
    const QString zoneId = QString::fromUtf8(zone.id());
    UErrorCode status = U_ZERO_ERROR;
    // The first style is the time's, and UDAT_NONE leaves the time out of the text. The zone is
    // passed by its ID in UTF-16, with an explicit length.
    const std::unique_ptr<UDateFormat, FormatCloser> format(udat_open(
        UDAT_NONE, IcuStyle(style), locale, reinterpret_cast<const UChar*>(zoneId.utf16()),
        static_cast<int32_t>(zoneId.size()), nullptr, -1, &status));
    if (U_FAILURE(status)) {
        return {};
    }
    std::array<UChar, 256> buffer{};
    const int32_t length =
        udat_format(format.get(), static_cast<UDate>(date.toMSecsSinceEpoch()), buffer.data(),
                    static_cast<int32_t>(buffer.size()), nullptr, &status);
    // A text longer than 256 units makes ICU report an overflow, and the result is then empty
    // rather than cut short. A text of exactly 256 units has no terminator, which is why the
    // length is passed on below.
    if (U_FAILURE(status) || length > static_cast<int32_t>(buffer.size())) {
        return {};
    }
    return QString(reinterpret_cast<const QChar*>(buffer.data()), length);
}

std::optional<QDate> dateFromStringWithDateStyle(const QString& text, DateStyle style,
                                                 const QTimeZone& zone, const char* locale) {
    const QString trimmed = text.trimmed();
    if (style == DateStyle::None || trimmed.isEmpty()) {
        return std::nullopt;
    }
    const QString zoneId = QString::fromUtf8(zone.id());
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UDateFormat, FormatCloser> format(udat_open(
        UDAT_NONE, IcuStyle(style), locale, reinterpret_cast<const UChar*>(zoneId.utf16()),
        static_cast<int32_t>(zoneId.size()), nullptr, -1, &status));
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    // Strict: "Feb 30" or trailing words are no date.
    udat_setLenient(format.get(), false);
    // ICU moves this to where parsing stopped. Comparing it with the full length is what rejects a
    // valid date followed by other words.
    int32_t position = 0;
    const UDate parsed = udat_parse(format.get(), reinterpret_cast<const UChar*>(trimmed.utf16()),
                                    static_cast<int32_t>(trimmed.size()), &position, &status);
    if (U_FAILURE(status) || position != static_cast<int32_t>(trimmed.size())) {
        return std::nullopt;
    }
    // ICU gives milliseconds since the epoch; they must be read in the zone the formatter used, or
    // the day could shift by one.
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(parsed), zone);
    if (!moment.isValid()) {
        return std::nullopt;
    }
    return moment.date();
}

int day(const QDateTime& date, const QTimeZone& zone) {
    return DateIn(date, zone).day();
}

int month(const QDateTime& date, const QTimeZone& zone) {
    return DateIn(date, zone).month();
}

int year(const QDateTime& date, const QTimeZone& zone) {
    return DateIn(date, zone).year();
}

QDateTime actualDateAtMidnight(const QDateTime& date, const QTimeZone& zone) {
    // startOfDay knows days that begin after 00:00 because the clocks jump over midnight.
    return DateIn(date, zone).startOfDay(zone);
}

} // namespace ui::VXDate
