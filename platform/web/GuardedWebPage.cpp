#include "platform/web/GuardedWebPage.h"

#include "platform/web/PeerPageSettings.h"

namespace web {

GuardedWebPage::GuardedWebPage(QWebEngineProfile* profile, QUrl pageUrl, LinkHandler linkClicked,
                               QObject* parent)
    : QWebEnginePage(profile, parent), pageUrl_(std::move(pageUrl)),
      linkClicked_(std::move(linkClicked)) {
    // The page's own script runs in a world of its own; what the page holds is treated as
    // content from other people.
    applyPeerPageSettings(*settings(), PeerPageScripts::On);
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
