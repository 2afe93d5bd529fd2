// A chat of rich messages against a chat of as many plain ones, in the same web engine: a log
// opened with N messages, timed until the user sees the chat (every row on the page, the log
// at its bottom, and each rich message in view rendered and sized). Sizes N are run in turn
// from the smallest, so that a cost that grows with the square of the messages shows as a
// ratio that falls with N. Samples alternate between the two sides; each side's median counts.
// Then 250 rich messages against the same rows as one static page (its frames loaded lazily,
// as a page written by hand would), timed until the cards in view are shown; and 50 rich
// messages arriving at once in a shown log, timed until every card in view has its height.

#include "benchmarks/chatlog/CardsInView.h"
#include "benchmarks/common/Quick.h"
#include "benchmarks/common/Timing.h"
#include "core/api/ApiContacts.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/Data.h"
#include "core/api/DataStoreObjects.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/QtMainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/web/BundleScheme.h"
#include "platform/web/MemoryURLProtocol.h"
#include "tests/support/Bindings.h"
#include "tests/support/web/WebEngineApplication.h"
#include "ui/quorvane/chatlog/ChatLogController.h"
#include "ui/quorvane/chatlog/ChatLogEnvironment.h"
#include "ui/quorvane/chatlog/ChatLogSchemes.h"
#include "ui/quorvane/chatlog/ChatLogView.h"
#include "ui/quorvane/chatlog/ChatLogWidget.h"
#include "ui/quorvane/chatlog/MemoryChatLogPage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

using qvbench::median;

constexpr int kSizes[] = {250, 500, 1000, 2000};
// A quick run only shows that every part still gives a figure: the smallest size, once.
constexpr int kQuickSizes[] = {250};
const int kDefaultSamples = qvbench::FullOrQuick(3, 1);
// A side that takes longer than this is reported as unfinished, and larger sizes are skipped.
// A quick run has a few minutes for everything, so a sample that never ends ends it soon.
const qint64 kLimitMs = qvbench::FullOrQuick<qint64>(240000, 40000);

bool waitUntil(const std::function<bool()>& condition, qint64 limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// What the user sees of the chat: every row on the page, the log at its bottom, and (for rich
// messages) each one in view rendered in its frame and sized. Frames out of view are made
// only when they come near it, so they do not count.
bool pageShows(QWebEnginePage& page, int rows, bool isRich) {
    bool result = false;
    bool done = false;
    page.runJavaScript(
        QStringLiteral(
            "(function(){if(document.querySelectorAll('[chatlogitem]').length!==%1)return false;"
            "var root=document.scrollingElement||document.documentElement;"
            "if(root.scrollTop+root.clientHeight<root.scrollHeight-8)return false;"
            "if(!%2)return true;var shown=0;"
            "var slots=document.querySelectorAll('.richmessage');"
            "for(var i=slots.length-1;i>=0;--i){var r=slots[i].getBoundingClientRect();"
            "if(r.bottom<=0)break;if(r.top>=innerHeight)continue;"
            "var f=slots[i].querySelector('iframe');"
            "if(!f||f.parentNode.style.height==='')return false;++shown;}"
            "return shown>0;})()")
            .arg(rows)
            .arg(isRich ? QStringLiteral("true") : QStringLiteral("false")),
        [&](const QVariant& value) {
            result = value.toBool();
            done = true;
        });
    waitUntil([&] { return done; }, kLimitMs);
    return result;
}

struct Controller final : chatlog::ChatLogController, chatlog::JoinHelper {
    void chatLogLoaded() override {
        for (Q::Message* message : *messages) {
            view->addMessage(message);
        }
        loaded = true;
    }
    void downloadMessageHistory(int, int) override {}
    int nHistoryDownloadRow() const override { return 0; }
    chatlog::JoinHelper& joinHelper() override { return *this; }
    void setGroupName(const QString&) override {}
    void joinGroup() override {}

    chatlog::ChatLogView* view = nullptr;
    const std::vector<Q::Message*>* messages = nullptr;
    bool loaded = false;
};

// The core's objects the messages need: the user's account, two contacts, and for each size
// a chat of plain messages and one of rich messages (a card with a line of text and a
// picture, as the service's cards are).
struct World {
    World() {
        platform::UserDefaults::setStandard(
            std::make_unique<platform::UserDefaults>(folder.path() + "/quorvane.ini"));
        store.emplace();
        service = api::VX_GetMyService();
        for (long long id : {2LL, 3LL}) {
            VX_CONTACTDATA record;
            record.uFlags =
                VX_CONTACTDATA::kContactId | VX_CONTACTDATA::kService | VX_CONTACTDATA::kNickname;
            record.contactId = id;
            record.hService = service;
            record.szNickname = id == 2 ? "Ann" : "Bob";
            contacts.push_back(api::VX_CreateContact(&record));
        }
    }
    ~World() {
        for (auto* list : {&plain, &rich}) {
            for (Q::Message* message : *list) {
                api::VX_ReleaseMessage(message);
            }
        }
        for (Q::Contact* contact : contacts) {
            api::VX_ReleaseContact(contact);
        }
        api::VX_ReleaseService(service);
        store.reset();
        platform::UserDefaults::setStandard(nullptr);
    }

    Q::Message* make(int i, bool isRich) {
        QByteArray data;
        if (isRich) {
            data = QByteArray::fromHex("ffd8ffe000064a46ffd9ffd9") +
                   QStringLiteral("<div class=\"card\"><p><strong class=\"nickname\"></strong> "
                                  "<span class=\"timestamp\"></span></p><p>Card %1: see "
                                  "<b>this</b> and <i>that</i></p><img width=\"40\" "
                                  "height=\"40\" src=\"data:image/gif;base64,R0lGODlhAQABAAAA"
                                  "ACw=\"></div>")
                       .arg(i)
                       .toUtf8();
        } else {
            data = QStringLiteral("Message %1: see www.example.com :) and <b>not bold</b>")
                       .arg(i)
                       .toUtf8();
        }
        VX_MESSAGEDATA record;
        record.uFlags = VX_MESSAGEDATA::kSource | VX_MESSAGEDATA::kTarget | VX_MESSAGEDATA::kType |
                        VX_MESSAGEDATA::kData | VX_MESSAGEDATA::kComplete |
                        VX_MESSAGEDATA::kDeliveryType | VX_MESSAGEDATA::kServerTime;
        record.hSource = contacts[static_cast<std::size_t>(i % 2)];
        record.hTarget = contacts[0];
        record.szType = isRich ? "image/jpeghtml" : "text/plain";
        record.pData = data.constData();
        record.cbData = static_cast<std::uint64_t>(data.size());
        record.isComplete = true;
        record.deliveryType = 1;
        record.tvServerTime.tv_sec = 1700000000 + i;
        return api::VX_CreateMessage(&record);
    }

    void resize(int count) {
        for (auto* list : {&plain, &rich}) {
            for (Q::Message* message : *list) {
                api::VX_ReleaseMessage(message);
            }
            list->clear();
        }
        for (int i = 0; i < count; ++i) {
            plain.push_back(make(i, false));
            rich.push_back(make(i, true));
        }
    }

    struct Folder {
        QTemporaryDir dir;
        std::string path() const { return dir.path().toStdString(); }
    } folder;
    std::optional<vexilon::DataStoreObjects> store;
    ServiceHandle* service = nullptr;
    std::vector<Q::Contact*> contacts;
    std::vector<Q::Message*> plain;
    std::vector<Q::Message*> rich;
};

// Opens a shown log with the messages and waits until its page shows them all; none when
// it did not within the limit.
std::optional<double> sample(const std::vector<Q::Message*>& messages, bool isRich) {
    QElapsedTimer clock;
    clock.start();
    chatlog::ChatLogWidget widget;
    widget.resize(600, 800);
    widget.show();
    Controller controller;
    controller.view = &widget.chatLog();
    controller.messages = &messages;
    widget.chatLog().setController(&controller);
    widget.chatLog().awakeFromNib();
    if (!waitUntil([&] { return controller.loaded; }, kLimitMs)) {
        return std::nullopt;
    }
    const int rows = static_cast<int>(messages.size());
    const bool shown = waitUntil(
        [&] { return clock.elapsed() > kLimitMs || pageShows(*widget.page(), rows, isRich); },
        kLimitMs + 1000);
    if (!shown || clock.elapsed() > kLimitMs) {
        return std::nullopt;
    }
    return clock.elapsed() / 1000.0;
}

// The script's answer, waited for.
QVariant answer(QWebEnginePage& page, const QString& script,
                quint32 world = QWebEngineScript::MainWorld) {
    QVariant result;
    bool done = false;
    page.runJavaScript(script, world, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    waitUntil([&] { return done; }, kLimitMs);
    return result;
}

// Every rich row in view has its frame and the height its document told.
bool cardsInViewSized(QWebEnginePage& page) {
    return answer(page, qvbench::cardsInViewSizedScript()).toBool();
}

// The rows of the messages as one finished page, made by a log kept in memory; its frames
// load lazily. The log stays, for the frames' documents it serves.
struct StaticPage {
    explicit StaticPage(const std::vector<Q::Message*>& messages)
        : view(page, chatlog::SystemChatLogEnvironment::shared()) {
        controller.view = &view;
        controller.messages = &messages;
        view.setController(&controller);
        view.awakeFromNib();
        page.finishLoading();
        // The cards are cleaned away from the main thread: a row has its frame only once its
        // cleaned markup is back through the main queue.
        const auto framed = [this] {
            for (std::size_t i = 0; i < page.rowCount(); ++i) {
                if (!page.row(i).outerHTML().contains(QStringLiteral("<iframe "))) {
                    return false;
                }
            }
            return page.rowCount() > 0;
        };
        if (!waitUntil(framed, kLimitMs)) {
            qvbench::SetupFailed("richchatlog bench",
                                 "the static page's rows did not all get their card's frame");
        }
        QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                                      "<link rel=\"stylesheet\" href=\"") +
                       web::bundleURL(QStringLiteral("chatlog/theme_messages.css")) +
                       QStringLiteral("\"></head><body class=\"mac chat\">");
        for (std::size_t i = 0; i < page.rowCount(); ++i) {
            html += page.row(i).outerHTML().replace(QStringLiteral("<iframe "),
                                                    QStringLiteral("<iframe loading=\"lazy\" "));
        }
        html += QStringLiteral("</body></html>");
        document = web::MemoryBuffers::add(html.toUtf8(), "text/html");
    }
    chatlog::MemoryChatLogPage page;
    chatlog::ChatLogView view;
    Controller controller;
    web::MemoryBuffers::Registration document;
};

// Loads the static page, scrolls it to its end, and waits until each frame in view has
// loaded its document.
std::optional<double> staticSample(const StaticPage& source, int rows) {
    QElapsedTimer clock;
    clock.start();
    QWebEngineView view;
    QWebEnginePage page(chatlog::chatLogProfile());
    QWebEngineScript watch;
    watch.setWorldId(QWebEngineScript::ApplicationWorld);
    watch.setInjectionPoint(QWebEngineScript::DocumentCreation);
    watch.setSourceCode(QStringLiteral(
        "document.addEventListener('load',function(e){if(e.target.tagName==='IFRAME')"
        "e.target.dataset.loaded='1';},true);"));
    page.scripts().insert(watch);
    view.setPage(&page);
    view.resize(600, 800);
    view.show();
    bool loaded = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
    page.load(QUrl(source.document.url()));
    const bool shown = waitUntil(
        [&] {
            return clock.elapsed() > kLimitMs ||
                   (loaded &&
                    answer(page,
                           QStringLiteral(
                               "(function(){if(document.querySelectorAll('[chatlogitem]')"
                               ".length!==%1)return false;var root=document.scrollingElement;"
                               "root.scrollTop=root.scrollHeight;var shown=0,"
                               "f=document.querySelectorAll('iframe');for(var i=0;i<f.length;++i)"
                               "{var r=f[i].getBoundingClientRect();if(r.bottom<=0||"
                               "r.top>=innerHeight)continue;if(!f[i].dataset.loaded)return false;"
                               "++shown;}return shown>0;})()")
                               .arg(rows),
                           QWebEngineScript::ApplicationWorld)
                        .toBool());
        },
        kLimitMs + 1000);
    view.setPage(nullptr);
    if (!shown || clock.elapsed() > kLimitMs) {
        return std::nullopt;
    }
    return clock.elapsed() / 1000.0;
}

// A shown log that takes the messages at once; the time until every card in view is sized.
std::optional<double> burstSample(const std::vector<Q::Message*>& messages) {
    const std::vector<Q::Message*> none;
    chatlog::ChatLogWidget widget;
    widget.resize(600, 800);
    widget.show();
    Controller controller;
    controller.view = &widget.chatLog();
    controller.messages = &none;
    widget.chatLog().setController(&controller);
    widget.chatLog().awakeFromNib();
    if (!waitUntil([&] { return controller.loaded; }, kLimitMs) ||
        !waitUntil([&] { return answer(*widget.page(), QStringLiteral("true")).toBool(); },
                   kLimitMs)) {
        return std::nullopt;
    }
    QElapsedTimer clock;
    clock.start();
    for (Q::Message* message : messages) {
        widget.chatLog().addMessage(message);
    }
    const int rows = static_cast<int>(messages.size());
    const bool shown = waitUntil(
        [&] {
            return clock.elapsed() > kLimitMs ||
                   (pageShows(*widget.page(), rows, false) && cardsInViewSized(*widget.page()));
        },
        kLimitMs + 1000);
    if (!shown || clock.elapsed() > kLimitMs) {
        return std::nullopt;
    }
    return clock.elapsed() / 1000.0;
}

// A sample that did not finish: a full run goes on with the others and reports no ratio for
// it; a quick run, which is there to show that every part finishes, fails at once.
void unfinished(const char* what) {
    if (qvbench::Quick()) {
        qvbench::SetupFailed("richchatlog bench", std::string(what) +
                                                      " did not show its messages within " +
                                                      std::to_string(kLimitMs / 1000) + " s");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qvtest::prepareWebEngine();
    QApplication app(argc, argv);
    // The log cleans its cards away from this thread and hears back through the main queue,
    // as in the program.
    platform::QtMainQueue mainQueue;
    const qvtest::ScopedMainQueue binding(mainQueue);
    // "--sizes=N,M": only those sizes; "--samples=N": that many samples of each side.
    std::vector<int> sizes;
    if (qvbench::Quick()) {
        sizes.assign(std::begin(kQuickSizes), std::end(kQuickSizes));
    } else {
        sizes.assign(std::begin(kSizes), std::end(kSizes));
    }
    int samples = kDefaultSamples;
    for (const QString& argument : QCoreApplication::arguments()) {
        if (argument.startsWith(QStringLiteral("--samples="))) {
            samples = std::max(1, argument.mid(10).toInt());
        }
        if (argument.startsWith(QStringLiteral("--sizes="))) {
            sizes.clear();
            for (const QString& size : argument.mid(8).split(u',')) {
                sizes.push_back(size.toInt());
            }
        }
    }

    World world;
    double lastRatio = 0;
    int lastSize = 0;
    for (const int size : sizes) {
        world.resize(size);
        std::vector<double> plainTimes;
        std::vector<double> richTimes;
        bool finished = true;
        for (int i = 0; i < samples && finished; ++i) {
            // Alternate which goes first, so that neither always finds the engine warm.
            for (int side = 0; side < 2 && finished; ++side) {
                const bool isRich = (side + i) % 2 == 0;
                const std::optional<double> seconds =
                    sample(isRich ? world.rich : world.plain, isRich);
                if (!seconds) {
                    finished = false;
                } else {
                    (isRich ? richTimes : plainTimes).push_back(*seconds);
                }
            }
        }
        if (!finished) {
            std::printf("%5d messages: unfinished after %.0f s\n", size, kLimitMs / 1000.0);
            unfinished("a log of rich or plain messages");
            lastRatio = 0;
            lastSize = size;
            break;
        }
        const double plainSeconds = median(plainTimes);
        const double richSeconds = median(richTimes);
        lastRatio = richSeconds > 0 ? plainSeconds / richSeconds : 0;
        std::printf("%5d messages: plain %8.3f s, rich %8.3f s, rich per message %.3f ms, "
                    "ratio %.4f\n",
                    size, plainSeconds, richSeconds, richSeconds * 1000 / size, lastRatio);
        lastSize = size;
    }
    // Speed of a chat of rich messages as a share of a chat of as many plain ones, at the
    // largest size: a constant share whatever the size when the cost grows linearly. Only the
    // rich messages near the view have frames, so the share is the plain rows' cost against
    // that plus a screenful of frames: rich within about three times plain.
    std::printf("ratio chatlog_rich_vs_plain_%d = %.4f (goal >= 0.3)\n", lastSize, lastRatio);

    // 250 rich messages against the same rows as one static page.
    constexpr int kStaticSize = 250;
    world.resize(kStaticSize);
    {
        const StaticPage source(world.rich);
        std::vector<double> staticTimes;
        std::vector<double> richTimes;
        for (int i = 0; i < samples; ++i) {
            for (int side = 0; side < 2; ++side) {
                const bool isRich = (side + i) % 2 == 0;
                const std::optional<double> seconds =
                    isRich ? sample(world.rich, true) : staticSample(source, kStaticSize);
                if (seconds) {
                    (isRich ? richTimes : staticTimes).push_back(*seconds);
                } else {
                    std::printf("%5d rich messages: %s unfinished after %.0f s\n", kStaticSize,
                                isRich ? "log" : "static page", kLimitMs / 1000.0);
                    unfinished(isRich ? "the log of rich messages" : "the static page");
                }
            }
        }
        const double staticSeconds = staticTimes.empty() ? 0 : median(staticTimes);
        const double richSeconds = richTimes.empty() ? 0 : median(richTimes);
        std::printf("%5d rich messages: static page %8.3f s, log %8.3f s\n", kStaticSize,
                    staticSeconds, richSeconds);
        std::printf("ratio chatlog_rich_%d_vs_static = %.4f (goal >= 0.5)\n", kStaticSize,
                    richSeconds > 0 ? staticSeconds / richSeconds : 0.0);
    }

    // 50 arriving at once: every card in view at its height, against half a second.
    constexpr int kBurst = 50;
    constexpr double kBurstGoalSeconds = 0.5;
    world.resize(kBurst);
    std::vector<double> burstTimes;
    for (int i = 0; i < samples; ++i) {
        if (const std::optional<double> seconds = burstSample(world.rich)) {
            burstTimes.push_back(*seconds);
        } else {
            std::printf("%5d rich messages at once: unfinished after %.0f s\n", kBurst,
                        kLimitMs / 1000.0);
            unfinished("the rich messages arriving at once");
        }
    }
    const double burstSeconds = burstTimes.empty() ? 0 : median(burstTimes);
    std::printf("%5d rich messages at once: every card in view sized in %8.3f s\n", kBurst,
                burstSeconds);
    std::printf("ratio chatlog_rich_%d_at_once_sized = %.4f (goal >= 1)\n", kBurst,
                burstSeconds > 0 ? kBurstGoalSeconds / burstSeconds : 0.0);
    return 0;
}
