/*
 * Sorts a link into the store, a group profile, a web address or nothing. The program's own
 * prefixes are tried first, so only a link matching neither has to pass as a strict http or https
 * URL with a host.
 */
#include "ui/quorvane/notifications/NotificationLinks.h"

#include "support/logging/VxLog.h"

#include <charconv>
#include <string>

namespace notifications {

namespace {

constexpr QLatin1String kStorePrefix("quorvane://store");
constexpr QLatin1String kGroupPrefix("quorvane://group/profile/");

// The digit check comes first because from_chars would take a minus sign. "42" gives 42, while
// "-5", "4x", "0" and a number too large for 64 bits are refused.
bool parseGroupId(const QString& digits, std::int64_t& id) {
    const std::string text = digits.toStdString();
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    return error == std::errc() && end == text.data() + text.size() && id > 0;
}

// Returns a fresh default result, so a partly filled one does not reach the caller.
NotificationLink refused(const QString& link) {
    VX_LOG(logging::kLogWarning, "Ignoring notification link: %s", qPrintable(link));
    return {};
}

} // namespace

NotificationLink NotificationLink::parse(const QString& link) {
    NotificationLink result;
    if (link.isEmpty()) {
        return result;
    }
    if (link.startsWith(kStorePrefix)) {
        result.kind = Kind::Store;
        return result;
    }
    if (link.startsWith(kGroupPrefix)) {
        if (!parseGroupId(link.mid(kGroupPrefix.size()), result.groupId)) {
            return refused(link);
        }
        result.kind = Kind::GroupProfile;
        return result;
    }
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        return refused(link);
    }
    result.kind = Kind::Web;
    result.url = url;
    return result;
}

} // namespace notifications
