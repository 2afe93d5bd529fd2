#pragma once

#include <QUrl>
#include <QWebEnginePage>

#include <functional>

namespace web {

// A web page that shows one page of ours and never goes anywhere else: only the first load of
// its own address is let through; a link clicked in the page is handed to the owner (which
// decides whether it was the user and whether the desktop opens it) and the page stays. New
// windows are refused. Frames inside the page load only the documents the owner's frame
// filter accepts, and nothing a frame asks for reaches the page's link handler: the engine
// reports a script's navigation as a link click, and a frame's scripts are not the user. A
// link click in a frame goes to the frame link handler when the owner sets one (it decides,
// as for the page's, whether the user made it), and the frame stays.
class GuardedWebPage final : public QWebEnginePage {
public:
    using LinkHandler = std::function<void(const QUrl& url)>;
    using FrameFilter = std::function<bool(const QUrl& url)>;

    GuardedWebPage(QWebEngineProfile* profile, QUrl pageUrl, LinkHandler linkClicked,
                   QObject* parent = nullptr);

    // Which documents the page's frames may load; without a filter they load none.
    void setFrameFilter(FrameFilter filter) { frameFilter_ = std::move(filter); }
    // Where the frames' link clicks go; without one they go nowhere.
    void setFrameLinkHandler(LinkHandler handler) { frameLinkClicked_ = std::move(handler); }

    // Loads the page's address; later calls do nothing.
    void loadOnce();
    // Loads the page's address afresh, once it has been loaded before (as after its renderer
    // ended); the load is let through like the first.
    void loadAgain();

    // The navigation policy on its own, for tests: whether a navigation goes ahead, with
    // `allowed` (the first load) consumed when it does.
    [[nodiscard]] static bool allowsNavigation(const QUrl& pageUrl, const QUrl& url,
                                               bool isMainFrame, bool& firstLoadPending);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;

private:
    QUrl pageUrl_;
    LinkHandler linkClicked_;
    FrameFilter frameFilter_;
    LinkHandler frameLinkClicked_;
    bool loadCalled_ = false;
    bool firstLoadPending_ = true;
};

} // namespace web
