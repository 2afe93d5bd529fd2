// What a chat of cards at the bounds costs the program's own process (the web engine's renderer
// is a process of its own, watched apart): a shown log takes 1,000 cards whose markup is near
// the input bound and cleans to near the output bound, shows them, and is scrolled to its top
// and back in steps, each step waiting until every card in view has its frame and height. The
// process's resident memory is sampled throughout; its growth over the log opened empty counts,
// the messages' own payloads included. Prints the headroom under 500 MiB as a ratio.

#include "benchmarks/chatlog/CardsInView.h"
#include "benchmarks/common/Quick.h"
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
#include "platform/web/MemoryURLProtocol.h"
#include "tests/support/Bindings.h"
#include "tests/support/web/WebEngineApplication.h"
#include "ui/quorvane/chatlog/ChatLogController.h"
#include "ui/quorvane/chatlog/ChatLogView.h"
#include "ui/quorvane/chatlog/ChatLogWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWebEnginePage>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// A quick run only shows that every side still works: a few cards, a few steps.
const int kDefaultCards = qvbench::FullOrQuick(1000, 40);
const int kScrollSteps = qvbench::FullOrQuick(12, 2);
constexpr double kGoalMiB = 500;
constexpr qint64 kLimitMs = 600000;
constexpr qint64 kAnswerMs = 5000;
// How long the log may take to show every card, and each scrolled step its cards in view.
constexpr qint64 kOpenMs = 240000;
constexpr qint64 kStepMs = 30000;

// The process's resident memory now, in MiB.
double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
        }
    }
    return 0;
}

double peak = 0;

bool waitUntil(const std::function<bool()>& condition, qint64 limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        peak = std::max(peak, residentMiB());
        if (clock.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    peak = std::max(peak, residentMiB());
    return true;
}

QVariant answer(QWebEnginePage& page, const QString& script) {
    // A page loaded again, or a renderer that ended, never answers: asked again later.
    auto result = std::make_shared<std::optional<QVariant>>();
    page.runJavaScript(script, [result](const QVariant& value) { *result = value; });
    waitUntil([&] { return result->has_value(); }, kAnswerMs);
    return result->value_or(QVariant());
}

// Every card in view has its frame and the height its document told.
bool cardsInViewSized(QWebEnginePage& page) {
    return answer(page, qvbench::cardsInViewSizedScript()).toBool();
}

struct Controller final : chatlog::ChatLogController, chatlog::JoinHelper {
    void chatLogLoaded() override { loaded = true; }
    void downloadMessageHistory(int, int) override {}
    int nHistoryDownloadRow() const override { return 0; }
    chatlog::JoinHelper& joinHelper() override { return *this; }
    void setGroupName(const QString&) override {}
    void joinGroup() override {}
    bool loaded = false;
};

// A card at the bounds: markup near the input bound (256 KiB) that cleans to near the output
// bound (512 KiB), its ampersands growing fivefold when escaped.
QByteArray cardAtTheBounds(int n) {
    QByteArray card = "<div class=card><p><strong class=nickname></strong> <span "
                      "class=timestamp></span></p><p>Card " +
                      QByteArray::number(n) + "</p>";
    const QByteArray chunk =
        "<p style=\"color:#336699\">" + QByteArray("ab&").repeated(60) + "</p>";
    while (card.size() + chunk.size() + 6 <= 250 * 1024) {
        card += chunk;
    }
    return card + "</div>";
}

struct World {
    World() {
        platform::UserDefaults::setStandard(
            std::make_unique<platform::UserDefaults>(dir.path().toStdString() + "/quorvane.ini"));
        store.emplace();
        service = api::VX_GetMyService();
        VX_CONTACTDATA record;
        record.uFlags =
            VX_CONTACTDATA::kContactId | VX_CONTACTDATA::kService | VX_CONTACTDATA::kNickname;
        record.contactId = 2;
        record.hService = service;
        record.szNickname = "Ann";
        contact = api::VX_CreateContact(&record);
    }
    ~World() {
        for (Q::Message* message : messages) {
            api::VX_ReleaseMessage(message);
        }
        api::VX_ReleaseContact(contact);
        api::VX_ReleaseService(service);
        store.reset();
        platform::UserDefaults::setStandard(nullptr);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Q::Message* make(int i) {
        const QByteArray data =
            QByteArray::fromHex("ffd8ffe000064a46ffd9ffd9") + cardAtTheBounds(i);
        VX_MESSAGEDATA record;
        record.uFlags = VX_MESSAGEDATA::kSource | VX_MESSAGEDATA::kTarget | VX_MESSAGEDATA::kType |
                        VX_MESSAGEDATA::kData | VX_MESSAGEDATA::kComplete |
                        VX_MESSAGEDATA::kDeliveryType | VX_MESSAGEDATA::kServerTime;
        record.hSource = contact;
        record.hTarget = contact;
        record.szType = "image/jpeghtml";
        record.pData = data.constData();
        record.cbData = static_cast<std::uint64_t>(data.size());
        record.isComplete = true;
        record.deliveryType = 1;
        record.tvServerTime.tv_sec = 1700000000 + i;
        Q::Message* message = api::VX_CreateMessage(&record);
        messages.push_back(message);
        return message;
    }

    QTemporaryDir dir;
    std::optional<vexilon::DataStoreObjects> store;
    ServiceHandle* service = nullptr;
    Q::Contact* contact = nullptr;
    std::vector<Q::Message*> messages;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Messages withheld by a run are kept in a folder of the run's own, not the user's.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    qvtest::prepareWebEngine();
    QApplication app(argc, argv);
    // The log cleans its cards away from this thread and hears back through the main queue,
    // as in the program.
    platform::QtMainQueue mainQueue;
    const qvtest::ScopedMainQueue binding(mainQueue);
    // "--cards=N": that many cards.
    int cards = kDefaultCards;
    for (const QString& argument : QCoreApplication::arguments()) {
        if (argument.startsWith(QStringLiteral("--cards="))) {
            cards = std::max(1, argument.mid(8).toInt());
        }
    }

    World world;
    chatlog::ChatLogWidget widget;
    widget.resize(600, 800);
    widget.show();
    Controller controller;
    widget.chatLog().setController(&controller);
    widget.chatLog().awakeFromNib();
    if (!waitUntil([&] { return controller.loaded; }, kLimitMs) ||
        !waitUntil([&] { return answer(*widget.page(), QStringLiteral("true")).toBool(); },
                   kLimitMs)) {
        std::printf("the log did not open\n");
        return 1;
    }
    const double before = residentMiB();
    peak = before;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < cards; ++i) {
        widget.chatLog().addMessage(world.make(i));
        peak = std::max(peak, residentMiB());
    }
    const QString rows =
        QStringLiteral("document.querySelectorAll('.richmessage').length===%1").arg(cards);
    QElapsedTimer told;
    told.start();
    bool shown = waitUntil(
        [&] {
            if (told.elapsed() > 10000) {
                told.restart();
                std::printf(
                    "  %.0f s: %s cards framed, renderer %lld, %.0f MiB\n",
                    clock.elapsed() / 1000.0,
                    qPrintable(answer(*widget.page(), QStringLiteral("document.querySelectorAll('."
                                                                     "richmessage').length+' of '+"
                                                                     "document.querySelectorAll('["
                                                                     "chatlogitem]').length"))
                                   .toString()),
                    static_cast<long long>(widget.page()->renderProcessPid()), residentMiB());
            }
            return answer(*widget.page(), rows).toBool() && cardsInViewSized(*widget.page());
        },
        kOpenMs);
    const double opened = residentMiB();
    std::printf("%d cards shown: %s after %.1f s, %.0f MiB (was %.0f)\n", cards,
                shown ? "yes" : "no", clock.elapsed() / 1000.0, opened, before);
    // To the top in steps and back, each step shown. A step whose cards are not all shown in
    // time (a renderer that ended has its log shown again) is counted, and the scroll goes on.
    int stepsShown = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int step = 0; step <= kScrollSteps; ++step) {
            const int at = pass == 0 ? kScrollSteps - step : step;
            const int row = std::min(cards - 1, at * (cards - 1) / kScrollSteps);
            answer(*widget.page(),
                   QStringLiteral("document.querySelectorAll('.richmessage')[%1].scrollIntoView();"
                                  "true")
                       .arg(row));
            if (waitUntil([&] { return cardsInViewSized(*widget.page()); }, kStepMs)) {
                ++stepsShown;
            }
        }
    }
    const double growth = peak - before;
    std::printf("scrolled: %d of %d steps shown after %.1f s; peak %.0f MiB, growth %.0f MiB "
                "(payloads %.0f MiB), "
                "memory scheme holds %.1f MiB\n",
                stepsShown, 2 * (kScrollSteps + 1), clock.elapsed() / 1000.0, peak, growth,
                cards * cardAtTheBounds(0).size() / 1048576.0,
                web::MemoryBuffers::heldBytes() / 1048576.0);
    std::printf("ratio richcard_memory_headroom = %.4f (goal >= 1)\n",
                growth > 0 ? kGoalMiB / growth : 0.0);
    return 0;
}
