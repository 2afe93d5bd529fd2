/*
 * Keeps one in-memory web profile for the dialog and a running list of its cookies, so that those
 * of one site can be deleted. The engine's cookie store reports cookies only through signals, so
 * CookieList is attached as soon as the profile is made and mirrors each addition and removal.
 * clearSiteCookies() walks that mirror and uses belongsToSite() to choose what to delete.
 */
#include "support/facebook/LxWebCookies.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace facebook {

namespace {

// The cookies the profile holds, as its store reports them.
class CookieList final : public QObject {
public:
    explicit CookieList(QWebEngineProfile& profile)
        : QObject(&profile), store_(profile.cookieStore()) {
        connect(store_, &QWebEngineCookieStore::cookieAdded, this,
                [this](const QNetworkCookie& cookie) { add(cookie); });
        connect(store_, &QWebEngineCookieStore::cookieRemoved, this,
                [this](const QNetworkCookie& cookie) { remove(cookie); });
        // Comes after the connections, because the cookies already in the store are reported
        // through cookieAdded.
        store_->loadAllCookies();
    }

    void clearSite(const QString& siteDomain) {
        // A copy, since remove() changes cookies_ while the loop runs.
        const QList<QNetworkCookie> all = cookies_;
        for (const QNetworkCookie& cookie : all) {
            if (LxWebCookies::belongsToSite(cookie, siteDomain)) {
                store_->deleteCookie(cookie);
                remove(cookie);
            }
        }
    }

private:
    void add(const QNetworkCookie& cookie) {
        // A cookie set again replaces the held one of the same name, domain and path, so the list
        // has no duplicates.
        remove(cookie);
        cookies_.append(cookie);
    }
    void remove(const QNetworkCookie& cookie) {
        cookies_.removeIf(
            [&cookie](const QNetworkCookie& held) { return held.hasSameIdentifier(cookie); });
    }

    QWebEngineCookieStore* store_ = nullptr;
    QList<QNetworkCookie> cookies_;
};

QPointer<QWebEngineProfile>& profileSlot() {
    // Becomes null by itself when the application object deletes the profile.
    static QPointer<QWebEngineProfile> profile;
    return profile;
}

CookieList* cookieList(QWebEngineProfile* profile) {
    return profile == nullptr ? nullptr : profile->findChild<CookieList*>();
}

} // namespace

QWebEngineProfile* LxWebCookies::dialogProfile() {
    QPointer<QWebEngineProfile>& slot = profileSlot();
    if (slot.isNull()) {
        // Off the record: no name, so nothing of it goes to disk.
        auto* profile = new QWebEngineProfile(QCoreApplication::instance());
        new CookieList(*profile);
        slot = profile;
    }
    return slot.data();
}

void LxWebCookies::clearSiteCookies(const QString& siteDomain) {
    if (CookieList* const list = cookieList(profileSlot().data())) {
        list->clearSite(siteDomain);
    }
}

bool LxWebCookies::belongsToSite(const QNetworkCookie& cookie, const QString& siteDomain) {
    QString domain = cookie.domain();
    if (domain.startsWith(QLatin1Char('.'))) {
        domain.remove(0, 1);
    }
    if (domain.isEmpty() || siteDomain.isEmpty()) {
        return false;
    }
    return siteDomain.compare(domain, Qt::CaseInsensitive) == 0 ||
           siteDomain.endsWith(QLatin1Char('.') + domain, Qt::CaseInsensitive);
}

} // namespace facebook
