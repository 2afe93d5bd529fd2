#pragma once

#include "support/facebook/LxAuthorizationDialog.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace facebook {

// The window that shows the social network's OAuth dialog in a web view ("FacebookBrowser"):
// hidden while the authorize address leads to the dialog page, shown on that page (or on any
// other of the social network's pages it ends on), and hidden again at the login-success page,
// whose address carries the token, its lifetime or the error; those go to the parent client,
// which takes them only with the state its request sent. The pages stay on the social
// network's hosts: a page that leads anywhere else ends the request as an invalid token. New
// windows the pages ask for are refused. Closing the window or Cancel tells the parent that
// the user dismissed it. Main thread only.
class LxWebViewController final : public QObject, public LxAuthorizationDialog {
public:
    // `localizedString` gives the window's title and the button's text; `profile` is the web
    // profile of the pages (the dialog's own by default).
    explicit LxWebViewController(const std::function<QString(const char*)>& localizedString,
                                 QWebEngineProfile* profile = nullptr);
    ~LxWebViewController() override;
    LxWebViewController(const LxWebViewController&) = delete;
    LxWebViewController& operator=(const LxWebViewController&) = delete;

    void setParentClient(LxFacebook* parent) override { parent_ = parent; }
    void setPermissions(const QString& permissions) override { permissions_ = permissions; }
    [[nodiscard]] const QString& permissions() const { return permissions_; }
    void loadAuthorizeURL(const QUrl& url) override;

    // Brings the window forward and tells the parent. A window not on screen yet opens
    // centred over the active window, or on the screen without one.
    void showUI();
    // Tells the parent the user dismissed the dialog, and hides the window.
    void cancel();

    // The web view's news.
    void webViewDidCommitLoad(const QUrl& url);
    void webViewDidFinishLoad(const QUrl& url);
    // Whether a frame may go to the address: only the social network's pages; the main frame
    // led elsewhere ends the request.
    [[nodiscard]] bool mayNavigate(const QUrl& url, bool isMainFrame);

    [[nodiscard]] QWidget* window() const;
    [[nodiscard]] QWebEngineView* webView() const { return webView_; }
    [[nodiscard]] QPushButton* cancelButton() const { return cancelButton_; }

    // The value of the one pair of "&"-separated "name=value" pairs (a fragment or a query)
    // whose name is exactly the name (given with its "="); none when no pair or more than one
    // has that name. Not percent-decoded.
    [[nodiscard]] static std::optional<QString> extractParameter(const QString& name,
                                                                 const QString& pairs);

    // What a redirect address brings back: the token and its lifetime from the fragment's
    // pairs, the error text from the fragment's or else the query's pairs.
    struct RedirectOutcome {
        std::optional<QString> token;
        std::optional<QString> expires;
        std::optional<QString> error;
    };
    [[nodiscard]] static RedirectOutcome redirectOutcome(const QUrl& redirect);
    // Whether the address, without its "http://" or "https://", starts with the page (given
    // without scheme), letter case aside.
    [[nodiscard]] static bool isPage(const QUrl& url, const QString& pageWithoutScheme);
    // A number at the start of the text, as a floating-point number; 0 when there is none.
    [[nodiscard]] static double leadingNumber(const QString& text);

private:
    class Window;
    class Page;

    void placeWindow();

    LxFacebook* parent_ = nullptr;
    QString permissions_;
    std::unique_ptr<Window> window_;
    QWebEngineView* webView_ = nullptr;
    Page* page_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

} // namespace facebook
