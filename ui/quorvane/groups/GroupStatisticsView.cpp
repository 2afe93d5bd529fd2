#include "ui/quorvane/groups/GroupStatisticsView.h"

#include "platform/web/BundleScheme.h"
#include "platform/web/GuardedWebPage.h"
#include "platform/web/VidizErirURLProtocol.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <utility>

namespace groups {

namespace {

// One profile for every statistics page: off the record, with our schemes.
QWebEngineProfile* statisticsProfile() {
    static QWebEngineProfile* profile = [] {
        auto* made = new QWebEngineProfile(QCoreApplication::instance());
        web::installSchemeHandlers(*made, nullptr);
        QWebEngineSettings* settings = made->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        return made;
    }();
    return profile;
}

} // namespace

// One load of the statistics address through the statistics scheme.
class GroupStatisticsView::Load final : public web::URLLoadingClient {
public:
    Load(GroupStatisticsView& view, std::int64_t groupId)
        : view_(view),
          protocol_(std::make_unique<web::VXVidizErirURLProtocol>(
              QUrl(GroupStatisticsController::statsURL(groupId)), *this, web::vidizErirFetcher())) {
    }
    ~Load() override {
        if (!ended_) {
            protocol_->stopLoading();
        }
    }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;

    void start() { protocol_->startLoading(); }

    void didLoad(const QByteArray& /*mimeType*/, const QByteArray& data,
                 bool /*cacheable*/) override {
        ended_ = true;
        view_.controller_.loadFinished(data);
        view_.loadEnded();
    }
    void didFail(int code, const QVariantMap& /*userInfo*/) override {
        ended_ = true;
        view_.controller_.loadFailed(code);
        view_.loadEnded();
    }

private:
    GroupStatisticsView& view_;
    std::unique_ptr<web::VXVidizErirURLProtocol> protocol_;
    bool ended_ = false;
};

GroupStatisticsView::GroupStatisticsView(GroupStatsTop25Item::ContactNameLookup lookup,
                                         QWidget* parent)
    : QWidget(parent), controller_(std::move(lookup)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);

    loadingView_ = new QWidget(stack_);
    auto* loadingLayout = new QVBoxLayout(loadingView_);
    auto* indicator = new QProgressBar(loadingView_);
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    indicator->setMaximumWidth(160);
    loadingLayout->addStretch();
    loadingLayout->addWidget(indicator, 0, Qt::AlignHCenter);
    loadingLayout->addStretch();
    stack_->addWidget(loadingView_);

    webView_ = new QWebEngineView(stack_);
    webView_->setContextMenuPolicy(Qt::NoContextMenu);
    // The page has no links of its own; whatever asks to leave it stays where it is.
    page_ = new web::GuardedWebPage(
        statisticsProfile(),
        QUrl(web::bundleURL(QStringLiteral("web/groupstats/GroupStatistics.html"))),
        [](const QUrl& /*url*/) {}, webView_);
    page_->setBackgroundColor(Qt::transparent);
    webView_->setPage(page_);
    stack_->addWidget(webView_);
    stack_->setCurrentWidget(webView_);

    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (!ok) {
            return;
        }
        pageLoaded_ = true;
        // A new document (the first, or after its renderer ended) starts empty.
        rebuildStats();
    });
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, [this] {
        pageLoaded_ = false;
        QTimer::singleShot(0, this, [this] { page_->loadAgain(); });
    });
    page_->loadOnce();
}

GroupStatisticsView::~GroupStatisticsView() {
    load_.reset();
    page_->disconnect(this);
}

QWebEnginePage* GroupStatisticsView::page() const {
    return page_;
}

bool GroupStatisticsView::isShowingLoadingView() const {
    return stack_->currentWidget() == loadingView_;
}

void GroupStatisticsView::loadStats() {
    stack_->setCurrentWidget(loadingView_);
    load_.reset();
    controller_.loadStarted();
    load_ = std::make_unique<Load>(*this, controller_.groupId());
    load_->start();
}

void GroupStatisticsView::loadEnded() {
    rebuildStats();
    stack_->setCurrentWidget(webView_);
}

void GroupStatisticsView::rebuildStats() {
    if (!pageLoaded_) {
        return;
    }
    // The whole form in one call; its markup is ours, with every server text escaped. A chart
    // comes from an outside service as the box's background, whose failure the page cannot
    // see: the same picture is tried once more as an image, and a box whose picture fails says
    // so in plain text instead of staying empty.
    const QString markup = controller_.buildForm().innerHTML();
    const QString literal = QString::fromUtf8(
        QJsonDocument(QJsonArray{markup, GroupStatisticsController::chartNotAvailableText()})
            .toJson(QJsonDocument::Compact));
    const QString script =
        QStringLiteral("(function(a){var f=document.forms[0];if(!f){return;}f.innerHTML=a[0];"
                       "Array.prototype.forEach.call(f.querySelectorAll('div.chart'),function(box){"
                       "var m=/^url\\(\"(.*)\"\\)$/.exec(box.style.backgroundImage);"
                       "function missing(){box.classList.add('unavailable');"
                       "box.textContent=a[1];}"
                       "if(!m){missing();return;}"
                       "var probe=new Image();probe.onerror=missing;probe.src=m[1];});})(") +
        literal + QStringLiteral(")");
    page_->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                         [guard = QPointer<GroupStatisticsView>(this)](const QVariant&) {
                             if (guard != nullptr) {
                                 emit guard->contentShown();
                             }
                         });
}

} // namespace groups
