#include "ui/quorvane/chatlog/RichFrameMeasurer.h"

#include "ui/quorvane/chatlog/ChatLogRequestFilter.h"
#include "ui/quorvane/chatlog/RichMessageFrame.h"

#include <QCoreApplication>
#include <QHash>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>

#include <cmath>

namespace chatlog {

namespace {

// How long a document may take to load (its pictures included) before it is given up.
constexpr int kLoadMs = 5000;
// The log's own bounds of a frame's height.
constexpr int kMaxHeight = 4000;

} // namespace

// A page that loads only the document it is told to, opens nothing and goes nowhere else.
class MeasurePage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    QUrl expected;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return isMainFrame && url == expected && isRichFrameDocument(url);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}
};

RichFrameMeasurer::RichFrameMeasurer(QWebEngineProfile* profile, QObject* parent)
    : QObject(parent) {
    page_ = new MeasurePage(profile, this);
    page_->setUrlRequestInterceptor(new ChatLogRequestFilter(page_));
    connect(page_, &QWebEnginePage::loadFinished, this, &RichFrameMeasurer::onLoadFinished);
    connect(page_, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus, int) { finish(-1); });
    timeout_.setSingleShot(true);
    timeout_.setInterval(kLoadMs);
    connect(&timeout_, &QTimer::timeout, this, [this] { finish(-1); });
}

RichFrameMeasurer::~RichFrameMeasurer() {
    *alive_ = false;
    page_->disconnect(this);
}

RichFrameMeasurer& RichFrameMeasurer::shared(QWebEngineProfile* profile) {
    static QHash<QWebEngineProfile*, RichFrameMeasurer*> measurers;
    RichFrameMeasurer*& measurer = measurers[profile];
    if (measurer == nullptr) {
        measurer = new RichFrameMeasurer(profile, QCoreApplication::instance());
    }
    return *measurer;
}

void RichFrameMeasurer::measure(const QString& url, Done done) {
    // The newest first: a log shows its newest rows, and an older row asked again when its
    // document changed is asked anew.
    queue_.emplace_front(url, std::move(done));
    next();
}

void RichFrameMeasurer::next() {
    while (!busy_ && !queue_.empty()) {
        current_ = std::move(queue_.front());
        queue_.pop_front();
        const QUrl url(current_.first);
        if (!isRichFrameDocument(url)) {
            // Gone already: the row has a newer document, measured in its turn.
            Done done = std::move(current_.second);
            done(-1);
            continue;
        }
        busy_ = true;
        ++generation_;
        page_->expected = url;
        timeout_.start();
        page_->load(url);
    }
}

void RichFrameMeasurer::onLoadFinished(bool ok) {
    if (!busy_ || page_->url() != page_->expected) {
        return;
    }
    if (!ok) {
        finish(-1);
        return;
    }
    // Laid out at the frames' width; the document's own scripts, had it any, could not run.
    const QString script =
        QStringLiteral("(function(){var e=document.documentElement;e.style.width='%1px';"
                       "return Math.ceil(e.getBoundingClientRect().height);})()")
            .arg(kRichFrameWidth);
    page_->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                         [this, alive = std::weak_ptr<bool>(alive_),
                          generation = generation_](const QVariant& value) {
                             if (alive.expired() || generation != generation_) {
                                 return;
                             }
                             bool number = false;
                             const double height = value.toDouble(&number);
                             finish(number && std::isfinite(height)
                                        ? static_cast<int>(std::min<double>(height, kMaxHeight))
                                        : -1);
                         });
}

void RichFrameMeasurer::finish(int height) {
    if (!busy_) {
        return;
    }
    busy_ = false;
    ++generation_;
    timeout_.stop();
    Done done = std::move(current_.second);
    page_->expected = QUrl();
    done(height);
    next();
}

} // namespace chatlog
