/*
 * Turns HTTP header texts into values and back, and offers the helpers for files, time and errors
 * that the request code uses. Input that cannot be read gives an empty result rather than an
 * exception. Expiry dates build on the date parser, which runs a small scanner over the text and
 * converts the civil date into seconds since 1970; the formatter does the same calendar arithmetic
 * backwards. Charset names from headers are first brought to the decoder's own name, which decode
 * and encode then accept. The default user agent is kept between calls under a mutex.
 */
#include "support/webrequests/WRHTTPUtilities.h"

#include "platform/foundation/Clock.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMimeDatabase>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace webrequests {
namespace {

std::mutex userAgentMutex;
std::optional<std::string> keptUserAgent;

// The running kernel's "major.minor.patch"; none when its release text says less.
std::optional<std::string> systemVersion() {
    utsname name{};
    if (::uname(&name) != 0) {
        return std::nullopt;
    }
    const std::string_view release(name.release);
    std::array<unsigned, 3> parts{};
    std::size_t at = 0;
    // Reads three numbers with a dot after the first and the second; what follows the third is
    // ignored. "6.8.0-45-generic" gives 6.8.0, while "6.8" and "6.8-rc1" give none.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto [end, ec] =
            std::from_chars(release.data() + at, release.data() + release.size(), parts[i]);
        if (ec != std::errc()) {
            return std::nullopt;
        }
        at = static_cast<std::size_t>(end - release.data());
        if (i + 1 < parts.size()) {
            if (at >= release.size() || release[at] != '.') {
                return std::nullopt;
            }
            ++at;
        }
    }
    char text[48] = {};
    std::snprintf(text, sizeof text, "%u.%u.%u", parts[0], parts[1], parts[2]);
    return std::string(text);
}

// Gives, for example, "Reader 2.1 (X11; Linux 6.8.0; en_US)". Without an application name or a
// readable kernel version there is no text at all, rather than one with gaps.
std::optional<std::string> computeUserAgent() {
    const QString name = QCoreApplication::applicationName();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    // Our platform knows one version text per application; it stands for the short version.
    const std::string version = QCoreApplication::applicationVersion().toStdString();
    const std::optional<std::string> system = systemVersion();
    if (!system) {
        return std::nullopt;
    }
    const std::string locale = QLocale::system().name().toStdString();
    // The header carries the name's UTF-8 bytes as they are.
    return name.toStdString() + " " + version + " (X11; Linux " + *system + "; " + locale + ")";
}

// The order matters: the position plus one is the number of the month. Names are in lower case
// because indexOf() lowers the text before comparing.
constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};
// Used to check that a weekday is a known one; whether it fits the date is not compared.
constexpr std::array<std::string_view, 7> kWeekdays = {"mon", "tue", "wed", "thu",
                                                       "fri", "sat", "sun"};

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, so that a leap day falls at the end; January and February
    // belong to the year before. For 1970-01-01 this gives year 1969, era 4, year 369 of the era
    // and day 306 of the year, which the last line brings to exactly 0.
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // March becomes month 0 and February month 11. The formula (153 * month + 2) / 5 gives the
    // days before a month: 31 for April, month 1. Adding -3 to an unsigned value wraps around to
    // the right result.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The month must be from 1 to 12, as it indexes the table. 2000 is a leap year, 1900 is not.
unsigned daysInMonth(long long y, unsigned m) {
    static constexpr std::array<unsigned, 12> days = {31, 28, 31, 30, 31, 30,
                                                      31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// A little scanner for the fixed layouts of HTTP dates.
class DateScanner {
public:
    explicit DateScanner(std::string_view text) : text_(text) {}

    // Moves on only after a match. Near the end the piece compared is shorter than expected and so
    // does not match.
    bool literal(std::string_view expected) {
        if (text_.substr(at_, expected.size()) != expected) {
            return false;
        }
        at_ += expected.size();
        return true;
    }
    // Digits are consumed even when there are too few, so a scan must be given up after a false.
    // Digits beyond the maximum stay in the text: of "19945" read with at most 4, the 5 is left
    // for the next step to reject.
    bool number(std::size_t minDigits, std::size_t maxDigits, int& out) {
        std::size_t digits = 0;
        int value = 0;
        while (at_ < text_.size() && digits < maxDigits && text_[at_] >= '0' && text_[at_] <= '9') {
            value = value * 10 + (text_[at_] - '0');
            ++at_;
            ++digits;
        }
        out = value;
        return digits >= minDigits;
    }
    bool word(std::string_view& out) {
        const std::size_t start = at_;
        while (at_ < text_.size() && ((text_[at_] >= 'a' && text_[at_] <= 'z') ||
                                      (text_[at_] >= 'A' && text_[at_] <= 'Z'))) {
            ++at_;
        }
        out = text_.substr(start, at_ - start);
        return !out.empty();
    }
    [[nodiscard]] std::string_view rest() const { return text_.substr(at_); }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// The names searched must be in lower case already; the text may be in either case. An unknown
// name gives -1.
int indexOf(std::string_view name, std::span<const std::string_view> names) {
    const std::string lower = wrLowercase(name);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == lower) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Seconds east of UTC of a zone as date texts write it; none for an unknown zone.
std::optional<int> zoneOffset(std::string_view zone) {
    struct Named {
        std::string_view name;
        int hours;
    };
    static constexpr std::array<Named, 12> named = {{{"gmt", 0},
                                                     {"utc", 0},
                                                     {"ut", 0},
                                                     {"z", 0},
                                                     {"est", -5},
                                                     {"edt", -4},
                                                     {"cst", -6},
                                                     {"cdt", -5},
                                                     {"mst", -7},
                                                     {"mdt", -6},
                                                     {"pst", -8},
                                                     {"pdt", -7}}};
    std::string lower = wrLowercase(zone);
    for (const Named& n : named) {
        if (lower == n.name) {
            return n.hours * 3600;
        }
    }
    // "GMT+2", "GMT+02:00", "UTC-0530", "+0200".
    std::string_view offset = lower;
    // A bare "gmt" or "utc" was found in the table above, so here the prefix has to be followed by
    // a signed offset.
    if (offset.starts_with("gmt") || offset.starts_with("utc")) {
        offset.remove_prefix(3);
    }
    if (offset.empty() || (offset[0] != '+' && offset[0] != '-')) {
        return std::nullopt;
    }
    const int sign = offset[0] == '-' ? -1 : 1;
    offset.remove_prefix(1);
    std::string digits;
    for (const char c : offset) {
        if (c == ':') {
            continue;
        }
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        digits += c;
    }
    int hours = 0;
    int minutes = 0;
    // One or two digits are hours; with three or four, the last two are minutes. "-0530" gives -(5
    // * 3600 + 30 * 60) = -19800, and "+2" gives 7200. No digits or more than four give none.
    if (digits.size() == 1 || digits.size() == 2) {
        hours = std::stoi(digits);
    } else if (digits.size() == 3 || digits.size() == 4) {
        hours = std::stoi(digits.substr(0, digits.size() - 2));
        minutes = std::stoi(digits.substr(digits.size() - 2));
    } else {
        return std::nullopt;
    }
    if (hours > 23 || minutes > 59) {
        return std::nullopt;
    }
    return sign * (hours * 3600 + minutes * 60);
}

} // namespace

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 characters pass through
// untouched.
std::string wrLowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The result points into the text passed in and is valid only as long as that text is.
std::string_view wrTrim(std::string_view text) {
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<std::string> WRHTTPUtilities::defaultUserAgentString() {
    const std::lock_guard lock(userAgentMutex);
    // Computed on first use. When no text could be made, nothing is kept and the next call tries
    // again, so an application name set later still takes effect.
    if (!keptUserAgent) {
        keptUserAgent = computeUserAgent();
    }
    return keptUserAgent;
}

void WRHTTPUtilities::setDefaultUserAgentString(std::optional<std::string> text) {
    const std::lock_guard lock(userAgentMutex);
    // Setting none discards the kept text, and the next reader computes it anew.
    keptUserAgent = std::move(text);
}

std::optional<std::string> WRHTTPUtilities::mimeTypeForFileAtPath(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    static const QMimeDatabase database;
    // The extension decides and the content is not read. A file of unknown type gets the general
    // binary type, while a missing file gave none above.
    const QMimeType type =
        database.mimeTypeForFile(QString::fromStdString(path), QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) {
        return std::string("application/octet-stream");
    }
    return type.name().toStdString();
}

std::string WRHTTPUtilities::base64forData(std::span<const std::uint8_t> data) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for each group of three bytes begun: 5 bytes give (5 + 2) / 3 * 4 = 8.
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size, because size - 2 would wrap around for fewer than two bytes.
    for (; i + 2 < data.size(); i += 3) {
        const unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8) | data[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // The one or two bytes left over are filled up with zero bits and the group with "=". The
    // single byte "M" (77) becomes "TQ==".
    if (i + 1 == data.size()) {
        const unsigned v = unsigned(data[i]) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == data.size()) {
        const unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string WRHTTPUtilities::base64forText(std::string_view text) {
    return base64forData(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Either output may be null. What the header does not tell stays untouched, so a caller can preset
// a value and see whether it changed. For 'text/html; charset="utf-8"' the outputs are text/html
// and the decoder's name for UTF-8.
void WRHTTPUtilities::parseMimeType(std::string* mimeType, WRStringEncoding* encoding,
                                    const std::optional<std::string>& contentType) {
    if (!contentType) {
        return;
    }
    const std::string_view value = *contentType;
    const std::size_t semicolon = value.find(';');
    if (semicolon == std::string_view::npos || semicolon == 0) {
        if (mimeType != nullptr) {
            *mimeType = std::string(wrTrim(value));
        }
        return;
    }
    if (mimeType != nullptr) {
        *mimeType = std::string(wrTrim(value.substr(0, semicolon)));
    }
    const std::string_view rest = value.substr(semicolon);
    const std::size_t charset = rest.find("charset=");
    if (charset == std::string_view::npos) {
        return;
    }
    // Skips the 8 characters of "charset=" and cuts off parameters that follow; without a further
    // semicolon the whole rest is the name.
    std::string_view name = rest.substr(charset + 8);
    name = name.substr(0, name.find(';'));
    // A quoted name is still the name.
    name = wrTrim(name);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        name = name.substr(1, name.size() - 2);
    }
    if (const std::optional<WRStringEncoding> known = encodingForName(name)) {
        if (encoding != nullptr) {
            *encoding = *known;
        }
    }
}

std::optional<WRStringEncoding> WRHTTPUtilities::encodingForName(std::string_view name) {
    // The decoder reads a C string: a name with a NUL in it would be known by its start.
    if (name.empty() || name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string text(name);
    const QStringDecoder decoder(text.c_str());
    if (!decoder.isValid()) {
        return std::nullopt;
    }
    // Some sets the decoder knows have no standard name to give back (the Thai
    // "iso-8859-11", say): without a name there is nothing to keep, and the name comes from
    // the server.
    const char* const canonical = decoder.name();
    if (canonical == nullptr || *canonical == '\0') {
        return std::nullopt;
    }
    return std::string(canonical);
}

// The result is UTF-8 text. None means that the encoding is unknown; byte sequences that do not
// fit it are replaced by the decoder and do not fail the call.
std::optional<std::string> WRHTTPUtilities::decode(std::span<const std::uint8_t> bytes,
                                                   const WRStringEncoding& encoding) {
    QStringDecoder decoder(encoding.c_str());
    if (!decoder.isValid()) {
        return std::nullopt;
    }
    const QString text = decoder.decode(
        QByteArrayView(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    return text.toStdString();
}

// The text must be UTF-8; it passes through Qt's UTF-16 on the way to the target encoding.
std::optional<Bytes> WRHTTPUtilities::encode(std::string_view text,
                                             const WRStringEncoding& encoding) {
    QStringEncoder encoder(encoding.c_str());
    if (!encoder.isValid()) {
        return std::nullopt;
    }
    const QByteArray out =
        encoder.encode(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return Bytes(out.begin(), out.end());
}

// Reads dates such as "Sun, 06 Nov 1994 08:49:37 GMT", which gives 784111777. The weekday and the
// seconds may be left out, but spacing, digit counts and ranges are checked, and one deviation
// gives none.
std::optional<WRDate> WRHTTPUtilities::dateFromRFC1123String(std::string_view text) {
    const bool weekday = text.find(',') != std::string_view::npos;
    const bool seconds = std::count(text.begin(), text.end(), ':') == 2;
    DateScanner scan(text);
    std::string_view word;
    if (weekday) {
        if (!scan.word(word) || word.size() != 3 || indexOf(word, kWeekdays) < 0 ||
            !scan.literal(", ")) {
            return std::nullopt;
        }
    }
    int day = 0;
    int year = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!scan.number(1, 2, day) || !scan.literal(" ") || !scan.word(word) || word.size() != 3) {
        return std::nullopt;
    }
    // An unknown month gives -1 + 1 = 0, which the next test rejects.
    const int month = indexOf(word, kMonths) + 1;
    if (month <= 0 || !scan.literal(" ") || !scan.number(4, 4, year) || !scan.literal(" ") ||
        !scan.number(1, 2, hour) || !scan.literal(":") || !scan.number(2, 2, minute)) {
        return std::nullopt;
    }
    if (seconds && (!scan.literal(":") || !scan.number(2, 2, second))) {
        return std::nullopt;
    }
    if (!scan.literal(" ")) {
        return std::nullopt;
    }
    // Everything left over must be the zone, so trailing text makes the date unreadable. A second
    // of 60 is let through for leap seconds and counts as the first second of the next minute.
    const std::optional<int> offset = zoneOffset(scan.rest());
    if (!offset || day < 1 || day > int(daysInMonth(year, unsigned(month))) || hour > 23 ||
        minute > 59 || second > 60) {
        return std::nullopt;
    }
    const long long days = daysFromCivil(year, unsigned(month), unsigned(day));
    // The offset is subtracted to reach UTC: 10:00 at +0200 is 08:00.
    return static_cast<WRDate>(days * 86400 + hour * 3600 + minute * 60 + second - *offset);
}

std::string WRHTTPUtilities::rfc1123StringFromDate(WRDate date) {
    // Starts with Thursday because day 0, 1970-01-01, was one.
    static constexpr std::array<const char*, 7> weekdays = {"Thu", "Fri", "Sat", "Sun",
                                                            "Mon", "Tue", "Wed"};
    static constexpr std::array<const char*, 12> months = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto total = static_cast<long long>(date);
    long long days = total / 86400;
    long long rest = total % 86400;
    // Division rounds towards zero, so times before 1970 need a step back. For -1 the rest becomes
    // 86399 and the day -1, which is 23:59:59 on 31 December 1969.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from days since 1970.
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months counted from March: 0 is March, 10 is January. January and February therefore belong
    // to the next civil year, which the line for y adds.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = static_cast<long long>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
    // The second modulo keeps days before 1970 in range: day -1 gives 6, a Wednesday.
    const long long weekday = ((days % 7) + 7) % 7;
    char text[64] = {};
    std::snprintf(text, sizeof text, "%s, %02u %s %04lld %02lld:%02lld:%02lld GMT",
                  weekdays[static_cast<std::size_t>(weekday)], d, months[m - 1], y, rest / 3600,
                  rest / 60 % 60, rest % 60);
    return text;
}

// A maxAge other than 0 wins, then max-age from Cache-Control, then the Expires header; 0 stands
// for no age given. With "max-age=3600" the expiry is an hour from now. None means that the
// headers set no readable expiry.
std::optional<WRDate> WRHTTPUtilities::expiryDateForResponseHeaders(const WRHeaders& headers,
                                                                    double maxAge) {
    // An age without end ("inf", "nan") makes no date that could be stored and read back.
    if (!std::isfinite(maxAge)) {
        maxAge = 0;
    }
    if (maxAge == 0) {
        if (const std::optional<std::string> control = headers.value("Cache-Control")) {
            const std::string lower = wrLowercase(*control);
            const std::size_t at = lower.find("max-age");
            if (at != std::string::npos) {
                std::string_view rest = std::string_view(lower).substr(at + 7);
                // Trimming on both sides of the equals sign accepts "max-age = 60" as well. Text
                // that is no number leaves maxAge at 0, and Expires decides.
                rest = wrTrim(rest);
                if (!rest.empty() && rest.front() == '=') {
                    rest.remove_prefix(1);
                }
                rest = wrTrim(rest);
                double value = 0;
                const auto [end, ec] =
                    std::from_chars(rest.data(), rest.data() + rest.size(), value);
                (void)end;
                if (ec == std::errc() && std::isfinite(value)) {
                    maxAge = value;
                }
            }
        }
    }
    if (maxAge != 0) {
        const WRDate expiry = now() + maxAge;
        return std::isfinite(expiry) ? std::optional<WRDate>(expiry) : std::nullopt;
    }
    if (const std::optional<std::string> expires = headers.value("Expires")) {
        return dateFromRFC1123String(*expires);
    }
    return std::nullopt;
}

// Succeeds when there is nothing to delete, so callers need not check first. lstat() and unlink()
// act on a symbolic link itself and not on the file that it points to.
bool WRHTTPUtilities::removeFileAtPath(const std::string& path, WRError* error) {
    struct stat info {};
    if (path.empty() || ::lstat(path.c_str(), &info) != 0) {
        return true;
    }
    if (::unlink(path.c_str()) == 0) {
        return true;
    }
    const int failure = errno;
    setError(error,
             requestError(kWRFileManagementError, "Failed to delete file at path '" + path + "'",
                          std::make_shared<const WRError>(posixError(failure))));
    return false;
}

WRDate WRHTTPUtilities::now() {
    const platform::WallTime t = platform::clock().now();
    // The microseconds become the fraction: 5 seconds and 250000 microseconds give 5.25.
    return static_cast<double>(t.seconds) + static_cast<double>(t.microseconds) / 1e6;
}

WRError WRHTTPUtilities::requestError(long long code, std::string description,
                                      std::shared_ptr<const WRError> underlying) {
    return WRError{kWRHTTPRequestErrorDomain, code, std::move(description), std::move(underlying)};
}

} // namespace webrequests
