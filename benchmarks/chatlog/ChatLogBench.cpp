// The chat log's page updates against one static page of the same rows, in the same web
// engine: a log opened with 250 stored messages that then takes 10,000 live ones, timed
// until the page shows them all, beside loading those rows as one finished HTML page.
// Samples alternate between the two sides; each side's median counts.
// Then the same 10,000 messages arriving live as from the socket, one per turn of the main
// loop, into a shown window: the time per message of each thousand, so that a cost that grows
// with the rows already there shows as a rising line, and the whole against the static page.

#include "benchmarks/common/Quick.h"
#include "benchmarks/common/Timing.h"
#include "core/api/ApiContacts.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/AutoreleasePool.h"
#include "core/api/Contact.h"
#include "core/api/Data.h"
#include "core/api/DataStoreObjects.h"
#include "core/api/FunctionNames.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/web/BundleScheme.h"
#include "platform/web/MemoryURLProtocol.h"
#include "tests/support/web/WebEngineApplication.h"
#include "ui/common/DomNode.h"
#include "ui/quorvane/chatlog/ChatLogController.h"
#include "ui/quorvane/chatlog/ChatLogEnvironment.h"
#include "ui/quorvane/chatlog/ChatLogItem.h"
#include "ui/quorvane/chatlog/ChatLogSchemes.h"
#include "ui/quorvane/chatlog/ChatLogView.h"
#include "ui/quorvane/chatlog/ChatLogWidget.h"
#include "ui/quorvane/chatlog/MemoryChatLogPage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using qvbench::median;

constexpr int kStored = 250;
// A quick run takes fewer live messages, in smaller blocks, once.
const int kLive = qvbench::FullOrQuick(10000, 300);
const int kSamples = qvbench::FullOrQuick(3, 1);
const int kBlock = qvbench::FullOrQuick(1000, 100);
// A live run that takes longer than this is reported as unfinished.
constexpr qint64 kLiveLimitMs = 180000;

// Runs the event loop until the condition holds; a page that never gets there is a set-up
// that failed (the engine, the page or its script), and ends the program.
void waitUntil(const std::function<bool()>& condition, const char* what) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > qvbench::FullOrQuick(600000, 120000)) {
            qvbench::SetupFailed("chatlog bench", std::string("no end of waiting for ") + what);
        }
        // Sleeps until something happens rather than spinning beside the engine.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
}

int rowCount(QWebEnginePage& page) {
    int count = -1;
    bool done = false;
    page.runJavaScript(QStringLiteral("document.querySelectorAll('[chatlogitem]').length"),
                       [&](const QVariant& value) {
                           count = value.toInt();
                           done = true;
                       });
    waitUntil([&] { return done; }, "a script's answer");
    return count;
}

struct Controller final : chatlog::ChatLogController, chatlog::JoinHelper {
    void chatLogLoaded() override {
        view->addHistoryScrollIndicator();
        for (Q::Message* message : *stored) {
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
    const std::vector<Q::Message*>* stored = nullptr;
    bool loaded = false;
};

// The core's objects the messages need: the user's account and two contacts.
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
        const auto make = [&](int i, int delivery) {
            const QByteArray text = QStringLiteral("Message %1: see www.example.com :) and "
                                                   "[Some Group], <b>not bold</b> & more")
                                        .arg(i)
                                        .toUtf8();
            VX_MESSAGEDATA record;
            record.uFlags = VX_MESSAGEDATA::kSource | VX_MESSAGEDATA::kTarget |
                            VX_MESSAGEDATA::kType | VX_MESSAGEDATA::kData |
                            VX_MESSAGEDATA::kComplete | VX_MESSAGEDATA::kDeliveryType |
                            VX_MESSAGEDATA::kServerTime;
            record.hSource = contacts[static_cast<std::size_t>(i % 2)];
            record.hTarget = contacts[0];
            record.szType = "text/plain";
            record.pData = text.constData();
            record.cbData = static_cast<std::uint64_t>(text.size());
            record.isComplete = true;
            record.deliveryType = delivery;
            record.tvServerTime.tv_sec = 1700000000 + i;
            return api::VX_CreateMessage(&record);
        };
        for (int i = 0; i < kStored; ++i) {
            stored.push_back(make(i, 1));
        }
        for (int i = 0; i < kLive; ++i) {
            live.push_back(make(kStored + i, 1));
        }
    }
    ~World() {
        for (auto* list : {&stored, &live}) {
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

    struct Folder {
        QTemporaryDir dir;
        std::string path() const { return dir.path().toStdString(); }
    } folder;
    std::optional<vexilon::DataStoreObjects> store;
    ServiceHandle* service = nullptr;
    std::vector<Q::Contact*> contacts;
    std::vector<Q::Message*> stored;
    std::vector<Q::Message*> live;
};

// Opens a log, lets the window put in the stored messages, appends the live ones and waits
// until the page shows every row.
double appendSample(const World& world) {
    QElapsedTimer clock;
    clock.start();
    chatlog::ChatLogWidget widget;
    widget.resize(600, 800);
    Controller controller;
    controller.view = &widget.chatLog();
    controller.stored = &world.stored;
    widget.chatLog().setController(&controller);
    widget.chatLog().awakeFromNib();
    waitUntil([&] { return controller.loaded; }, "the stored messages");
    for (Q::Message* message : world.live) {
        widget.chatLog().addMessage(message);
    }
    const int rows = 1 + kStored + kLive;
    waitUntil([&] { return rowCount(*widget.page()) == rows; }, "the appended rows");
    return clock.elapsed() / 1000.0;
}

// The same rows as one finished page, made beforehand by a log kept in memory.
QByteArray staticPage(const World& world) {
    chatlog::MemoryChatLogPage page;
    chatlog::ChatLogView view(page, chatlog::SystemChatLogEnvironment::shared());
    Controller controller;
    controller.view = &view;
    controller.stored = &world.stored;
    view.setController(&controller);
    view.awakeFromNib();
    page.finishLoading();
    for (Q::Message* message : world.live) {
        view.addMessage(message);
    }
    QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                                  "<link rel=\"stylesheet\" href=\"") +
                   web::bundleURL(QStringLiteral("chatlog/theme_messages.css")) +
                   QStringLiteral("\"></head><body class=\"mac chat\">");
    for (std::size_t i = 0; i < page.rowCount(); ++i) {
        html += page.row(i).outerHTML();
    }
    html += QStringLiteral("</body></html>");
    return html.toUtf8();
}

double staticSample(const QString& url) {
    QElapsedTimer clock;
    clock.start();
    QWebEngineView view;
    QWebEnginePage page(chatlog::chatLogProfile());
    view.setPage(&page);
    view.resize(600, 800);
    bool loaded = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) {
        if (!ok) {
            qvbench::SetupFailed("chatlog bench", "the static page did not load");
        }
        loaded = true;
    });
    page.load(QUrl(url));
    waitUntil([&] { return loaded; }, "the static page");
    const int rows = 1 + kStored + kLive;
    waitUntil([&] { return rowCount(page) == rows; }, "the static page's rows");
    const double seconds = clock.elapsed() / 1000.0;
    view.setPage(nullptr);
    return seconds;
}

// The number of the page's last row, found without a look at every row.
double lastRow(QWebEnginePage& page) {
    double id = -1;
    bool done = false;
    page.runJavaScript(QStringLiteral("(function(){var e=document.body.lastElementChild;"
                                      "while(e&&!e.hasAttribute('chatlogitem'))"
                                      "e=e.lastElementChild;"
                                      "return e?Number(e.getAttribute('chatlogitem')):0;})()"),
                       [&](const QVariant& value) {
                           id = value.toDouble();
                           done = true;
                       });
    waitUntil([&] { return done; }, "a script's answer");
    return id;
}

// Whether the page's last row is the log's last item.
bool showsLastItem(chatlog::ChatLogWidget& widget) {
    const auto& items = widget.chatLog().items();
    return !items.empty() && lastRow(*widget.page()) == static_cast<double>(items.back()->itemId());
}

struct LiveRun {
    // Milliseconds per message of each block of kBlock messages, until the page showed them.
    std::vector<double> perMessageMs;
    double seconds = 0;
    bool finished = false;
};

// A shown log with the stored messages takes the live ones one per turn of the main loop, a
// block at a time; each block is timed until the page shows its rows.
LiveRun liveRun(const World& world) {
    chatlog::ChatLogWidget widget;
    widget.resize(600, 800);
    widget.show();
    Controller controller;
    controller.view = &widget.chatLog();
    controller.stored = &world.stored;
    widget.chatLog().setController(&controller);
    widget.chatLog().awakeFromNib();
    waitUntil([&] { return controller.loaded; }, "the stored messages");
    waitUntil([&] { return showsLastItem(widget); }, "the last stored row");

    LiveRun run;
    QElapsedTimer total;
    total.start();
    std::size_t next = 0;
    while (next < world.live.size()) {
        if (total.elapsed() > kLiveLimitMs) {
            run.seconds = total.elapsed() / 1000.0;
            return run;
        }
        QElapsedTimer clock;
        clock.start();
        const std::size_t end = std::min(next + kBlock, world.live.size());
        bool sent = false;
        std::function<void()> step = [&] {
            widget.chatLog().addMessage(world.live[next++]);
            if (next < end) {
                QTimer::singleShot(0, &widget, step);
            } else {
                sent = true;
            }
        };
        QTimer::singleShot(0, &widget, step);
        waitUntil([&] { return sent; }, "a block of live messages");
        waitUntil([&] { return showsLastItem(widget); }, "the block's last row");
        run.perMessageMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6 / kBlock);
    }
    run.seconds = total.elapsed() / 1000.0;
    run.finished = true;
    return run;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qvtest::prepareWebEngine();
    QApplication app(argc, argv);
    // "--live-only": one static sample and the live run, for a quicker look.
    const bool liveOnly = QCoreApplication::arguments().contains(QStringLiteral("--live-only"));

    {
        World world;
        const QByteArray html = staticPage(world);
        const web::MemoryBuffers::Registration page =
            web::MemoryBuffers::add(html, QByteArrayLiteral("text/html"));
        std::vector<double> appendTimes;
        std::vector<double> staticTimes;
        for (int i = 0; i < (liveOnly ? 0 : kSamples); ++i) {
            // Alternate which goes first, so that neither always finds the engine warm.
            if (i % 2 == 0) {
                appendTimes.push_back(appendSample(world));
                staticTimes.push_back(staticSample(page.url()));
            } else {
                staticTimes.push_back(staticSample(page.url()));
                appendTimes.push_back(appendSample(world));
            }
        }
        if (liveOnly) {
            staticTimes.push_back(staticSample(page.url()));
        }
        const double staticSeconds = median(staticTimes);
        std::printf("static page of the same rows (%lld bytes): %8.3f s\n",
                    static_cast<long long>(html.size()), staticSeconds);
        if (!liveOnly) {
            const double appendSeconds = median(appendTimes);
            std::printf("chat log, %d stored + %d live rows in one turn: %8.3f s\n", kStored, kLive,
                        appendSeconds);
            // Speed of the log as a share of the static page's.
            std::printf("ratio chatlog_append_vs_static = %.4f (goal >= 0)\n",
                        appendSeconds > 0 ? staticSeconds / appendSeconds : 0.0);
        }

        const LiveRun live = liveRun(world);
        for (std::size_t i = 0; i < live.perMessageMs.size(); ++i) {
            std::printf("live messages %5zu-%5zu: %7.3f ms per message\n", i * kBlock + 1,
                        (i + 1) * kBlock, live.perMessageMs[i]);
        }
        double liveRatio = 0;
        if (live.finished) {
            std::printf("chat log, %d live rows one per turn: %8.3f s (first thousand %.3f ms, "
                        "last thousand %.3f ms per message)\n",
                        kLive, live.seconds, live.perMessageMs.front(), live.perMessageMs.back());
            liveRatio = staticSeconds / live.seconds;
        } else {
            std::printf("chat log, %d live rows one per turn: unfinished after %.3f s\n", kLive,
                        live.seconds);
        }
        std::printf("ratio chatlog_live_vs_static = %.4f (goal >= 0.5)\n", liveRatio);
    }
    return 0;
}
