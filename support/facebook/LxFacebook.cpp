/*
 * Obtains an access token and sends Graph and FQL requests with it. getAccessTokenForPermissions
 * either reports a token that still serves or starts a dialog request marked by a random state in
 * pendingState_; the dialog comes back through finishAuthorization or refuseAuthorization, which
 * use up that state and pass the outcome to setAccessToken and on to the delegate. Requests are
 * built by the static exchange functions, go out through the transport and return through deliver.
 * authToken_ is the token in memory, while LxTokenCache holds the stored one.
 */
#include "support/facebook/LxFacebook.h"

#include "support/facebook/LxAuthorizationDialog.h"
#include "support/facebook/LxTokenCache.h"
#include "support/facebook/LxWebCookies.h"
#include "support/facebook/LxWebRequestTransport.h"
#include "support/facebook/LxWebViewController.h"
#include "support/webrequests/WRCookieStore.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QUrlQuery>

#include <algorithm>
#include <array>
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
        // The lambda keeps its own copy of localizedString, so that part has to be filled in
        // before this one.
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
    // The dialog holds a pointer to this client. Left to the normal member order it would be
    // destroyed after pendingState_ and authToken_, and a late call from it would touch dead
    // members.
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
    // The flag governs only this read of the store; a token already in memory is considered either
    // way.
    if (cached && !authToken_) {
        authToken_ = LxTokenCache::read();
    }
    // The joined scope is the pattern for the whole permissions text, so order counts: "a,b" does
    // not match "b,a". With no scope the pattern is empty and matches only a token with empty
    // permissions.
    if (authToken_ && authToken_->matchesScope(scope.value_or(QString())) &&
        authToken_->isValidAt(now())) {
        const LxAuthenticationToken token = *authToken_;
        notifyDelegateForToken(&token, std::nullopt);
        return;
    }
    clearToken();
    // A new request replaces the state of one still waiting, so the earlier dialog's redirect no
    // longer matches.
    pendingState_ = newState();
    const QUrl url = authorizeURL(parts_.hosts, appID_, scope, *pendingState_);
    // A delegate that returns true takes over with this address. The state stays pending, so the
    // redirect it receives can still be handed to finishAuthorization.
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
                              const std::optional<QString>& scope, const QString& state) {
    QString text = hosts.authorizePage() + QStringLiteral("?client_id=") + appID +
                   QStringLiteral("&redirect_uri=") + hosts.redirectPage();
    // No scope leaves the pair out, whereas an empty list of permissions joins to an empty text
    // and still sends "&scope=".
    if (scope) {
        text += QStringLiteral("&scope=") + *scope;
    }
    text += QStringLiteral("&type=user_agent&display=popup");
    if (!state.isEmpty()) {
        text += QStringLiteral("&state=") + state;
    }
    return QUrl(text);
}

QString LxFacebook::newState() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QString text;
    for (const quint32 word : words) {
        // Padding keeps each word at 8 digits, so the state is 32 characters long; without it 0x1f
        // would shrink to "1f".
        text += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    }
    return text;
}

namespace {

// Host and port of an address, the port made explicit from its scheme.
bool sameServer(const QUrl& url, const QUrl& server) {
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    const int wanted = server.port(-1);
    // A server configured without a port takes the default of the address's own scheme: it matches
    // http on 80 and https on 443. With ":8080" only that port matches.
    return url.userInfo().isEmpty() && !url.host().isEmpty() &&
           url.host().compare(server.host(), Qt::CaseInsensitive) == 0 &&
           url.port(defaultPort) == (wanted < 0 ? defaultPort : wanted);
}

bool isWebScheme(const QUrl& url) {
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// The "state" values of the outcome's pairs, in the fragment (a token) or the query (an
// error).
QStringList statesOf(const QUrl& url) {
    QStringList states;
    // The pairs are split while still encoded, so a "%26" inside a value does not cut it. Repeated
    // "state" pairs are all collected, which lets the caller demand that each one match.
    for (const QString& pairs : {url.fragment(QUrl::FullyEncoded), url.query(QUrl::FullyEncoded)}) {
        states += QUrlQuery(pairs).allQueryItemValues(QStringLiteral("state"), QUrl::FullyDecoded);
    }
    return states;
}

} // namespace

bool LxFacebook::isSocialNetworkPage(const QUrl& url) const {
    if (!url.isValid() || !isWebScheme(url)) {
        return false;
    }
    const LxFacebookHosts& hosts = parts_.hosts;
    for (const QString& host : {hosts.graphHost, hosts.webHost, hosts.apiHost}) {
        if (!host.isEmpty() && sameServer(url, QUrl(QStringLiteral("http://") + host))) {
            return true;
        }
    }
    return false;
}

bool LxFacebook::isRedirectAddress(const QUrl& url) const {
    // Paths are compared in encoded form, so "%2F" is not taken for a slash.
    const QUrl redirect(parts_.hosts.redirectPage());
    return url.isValid() && url.scheme() == redirect.scheme() && sameServer(url, redirect) &&
           url.path(QUrl::FullyEncoded) == redirect.path(QUrl::FullyEncoded);
}

void LxFacebook::finishAuthorization(const QUrl& redirect, const std::optional<QString>& token,
                                     double expires, const QString& permissions,
                                     const std::optional<QString>& error) {
    if (!pendingState_) {
        return;
    }
    // The state is taken out before anything is reported: a second redirect finds no request, and
    // a delegate that starts a new request from tokenResult keeps the new state.
    const QString state = *std::exchange(pendingState_, std::nullopt);
    const QStringList states = statesOf(redirect);
    // The check for an empty list is needed because all_of is true for one, which would let a
    // redirect without any state pass.
    const bool ours = isRedirectAddress(redirect) && !states.isEmpty() &&
                      std::all_of(states.begin(), states.end(),
                                  [&state](const QString& value) { return value == state; });
    if (!ours) {
        // Whoever sent it did not get it from this request's dialog.
        setAccessToken(std::nullopt, 0, permissions, std::nullopt);
        return;
    }
    setAccessToken(token, expires, permissions, error);
}

void LxFacebook::refuseAuthorization(const QString& permissions) {
    if (!pendingState_) {
        return;
    }
    // Cleared before the report, so a request that the delegate starts while hearing it is not
    // wiped out.
    pendingState_.reset();
    setAccessToken(std::nullopt, 0, permissions, std::nullopt);
}

std::optional<QString> LxFacebook::accessToken() const {
    if (!authToken_) {
        return std::nullopt;
    }
    return authToken_->authenticationToken();
}

void LxFacebook::setAccessToken(const std::optional<QString>& token, double expires,
                                const QString& permissions) {
    // Clearing first means that a missing or empty token leaves the client with none, rather than
    // with the previous one.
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
        // The delegate may clear or replace authToken_ during the call; the copy keeps the pointer
        // valid throughout.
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
        // The cache is written before the delegate hears of the token. An error passed along with
        // a token is not reported.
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
    // Only the token in memory goes. The stored one remains and a later cached request can read it
    // back; invalidateCachedToken removes both.
    authToken_.reset();
}

void LxFacebook::invalidateCachedToken() {
    clearToken();
    LxTokenCache::remove();
}

void LxFacebook::logout() {
    invalidateCachedToken();
    webrequests::WRCookieStore& store = webrequests::WRCookieStore::shared();
    // Secure cookies belong to https addresses only, so the store is asked for both forms of the
    // site's address.
    for (const bool secure : {false, true}) {
        for (const webrequests::WRCookie& cookie :
             store.cookiesForURL(QUrl(parts_.hosts.siteURL(secure)))) {
            store.deleteCookie(cookie);
        }
    }
    // The dialog's web view has cookies of its own, apart from the store above.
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
    // "me" and "/me" give the same address.
    if (!path.startsWith(QLatin1Char('/'))) {
        address += QLatin1Char('/');
    }
    address += path;
    QString pairs;
    if (params) {
        for (const auto& [key, value] : *params) {
            // Each pair brings its own leading "&", because the token comes first in the body and
            // the address alike.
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
    // A path may carry a query already: "me?fields=name" goes on with "&access_token=", plain "me"
    // with "?access_token=".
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
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens in this conversion to QString, so hasError can only be asked
    // afterwards. A lone byte 0xE9 fails here and comes out as "é" through Latin 1.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    return QString::fromLatin1(bytes);
}

void LxFacebook::send(const LxHttpExchange& exchange, const QString& request) {
    const std::weak_ptr<LxFacebook*> self = self_;
    // The callback holds a weak pointer instead of the client. The lock fails once the client is
    // gone, and the inner pointer is null once its destructor has begun.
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
    // A missing body gives an empty text, just as an empty answer does; only raw tells the two
    // apart.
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
