/*
 * Collects small independent helpers: interface direction, level texts, the user's own contact,
 * web addresses and delayed calls. The direction and the own-domain pattern are computed on first
 * use and kept for the rest of the process; the other helpers work afresh on each call.
 */
#include "ui/common/VXFrameworkFunctions.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiServices.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/ServiceHosts.h"
#include "ui/common/VXString.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimer>

#include <mutex>

namespace ui {

bool VXIsRightToLeftLanguage() {
    static std::once_flag once;
    static bool rightToLeft = false;
    std::call_once(once, [] {
        const QStringList languages = QLocale::system().uiLanguages();
        // Falls back to the system locale itself when it lists no interface languages.
        const QLocale first = languages.isEmpty() ? QLocale::system() : QLocale(languages.first());
        rightToLeft = first.textDirection() == Qt::RightToLeft;
    });
    return rightToLeft;
}

QString VXReputationLevelString(const Q::Contactable* contactable) {
    // Level 0 reads "Level 0" here, whereas VXLevelString turns it into "None".
    return FormatLocalizedInt(LocalizedString("Level %d"), api::VX_GetReputationLevel(contactable));
}

QString VXLevelString(int level) {
    if (level == 0) {
        return LocalizedString("None");
    }
    return FormatLocalizedInt(LocalizedString("Level %d"), level);
}

Q::Contact* VXGetMyHandle() {
    ServiceHandle* const mine = api::VX_GetMyService();
    // The contact is looked up while the service handle is still held; the handle is released
    // before returning.
    Q::Contact* const contact = api::MyContactOf(mine);
    api::VX_ReleaseService(mine);
    return contact;
}

QString VXWebAPIURLString() {
    return QStringLiteral("http://") + ServiceHosts::webHost() + QStringLiteral("/c/api.php");
}

int VXSignFor114(int value) {
    return value == 114 ? 1 : -1;
}

bool VXIsOwnDomainURL(const QString& url) {
    static const QRegularExpression pattern = [] {
        const auto quote = [](const QString& host) { return QRegularExpression::escape(host); };
        return QRegularExpression(
            QStringLiteral("^https?://(?:(?:\\w+\\.)?(?:%1|%2)|%3)(?=[/:?#]|$)")
                .arg(quote(ServiceHosts::shortLinkDomain()), quote(ServiceHosts::webDomain()),
                     quote(ServiceHosts::testFileServerHost())),
            QRegularExpression::CaseInsensitiveOption);
    }();
    return pattern.match(url).hasMatch();
}

QString VXImageMessageURLString(const QString& url, bool thumbnail) {
    if (!VXIsOwnDomainURL(url)) {
        return url;
    }
    // Joined, not formatted: the encoded address is full of "%".
    return QStringLiteral("quorvane-image:") + VXString::URLencode(url) +
           QStringLiteral("?thumb=") + (thumbnail ? u'1' : u'0');
}

void performBlockAfterDelay(std::function<void()> block, double seconds) {
    // Truncation turns 0.0015 seconds into 1 ms. A negative delay becomes 0, which still waits for
    // the event loop instead of running the block inside this call.
    const auto ms = static_cast<int>(seconds * 1000.0);
    QTimer::singleShot(ms < 0 ? 0 : ms, std::move(block));
}

} // namespace ui
