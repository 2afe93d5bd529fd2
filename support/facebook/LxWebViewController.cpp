/*
 * Runs the sign-in dialog by following the web page's navigation. Page asks mayNavigate() before a
 * frame moves, and the page's signals then lead to webViewDidCommitLoad() and
 * webViewDidFinishLoad(), which show the window or read the result out of the redirect address.
 * Results, refusals and dismissals go to parent_. The parent has to be set before
 * loadAuthorizeURL(), because without one mayNavigate() refuses every address.
 */
#include "support/facebook/LxWebViewController.h"

#include "support/facebook/LxFacebook.h"
#include "support/facebook/LxWebCookies.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace facebook {

namespace {

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString withoutScheme(const QString& text) {
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
        if (text.startsWith(scheme, Qt::CaseInsensitive)) {
            return text.mid(scheme.size());
        }
    }
    return text;
}

} // namespace

// The window: closing it is the user dismissing the dialog.
class LxWebViewController::Window final : public QWidget {
public:
    explicit Window(LxWebViewController& controller) : controller_(controller) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        // Runs only for a real close: the hide() calls elsewhere send no close event, so a
        // finished sign-in is not reported as a dismissal.
        controller_.cancel();
    }

private:
    // The controller owns the window, so this reference stays valid for the window's whole life.
    LxWebViewController& controller_;
};

// The dialog's pages: they may go from page to page of the social network (its sign-in takes
// several), but nowhere else.
class LxWebViewController::Page final : public QWebEnginePage {
public:
    Page(LxWebViewController& controller, QWebEngineProfile* profile, QObject* parent)
        : QWebEnginePage(profile, parent), controller_(controller) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType /*type*/,
                                 bool isMainFrame) override {
        return controller_.mayNavigate(url, isMainFrame);
    }
    // A new window would be a page outside the dialog's confinement.
    QWebEnginePage* createWindow(WebWindowType /*type*/) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel /*level*/,
                                  const QString& /*message*/, int /*lineNumber*/,
                                  const QString& /*sourceID*/) override {}

private:
    LxWebViewController& controller_;
};

LxWebViewController::LxWebViewController(const std::function<QString(const char*)>& localizedString,
                                         QWebEngineProfile* profile)
    : window_(std::make_unique<Window>(*this)) {
    const auto text = [&localizedString](const char* key) {
        // Without a lookup function the key itself is shown; calling an empty std::function would
        // throw.
        return localizedString ? localizedString(key) : QString::fromUtf8(key);
    };
    window_->setObjectName(QStringLiteral("FacebookBrowser"));
    window_->setWindowTitle(text("FBAuthWindowTitle"));
    window_->resize(640, 480);

    webView_ = new QWebEngineView(window_.get());
    webView_->setObjectName(QStringLiteral("webView"));
    // The view is the page's parent, so the page is deleted together with the window.
    page_ = new Page(*this, profile != nullptr ? profile : LxWebCookies::dialogProfile(), webView_);
    webView_->setPage(page_);

    cancelButton_ = new QPushButton(window_.get());
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    // Our own text, but a "&" in a translation must not become a shortcut.
    QString title = text("FBAuthWindowCancel");
    cancelButton_->setText(title.replace(QLatin1Char('&'), QStringLiteral("&&")));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(window_.get());
    layout->addWidget(webView_, 1);
    layout->addLayout(buttons);

    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(page_, &QWebEnginePage::urlChanged, this,
            [this](const QUrl& url) { webViewDidCommitLoad(url); });
    connect(page_, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) {
                // A failed load counts as well: the redirect address carries the outcome even if
                // its page cannot be fetched.
                if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
                    info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
                    webViewDidFinishLoad(info.url());
                }
            });
}

LxWebViewController::~LxWebViewController() {
    // The page goes before its profile's owner might; no news reaches a half-gone controller.
    disconnect(page_, nullptr, this, nullptr);
    // Deletes the view and the page too, while the controller that Window and Page refer to still
    // exists.
    window_.reset();
}

QWidget* LxWebViewController::window() const {
    return window_.get();
}

void LxWebViewController::loadAuthorizeURL(const QUrl& url) {
    webView_->load(url);
}

void LxWebViewController::showUI() {
    // showUI() runs again for later pages of the same sign-in; a window already on screen stays
    // where the user moved it.
    if (!window_->isVisible()) {
        placeWindow();
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
    if (parent_ != nullptr) {
        parent_->webViewWillShowUI();
    }
}

void LxWebViewController::placeWindow() {
    // Left alone, the window manager may open the dialog in a corner of the screen, far from
    // the window whose Facebook button the user pressed.
    QWidget* over = QApplication::activeWindow();
    // The dialog itself or a hidden window is no use as an anchor; the primary screen's centre is
    // taken then.
    if (over == window_.get() || (over != nullptr && !over->isVisible())) {
        over = nullptr;
    }
    QScreen* const screen = over != nullptr ? over->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    const QPoint centre = over != nullptr ? over->frameGeometry().center() : available.center();
    QRect placed(QPoint(), window_->size());
    placed.moveCenter(centre);
    // Whole on the screen where it fits.
    placed.moveLeft(std::max(available.left(),
                             std::min(placed.left(), available.right() - placed.width() + 1)));
    // QRect's bottom() is top + height - 1, hence the + 1: on a screen area from 0 to 1079 a
    // dialog 480 high gets a top of at most 600. If the dialog is higher than the area, the outer
    // max keeps its top edge visible.
    placed.moveTop(std::max(available.top(),
                            std::min(placed.top(), available.bottom() - placed.height() + 1)));
    window_->move(placed.topLeft());
}

void LxWebViewController::cancel() {
    if (parent_ != nullptr) {
        parent_->didDismissUI();
    }
    window_->hide();
}

void LxWebViewController::webViewDidCommitLoad(const QUrl& url) {
    // Shows the dialog as soon as its address is committed, without waiting for the page to finish
    // loading.
    if (parent_ != nullptr && isPage(url, parent_->hosts().dialogPageWithoutScheme())) {
        showUI();
    }
}

void LxWebViewController::webViewDidFinishLoad(const QUrl& url) {
    if (parent_ == nullptr) {
        return;
    }
    if (!parent_->isRedirectAddress(url)) {
        // A page that was refused never loaded; it shows nothing.
        if (parent_->isSocialNetworkPage(url)) {
            showUI();
        }
        return;
    }
    // The values are still percent-encoded here. "expires_in=3600" is handed on as 3600.0, and a
    // missing lifetime as 0.
    const RedirectOutcome outcome = redirectOutcome(url);
    window_->hide();
    parent_->finishAuthorization(url, outcome.token,
                                 outcome.expires ? leadingNumber(*outcome.expires) : 0.0,
                                 permissions_, outcome.error);
}

bool LxWebViewController::mayNavigate(const QUrl& url, bool isMainFrame) {
    // The scheme is tested as well as the host, so addresses such as "data:" are refused.
    if (parent_ != nullptr && isWebAddress(url) && parent_->isSocialNetworkPage(url)) {
        return true;
    }
    // A refused subframe just stays empty and the sign-in goes on. A refused main frame ends it,
    // but only while the parent still waits for an outcome, so a late navigation reports nothing.
    if (isMainFrame && parent_ != nullptr && parent_->awaitsAuthorization()) {
        window_->hide();
        // Told once the web engine's question is answered: the delegate may start anew.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Runs in a later turn of the event loop, and not at all if the controller is
                // destroyed first. The parent may have been changed or cleared meanwhile, so it is
                // tested again.
                if (parent_ != nullptr) {
                    parent_->refuseAuthorization(permissions_);
                }
            },
            Qt::QueuedConnection);
    }
    return false;
}

std::optional<QString> LxWebViewController::extractParameter(const QString& name,
                                                             const QString& pairs) {
    if (name.isEmpty() || pairs.isEmpty()) {
        return std::nullopt;
    }
    std::optional<QString> value;
    for (const QStringView pair : QStringView(pairs).split(QLatin1Char('&'))) {
        // The name must stand at the start of a pair: with "access_token=", the pairs
        // "access_token=abc&expires_in=3600" give "abc", while "x_access_token=abc" gives none. A
        // pair with nothing after the "=" gives an empty text, not none.
        if (!pair.startsWith(name)) {
            continue;
        }
        if (value) {
            // Two of them: which one the network meant cannot be told.
            return std::nullopt;
        }
        value = pair.mid(name.size()).toString();
    }
    return value;
}

LxWebViewController::RedirectOutcome LxWebViewController::redirectOutcome(const QUrl& redirect) {
    // Kept encoded so that a "%26" inside a value does not become an "&" and split the pair in
    // two.
    const QString fragment = redirect.fragment(QUrl::FullyEncoded);
    const QString query = redirect.query(QUrl::FullyEncoded);
    RedirectOutcome outcome;
    outcome.token = extractParameter(QStringLiteral("access_token="), fragment);
    outcome.expires = extractParameter(QStringLiteral("expires_in="), fragment);
    outcome.error = extractParameter(QStringLiteral("error_description="), fragment);
    // A fragment that names the error twice also counts as having none, so the query decides then.
    if (!outcome.error) {
        outcome.error = extractParameter(QStringLiteral("error_description="), query);
    }
    return outcome;
}

bool LxWebViewController::isPage(const QUrl& url, const QString& pageWithoutScheme) {
    return withoutScheme(url.toString(QUrl::FullyEncoded))
        .startsWith(pageWithoutScheme, Qt::CaseInsensitive);
}

double LxWebViewController::leadingNumber(const QString& text) {
    std::string bytes = text.trimmed().toStdString();
    // std::from_chars takes no leading plus sign, nor the blanks trimmed above. It ignores the
    // locale, so the decimal sign is a point everywhere.
    if (!bytes.empty() && bytes.front() == '+') {
        bytes.erase(0, 1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
    (void)end;
    // "3600abc" gives 3600, while "abc" and the out-of-range "1e999" fail and give 0. The words
    // "inf" and "nan" do parse, which is why the value must also be finite.
    if (error != std::errc() || !std::isfinite(value)) {
        return 0;
    }
    return value;
}

} // namespace facebook
