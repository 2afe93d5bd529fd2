/*
 * Stores one access token in the standard user defaults and rebuilds it from there. write() and
 * read() share the three keys and the text form of the expiry, so a change to either has to be
 * made in both. The token and permission texts are required on reading, while the expiry may be
 * absent.
 */
#include "support/facebook/LxTokenCache.h"

#include "platform/foundation/UserDefaults.h"

#include <QTimeZone>

namespace facebook {

namespace {

QString text(const std::string& value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

} // namespace

std::optional<LxAuthenticationToken> LxTokenCache::read() {
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const std::optional<std::string> token = defaults.stringForKey(kTokenKey);
    const std::optional<std::string> permissions = defaults.stringForKey(kPermissionsKey);
    if (!token || !permissions) {
        return std::nullopt;
    }
    std::optional<QDateTime> expiry;
    if (const std::optional<std::string> stored = defaults.stringForKey(kExpiryKey)) {
        QDateTime date = QDateTime::fromString(text(*stored), Qt::ISODateWithMs);
        expiry = date.isValid() ? date : QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    }
    return LxAuthenticationToken(text(*token), expiry, text(*permissions));
}

void LxTokenCache::write(const LxAuthenticationToken& token) {
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    defaults.setString(kTokenKey, token.authenticationToken().toStdString());
    if (token.expiry()) {
        // Written in UTC with milliseconds, so the moment read back does not shift when the
        // machine's time zone changes.
        defaults.setString(kExpiryKey,
                           token.expiry()->toUTC().toString(Qt::ISODateWithMs).toStdString());
    } else {
        // Without this, the expiry of an earlier token would stay behind and be read as the new
        // one's.
        defaults.remove(kExpiryKey);
    }
    defaults.setString(kPermissionsKey, token.permissions().toStdString());
}

void LxTokenCache::remove() {
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    defaults.remove(kTokenKey);
    defaults.remove(kExpiryKey);
    defaults.remove(kPermissionsKey);
}

} // namespace facebook
