#include "support/facebook/LxFacebook.h"

#include "support/facebook/LxAuthorizationDialog.h"
#include "support/facebook/LxTokenCache.h"
#include "support/facebook/LxWebCookies.h"
#include "support/facebook/LxWebRequestTransport.h"
#include "support/facebook/LxWebViewController.h"
#include "support/webrequests/WRCookieStore.h"

#include <QStringDecoder>

#include <utility>

namespace facebook {

LxFacebook::LxFacebook(QString applicationID, LxFacebookDelegate* delegate, LxFacebookParts parts)
    : appID_(std::move(applicationID)), delegate_(delegate), parts_(std::move(parts)),
      self_(std::make_shared<LxFacebook*>(this)) {
    if (!parts_.transport) {
        parts_.transport = std::make_shared<LxWebRequestTransport>();
    }
    if (!parts_.localizedString) {
        parts_.localizedString = [](const char* key) { return QString::fromUtf8(key); };
    }
    if (!parts_.makeDialog) {
        parts_.makeDialog = [texts = parts_.localizedString] {
            return std::make_unique<LxWebViewController>(texts);
        };
    }
    if (!parts_.clearWebCookies) {
        parts_.clearWebCookies = [](const LxFacebookHosts& hosts) {
            LxWebCookies::clearSiteCookies(hosts.siteDomain());
        };
    }
    if (!parts_.now) {
        parts_.now = [] { return QDateTime::currentDateTimeUtc(); };
    }
}

LxFacebook::~LxFacebook() {
    *self_ = nullptr;
    webViewController_.reset();
}

QDateTime LxFacebook::now() const {
    return parts_.now();
}

void LxFacebook::getAccessTokenForPermissions(const std::optional<QStringList>& permissions,
                                              bool cached) {
    std::optional<QString> scope;
    if (permissions) {
        scope = permissions->join(QLatin1Char(','));
    }
    if (cached && !authToken_) {
        authToken_ = LxTokenCache::read();
    }
    if (authToken_ && authToken_->matchesScope(scope.value_or(QString())) &&
        authToken_->isValidAt(now())) {
        const LxAuthenticationToken token = *authToken_;
        notifyDelegateForToken(&token, std::nullopt);
        return;
    }
    clearToken();
    const QUrl url = authorizeURL(parts_.hosts, appID_, scope);
    if (delegate_ != nullptr && delegate_->needsAuthentication(url, scope.value_or(QString()))) {
        return;
    }
    if (webViewController_ == nullptr) {
        webViewController_ = parts_.makeDialog();
    }
    if (webViewController_ == nullptr) {
        return;
    }
    webViewController_->setParentClient(this);
    webViewController_->setPermissions(scope.value_or(QString()));
    webViewController_->loadAuthorizeURL(url);
}

QUrl LxFacebook::authorizeURL(const LxFacebookHosts& hosts, const QString& appID,
                              const std::optional<QString>& scope) {
    QString text = hosts.authorizePage() + QStringLiteral("?client_id=") + appID +
                   QStringLiteral("&redirect_uri=") + hosts.redirectPage();
    if (scope) {
        text += QStringLiteral("&scope=") + *scope;
    }
    text += QStringLiteral("&type=user_agent&display=popup");
    return QUrl(text);
}

std::optional<QString> LxFacebook::accessToken() const {
    if (!authToken_) {
        return std::nullopt;
    }
    return authToken_->authenticationToken();
}

void LxFacebook::setAccessToken(const std::optional<QString>& token, double expires,
                                const QString& permissions) {
    clearToken();
    // An empty token is no token: signing in with it could only fail.
    if (token && !token->isEmpty()) {
        authToken_.emplace(*token, expires, permissions, now());
    }
}

void LxFacebook::setAccessToken(const std::optional<QString>& token, double expires,
                                const QString& permissions, const std::optional<QString>& error) {
    setAccessToken(token, expires, permissions);
    if (authToken_) {
        const LxAuthenticationToken copy = *authToken_;
        notifyDelegateForToken(&copy, error);
    } else {
        notifyDelegateForToken(nullptr, error);
    }
}

void LxFacebook::notifyDelegateForToken(const LxAuthenticationToken* token,
                                        const std::optional<QString>& error) {
    LxTokenResult result;
    if (token != nullptr) {
        LxTokenCache::write(*token);
        result.valid = true;
    } else {
        result.valid = false;
        result.error = error;
    }
    if (delegate_ != nullptr) {
        delegate_->tokenResult(result);
    }
}

void LxFacebook::clearToken() {
    authToken_.reset();
}

void LxFacebook::invalidateCachedToken() {
    clearToken();
    LxTokenCache::remove();
}

void LxFacebook::logout() {
    invalidateCachedToken();
    webrequests::WRCookieStore& store = webrequests::WRCookieStore::shared();
    for (const bool secure : {false, true}) {
        for (const webrequests::WRCookie& cookie :
             store.cookiesForURL(QUrl(parts_.hosts.siteURL(secure)))) {
            store.deleteCookie(cookie);
        }
    }
    parts_.clearWebCookies(parts_.hosts);
}

void LxFacebook::sendRequest(const QString& path) {
    sendRequest(path, std::nullopt, false);
}

void LxFacebook::sendRequest(const QString& path, const std::optional<Parameters>& params,
                             bool usePostRequest) {
    if (!authToken_) {
        return;
    }
    send(graphExchange(parts_.hosts, path, authToken_->authenticationToken(), params,
                       usePostRequest),
         path);
}

void LxFacebook::sendFQLRequest(const QString& query) {
    if (!authToken_) {
        return;
    }
    send(fqlExchange(parts_.hosts, query, authToken_->authenticationToken()), query);
}

LxHttpExchange LxFacebook::graphExchange(const LxFacebookHosts& hosts, const QString& path,
                                         const QString& token,
                                         const std::optional<Parameters>& params,
                                         bool usePostRequest) {
    QString address = hosts.graphRoot();
    if (!path.startsWith(QLatin1Char('/'))) {
        address += QLatin1Char('/');
    }
    address += path;
    QString pairs;
    if (params) {
        for (const auto& [key, value] : *params) {
            pairs += QLatin1Char('&') + key + QLatin1Char('=') + value;
        }
    }
    LxHttpExchange exchange;
    if (usePostRequest) {
        exchange.url = QUrl(address);
        exchange.method = QByteArrayLiteral("POST");
        exchange.body = (QStringLiteral("access_token=") + token + pairs).toUtf8();
        exchange.contentType = QByteArrayLiteral("application/x-www-form-urlencoded");
        return exchange;
    }
    address += path.contains(QLatin1Char('?')) ? QStringLiteral("&access_token=")
                                               : QStringLiteral("?access_token=");
    exchange.url = QUrl(address + token + pairs);
    return exchange;
}

LxHttpExchange LxFacebook::fqlExchange(const LxFacebookHosts& hosts, const QString& query,
                                       const QString& token) {
    // The whole query is escaped, "&" and "=" too: they would otherwise end it early.
    LxHttpExchange exchange;
    exchange.url = QUrl(hosts.fqlPage() + QStringLiteral("?query=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(query)) +
                        QStringLiteral("&access_token=") + token + QStringLiteral("&format=json"));
    return exchange;
}

QString LxFacebook::resultText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    return QString::fromLatin1(bytes);
}

void LxFacebook::send(const LxHttpExchange& exchange, const QString& request) {
    const std::weak_ptr<LxFacebook*> self = self_;
    parts_.transport->send(exchange, [self, request](std::optional<QByteArray> body) {
        const std::shared_ptr<LxFacebook*> live = self.lock();
        if (live != nullptr && *live != nullptr) {
            (*live)->deliver(request, body);
        }
    });
}

void LxFacebook::deliver(const QString& request, const std::optional<QByteArray>& body) {
    if (delegate_ == nullptr) {
        return;
    }
    LxRequestResult result;
    result.result = body ? resultText(*body) : QString();
    result.request = request;
    result.raw = body;
    result.sender = this;
    delegate_->requestResult(result);
}

void LxFacebook::webViewWillShowUI() {
    if (delegate_ != nullptr) {
        delegate_->willShowUINotification(*this);
    }
}

void LxFacebook::didDismissUI() {
    if (delegate_ != nullptr) {
        delegate_->didDismissUI(*this);
    }
}

} // namespace facebook
