#include "platform/web/GuardedWebPage.h"

#include <QWebEngineSettings>

namespace web {

GuardedWebPage::GuardedWebPage(QWebEngineProfile* profile, QUrl pageUrl, LinkHandler linkClicked,
                               QObject* parent)
    : QWebEnginePage(profile, parent), pageUrl_(std::move(pageUrl)),
      linkClicked_(std::move(linkClicked)) {
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    // Our pages and the content they hold look up no names ahead and, should a peer connection
    // ever be made despite the engine's switches, show it no private address.
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
}

void GuardedWebPage::loadOnce() {
    if (loadCalled_) {
        return;
    }
    loadCalled_ = true;
    load(pageUrl_);
}

void GuardedWebPage::loadAgain() {
    if (!loadCalled_) {
        return;
    }
    firstLoadPending_ = true;
    load(pageUrl_);
}

bool GuardedWebPage::allowsNavigation(const QUrl& pageUrl, const QUrl& url, bool isMainFrame,
                                      bool& firstLoadPending) {
    if (firstLoadPending && isMainFrame && url == pageUrl) {
        firstLoadPending = false;
        return true;
    }
    return false;
}

bool GuardedWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                             bool isMainFrame) {
    if (allowsNavigation(pageUrl_, url, isMainFrame, firstLoadPending_)) {
        return true;
    }
    if (!isMainFrame) {
        if (type == NavigationTypeLinkClicked) {
            if (frameLinkClicked_) {
                frameLinkClicked_(url);
            }
            return false;
        }
        return frameFilter_ && frameFilter_(url);
    }
    if (type == NavigationTypeLinkClicked && linkClicked_) {
        linkClicked_(url);
    }
    return false;
}

QWebEnginePage* GuardedWebPage::createWindow(WebWindowType /*type*/) {
    return nullptr;
}

void GuardedWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel /*level*/,
                                              const QString& /*message*/, int /*lineNumber*/,
                                              const QString& /*sourceID*/) {
    // The page's script reports nothing worth keeping; the default would print to stderr.
}

} // namespace web
