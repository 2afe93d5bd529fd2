#pragma once

#include "support/facebook/LxAuthenticationToken.h"
#include "support/facebook/LxFacebookClient.h"
#include "support/facebook/LxFacebookDelegate.h"
#include "support/facebook/LxFacebookHosts.h"
#include "support/facebook/LxHttpTransport.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace facebook {

class LxAuthorizationDialog;

// What the client works with; each part left empty gets the program's own.
struct LxFacebookParts {
    LxFacebookHosts hosts = LxFacebookHosts::defaults();
    // Carries the Graph and FQL requests: the HTTP request library by default.
    std::shared_ptr<LxHttpTransport> transport;
    // Makes the OAuth dialog's window: the web view's by default.
    std::function<std::unique_ptr<LxAuthorizationDialog>()> makeDialog;
    // Removes the dialog's web cookies of the social network's site: the dialog's web profile's
    // by default.
    std::function<void(const LxFacebookHosts&)> clearWebCookies;
    // The present moment: the system clock by default.
    std::function<QDateTime()> now;
    // The application's text for a key ("FBAuthWindowTitle", "FBAuthWindowCancel"): the key
    // itself by default.
    std::function<QString(const char*)> localizedString;
};

// The Facebook client: gets an OAuth access token through the browser-based flow (from the
// token cache when it may), keeps it in the user defaults, and runs Graph and FQL requests
// with it. Requests run asynchronously; every delegate call comes on the main thread. The
// token is never written to the log. Main thread only.
class LxFacebook final : public LxFacebookClient {
public:
    using Parameters = std::vector<std::pair<QString, QString>>;

    // Keeps a copy of the id and the delegate (not owned; it must outlive the client or be
    // unset); no token, no window.
    LxFacebook(QString applicationID, LxFacebookDelegate* delegate, LxFacebookParts parts = {});
    ~LxFacebook() override;
    LxFacebook(const LxFacebook&) = delete;
    LxFacebook& operator=(const LxFacebook&) = delete;

    // The cached token when allowed and it still serves the permissions; else the dialog (or
    // the delegate, when it takes over the authentication).
    void getAccessTokenForPermissions(const std::optional<QStringList>& permissions,
                                      bool cached) override;
    [[nodiscard]] std::optional<QString> accessToken() const override;

    // Drops the current token; a token text (an empty one counts as none) makes a new one.
    void setAccessToken(const std::optional<QString>& token, double expires,
                        const QString& permissions);
    // The same, then reports the outcome to the delegate.
    void setAccessToken(const std::optional<QString>& token, double expires,
                        const QString& permissions, const std::optional<QString>& error);
    // With a token: writes it to the cache and reports it valid; without: reports it not valid
    // with the error, when there is one.
    void notifyDelegateForToken(const LxAuthenticationToken* token,
                                const std::optional<QString>& error);

    void clearToken();
    void invalidateCachedToken() override;
    // Also removes the social network's cookies, ours and the web view's.
    void logout();

    void sendRequest(const QString& path) override;
    // Graph request; without a token nothing is sent and the delegate hears nothing.
    void sendRequest(const QString& path, const std::optional<Parameters>& params,
                     bool usePostRequest);
    void sendFQLRequest(const QString& query);

    // Called by the dialog.
    void webViewWillShowUI();
    void didDismissUI();

    // Whether the dialog may show the address: one of the social network's hosts (scheme http
    // or https, host and port as configured).
    [[nodiscard]] bool isSocialNetworkPage(const QUrl& url) const;
    // Whether the address is the redirect page that the authorize address names: scheme, host,
    // port and path exactly; its query and fragment are the outcome.
    [[nodiscard]] bool isRedirectAddress(const QUrl& url) const;
    // The dialog reached the redirect address with this outcome. It counts only when the
    // address carries the state of the request waiting for it; any other state ends that
    // request as an invalid token. Without a request waiting, nothing happens.
    void finishAuthorization(const QUrl& redirect, const std::optional<QString>& token,
                             double expires, const QString& permissions,
                             const std::optional<QString>& error);
    // The dialog was led where it may not go: the request waiting, if any, ends as an invalid
    // token.
    void refuseAuthorization(const QString& permissions);
    // Whether a dialog request waits for its outcome.
    [[nodiscard]] bool awaitsAuthorization() const { return pendingState_.has_value(); }

    [[nodiscard]] const LxFacebookHosts& hosts() const { return parts_.hosts; }
    [[nodiscard]] const QString& applicationID() const { return appID_; }
    [[nodiscard]] const std::optional<LxAuthenticationToken>& authToken() const {
        return authToken_;
    }
    // Whether the dialog's window has been made.
    [[nodiscard]] bool hasWebViewController() const { return webViewController_ != nullptr; }
    void setDelegate(LxFacebookDelegate* delegate) { delegate_ = delegate; }

    // The exchanges as they go out, with the token given.
    [[nodiscard]] static LxHttpExchange graphExchange(const LxFacebookHosts& hosts,
                                                      const QString& path, const QString& token,
                                                      const std::optional<Parameters>& params,
                                                      bool usePostRequest);
    [[nodiscard]] static LxHttpExchange fqlExchange(const LxFacebookHosts& hosts,
                                                    const QString& query, const QString& token);
    // The authorize address for the scope text (none: no "scope" pair), ending in the
    // request's "state" pair when there is one.
    [[nodiscard]] static QUrl authorizeURL(const LxFacebookHosts& hosts, const QString& appID,
                                           const std::optional<QString>& scope,
                                           const QString& state = {});
    // A fresh state for a request: 128 bits from the system's secure random source, as
    // lower-case hexadecimal digits.
    [[nodiscard]] static QString newState();
    // An answer's text: UTF-8, or Latin 1 when the bytes are not UTF-8.
    [[nodiscard]] static QString resultText(const QByteArray& bytes);

private:
    [[nodiscard]] QDateTime now() const;
    void send(const LxHttpExchange& exchange, const QString& request);
    void deliver(const QString& request, const std::optional<QByteArray>& body);

    QString appID_;
    LxFacebookDelegate* delegate_ = nullptr;
    LxFacebookParts parts_;
    std::unique_ptr<LxAuthorizationDialog> webViewController_;
    std::optional<LxAuthenticationToken> authToken_;
    // The state the waiting dialog request sent; the redirect must bring it back. Used once.
    std::optional<QString> pendingState_;
    // Answers that arrive after the client has gone find it expired.
    std::shared_ptr<LxFacebook*> self_;
};

} // namespace facebook
