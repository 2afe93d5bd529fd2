// Two windows at the sizes a busy user sees: the store's bots table with 500 products whose
// icons have not come (the fetcher never answers, so a repaint that waited for one would
// never end), and the group discovery grid with 1,000 groups found. Each is repainted as the
// user scrolls through it, painted offscreen into an image, beside the same window empty; the
// grid is also filled with its 1,000 results. Names and descriptions are of varied lengths,
// some not in ASCII; prices and periods vary. The summary at the end gives the wall time per
// repaint and per fill, and the ratio of full to empty.

#include "benchmarks/common/BenchmarkArguments.h"
#include "benchmarks/common/Ratios.h"
#include "core/api/ApiContacts.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/FunctionNames.h"
#include "core/api/Group.h"
#include "core/api/GroupSearchRecords.h"
#include "core/api/Records.h"
#include "session/ClientSession.h"
#include "session/SessionOptions.h"
#include "tests/support/web/WebEngineApplication.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/WebApiClient.h"
#include "ui/quorvane/groups/GroupCollectionView.h"
#include "ui/quorvane/groups/GroupDiscoveryController.h"
#include "ui/quorvane/groups/GroupDiscoveryWidget.h"
#include "ui/quorvane/store/ProductIcons.h"
#include "ui/quorvane/store/StoreWindowController.h"
#include "ui/quorvane/store/StoreWindowWidget.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kProducts = 500;
constexpr int kGroups = 1000;
constexpr int kStoreWidth = 720;
constexpr int kStoreHeight = 520;
constexpr int kDiscoveryWidth = 800;
constexpr int kDiscoveryHeight = 540;
constexpr int kBotsTab = 2;
constexpr std::int64_t kMyId = 100;

// Texts as people write them: short and long, some in other scripts, some with emoji.
constexpr std::array<const char*, 16> kNameStarts = {
    "Quiz",           "Café Trivia", "Zürich Transit",    "Weather",
    "東京 Night Owl", "Ночной",      "Hikers & Bikers",   "Daily Haiku",
    "Ελληνικά",       "Chess Club",  "Crypto Alerts",     "São Paulo FC",
    "Photo Swap ✨",   "Jokes",       "Language Exchange", "Bücherwurm"};
constexpr std::array<const char*, 8> kNameEnds = {
    "",
    " Bot",
    " Pack",
    " Helper",
    " for Groups",
    " Deluxe Edition 2024",
    " 🎉",
    " – the friendly one that answers every question"};
constexpr std::array<const char*, 10> kSentences = {
    "Answers questions in your group.",
    "Posts a new riddle every morning at eight and keeps the score for everyone who plays.",
    "Sticker-style messages for birthdays, holidays and the odd bad Monday.",
    "Fährt pünktlich ab: Abfahrtszeiten für Bus und Tram, direkt im Chat.",
    "毎日の天気予報をグループに届けます。",
    "Модерирует чат: убирает спам и приветствует новых участников.",
    "Shares the best photos of the week. Vote with a reply!",
    "Ideal for clubs, classes and families who want one place for plans.",
    "🎲 Games, polls and a leaderboard.",
    "Keeps a list of who brings what to the next meet-up, and reminds them the day before."};
constexpr std::array<int, 9> kPrices = {0, 25, 50, 100, 250, 300, 500, 1200, 2500};
constexpr std::array<int, 8> kDays = {0, 7, 30, 90, 180, 365, 14, 60};

std::uint32_t scramble(std::uint32_t index, std::uint32_t salt) {
    std::uint32_t state = (index + salt) * 2654435761U + 12345U;
    state ^= state >> 13U;
    return state * 1664525U + 1013904223U;
}

template <std::size_t N>
QString pick(const std::array<const char*, N>& texts, std::uint32_t index, std::uint32_t salt) {
    return QString::fromUtf8(texts[(scramble(index, salt) >> 8U) % N]);
}

QString nameFor(std::uint32_t index) {
    QString name = pick(kNameStarts, index, 1) + pick(kNameEnds, index, 2);
    if (index % 3 == 0) {
        name += QLatin1Char(' ') + QString::number(index);
    }
    return name;
}

// None, one sentence or several: from empty to a paragraph.
QString descriptionFor(std::uint32_t index) {
    const std::uint32_t sentences = scramble(index, 3) % 5;
    QString text;
    for (std::uint32_t i = 0; i < sentences; ++i) {
        if (!text.isEmpty()) {
            text += QLatin1Char(' ');
        }
        text += pick(kSentences, index * 7 + i, 4);
    }
    return text;
}

// The bots list as the web API gives it: each product with its first price and, for some,
// more prices as its children; most with a picture address, a few without.
QByteArray productListBody(int count) {
    QJsonArray products;
    for (int i = 0; i < count; ++i) {
        const auto index = static_cast<std::uint32_t>(i);
        QJsonObject product;
        product[QStringLiteral("productId")] = 1000 + i;
        product[QStringLiteral("productType")] = 5;
        product[QStringLiteral("name")] = nameFor(index);
        product[QStringLiteral("description")] = descriptionFor(index);
        if (i % 10 != 0) {
            product[QStringLiteral("imageUrl")] =
                QStringLiteral("https://img.quorvane.example/store/bots/%1.png?id=%2")
                    .arg(1000 + i)
                    .arg(50000 + i);
        }
        product[QStringLiteral("credits")] = kPrices[scramble(index, 5) % kPrices.size()];
        product[QStringLiteral("days")] = kDays[scramble(index, 6) % kDays.size()];
        if (i % 4 == 0) {
            QJsonArray children;
            for (int extra = 1; extra <= 2; ++extra) {
                QJsonObject period;
                period[QStringLiteral("productId")] = 100000 + i * 10 + extra;
                period[QStringLiteral("credits")] = QString::number(500 * extra);
                period[QStringLiteral("days")] = extra == 1 ? 180 : 365;
                children.append(period);
            }
            product[QStringLiteral("children")] = children;
        }
        products.append(product);
    }
    return QJsonDocument(products).toJson(QJsonDocument::Compact);
}

// A web API whose calls wait until the benchmark answers the latest one.
class HeldWebApi final : public ui::WebApiClient {
public:
    Ticket post(const QString& /*action*/, const Fields& /*fields*/, Completion done) override {
        waiting_.push_back(std::move(done));
        return ++last_;
    }
    void cancel(Ticket /*ticket*/) override {}

    // Answers the oldest call still waiting; false when none waits.
    bool answer(const QByteArray& body) {
        if (waiting_.empty()) {
            return false;
        }
        const Completion done = std::move(waiting_.front());
        waiting_.erase(waiting_.begin());
        done(ui::WebApiReply{true, 200, body});
        return true;
    }

private:
    std::vector<Completion> waiting_;
    Ticket last_ = 0;
};

// The network never answers: every icon stays on its way.
class SilentFetcher final : public store::IconFetcher {
public:
    void fetch(const QUrl& /*url*/, Done done) override { pending.push_back(std::move(done)); }
    std::vector<Done> pending;
};

// The user "alice", signed in, in a client session on the Qt event loop with its files in a
// temporary folder.
class World final {
public:
    World() : session_(options(folder_.path().toStdString())) {
        session_.start();
        service_ = api::VX_GetMyService();
        VX_SERVICEDATA account{};
        account.uFlags = VX_SERVICEDATA::kUserName | VX_SERVICEDATA::kOnlineStatus;
        account.szUserName = "alice";
        account.nOnlineStatus = 1;
        api::VX_UpdateService(service_, &account);
        VX_CONTACTDATA record{};
        record.uFlags = VX_CONTACTDATA::kContactId | VX_CONTACTDATA::kService;
        record.contactId = kMyId;
        record.hService = service_;
        me_ = api::VX_CreateContact(&record);
        api::VX_RegisterFunction(api::ServiceFunctionName(service_, "GetMyHandle").c_str(),
                                 &myHandle, this);
        api::VX_SetVariableInt("connection.state", 100);
    }

    ~World() {
        api::VX_UnregisterFunction(api::ServiceFunctionName(service_, "GetMyHandle").c_str());
        me_->release();
        session_.stop();
        api::VX_ReleaseService(service_);
    }

    World(const World&) = delete;
    World& operator=(const World&) = delete;

    [[nodiscard]] QString folder() const { return folder_.path(); }

private:
    static std::size_t myHandle(void* context, void* /*argument*/) {
        return reinterpret_cast<std::size_t>(static_cast<World*>(context)->me_);
    }

    static session::SessionOptions options(const std::string& folder) {
        session::SessionOptions options;
        options.settingsFile = folder + "/settings.ini";
        options.folderRoot = folder;
        options.historyFolder = folder;
        options.addLoggers = false;
        options.parts = {};
        return options;
    }

    QTemporaryDir folder_;
    session::ClientSession session_;
    ServiceHandle* service_ = nullptr;
    Q::Contact* me_ = nullptr;
};

void settle() {
    QCoreApplication::processEvents();
}

void paint(QWidget& view, QImage& canvas) {
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    view.render(&painter);
}

// One page down, back to the top after the last.
void scrollOnePage(QScrollBar& bar) {
    bar.setValue(bar.value() >= bar.maximum() ? 0 : bar.value() + bar.pageStep());
}

// The store window on its bots tab, the list loaded with `count` products.
class StoreOnScreen final {
public:
    StoreOnScreen(const QString& cacheFolder, int count)
        : icons_(cacheFolder, fetcher_, [] {}), controller_(alerts_, webApi_),
          widget_(controller_, icons_), body_(productListBody(count)) {
        controller_.windowDidLoad(widget_);
        widget_.resize(kStoreWidth, kStoreHeight);
        widget_.show();
        widget_.tabs().setCurrentIndex(kBotsTab);
        webApi_.answer(body_);
        settle();
    }

    [[nodiscard]] QListView& list() const { return widget_.productList(store::StorePane::Bots); }
    [[nodiscard]] std::size_t iconRequests() const { return fetcher_.pending.size(); }
    [[nodiscard]] int rows() const { return list().model()->rowCount(); }

private:
    ui::RecordingAlertPresenter alerts_;
    HeldWebApi webApi_;
    SilentFetcher fetcher_;
    store::ProductIcons icons_;
    store::StoreWindowController controller_;
    store::StoreWindowWidget widget_;
    QByteArray body_;
};

QString& storeCacheFolder() {
    static QString folder;
    return folder;
}

// Scrolls a page per repaint. `fresh`: whenever the list starts again at the top, a new
// window loads it anew, so every row drawn belongs to a product whose icon nobody has asked
// for yet (a look into the cache folder and a fetch that never answers).
void storeScroll(benchmark::State& state, int count, bool fresh) {
    std::optional<StoreOnScreen> store(std::in_place, storeCacheFolder(), count);
    QImage canvas(store->list().viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    if (!fresh) {
        // Once through: every icon has been asked for.
        QScrollBar& bar = *store->list().verticalScrollBar();
        do {
            scrollOnePage(bar);
            paint(*store->list().viewport(), canvas);
        } while (bar.value() != 0);
    }
    std::size_t requests = 0;
    for (auto _ : state) {
        QScrollBar& bar = *store->list().verticalScrollBar();
        if (fresh && bar.value() >= bar.maximum() && bar.maximum() > 0) {
            state.PauseTiming();
            requests += store->iconRequests();
            store.emplace(storeCacheFolder(), count);
            state.ResumeTiming();
        } else {
            scrollOnePage(bar);
        }
        paint(*store->list().viewport(), canvas);
    }
    state.counters["rows"] = store->rows();
    state.counters["icon requests"] = static_cast<double>(requests + store->iconRequests());
}

void storeRepaintFirstSight(benchmark::State& state) {
    storeScroll(state, kProducts, true);
}

void storeRepaintAgain(benchmark::State& state) {
    storeScroll(state, kProducts, false);
}

void storeRepaintEmpty(benchmark::State& state) {
    storeScroll(state, 0, false);
}

// The groups a search finds: not in the data store, each held by the search for the call.
class FoundGroups final {
public:
    explicit FoundGroups(int count) {
        for (int i = 0; i < count; ++i) {
            const auto index = static_cast<std::uint32_t>(i);
            Q::Group* const group = api::VX_CreateGroup(nullptr);
            group->id = 700000 + i;
            group->name = nameFor(index + 11).toStdString();
            group->description = descriptionFor(index + 11).toStdString();
            // From an empty group to a crowd.
            const std::array<unsigned, 6> members = {0, 1, 2, 17, 480, 12345};
            group->setReportedMemberCount(members[scramble(index, 7) % members.size()]);
            groups_.push_back(group);
        }
    }
    ~FoundGroups() {
        for (Q::Group* group : groups_) {
            api::VX_ReleaseGroup(group);
        }
    }
    FoundGroups(const FoundGroups&) = delete;
    FoundGroups& operator=(const FoundGroups&) = delete;

    [[nodiscard]] const std::vector<Q::Group*>& groups() const { return groups_; }

private:
    std::vector<Q::Group*> groups_;
};

// The discovery window with its search answered at once by the found groups.
class DiscoveryOnScreen final {
public:
    explicit DiscoveryOnScreen(const FoundGroups& found)
        : found_(found), controller_(alerts_, webApi_, [] { return std::int64_t{0}; }),
          widget_(controller_) {
        api::VX_RegisterFunction("Connection/SearchGroups", &search, this);
        controller_.setView(&widget_);
        widget_.resize(kDiscoveryWidth, kDiscoveryHeight);
        widget_.show();
        settle();
    }
    ~DiscoveryOnScreen() {
        controller_.setView(nullptr);
        api::VX_UnregisterFunction("Connection/SearchGroups");
    }
    DiscoveryOnScreen(const DiscoveryOnScreen&) = delete;
    DiscoveryOnScreen& operator=(const DiscoveryOnScreen&) = delete;

    // Typing a term finds every group; clearing the field empties the grid.
    void fill() {
        controller_.searchTermUpdated(QStringLiteral("club"));
        settle();
    }
    void clear() {
        controller_.searchTermUpdated(QString());
        settle();
    }

    [[nodiscard]] QScrollArea& scroll() const { return widget_.resultsScrollView(); }
    [[nodiscard]] std::size_t items() const { return widget_.resultsCollectionView().count(); }

private:
    static std::size_t search(void* context, void* argument) {
        auto* const self = static_cast<DiscoveryOnScreen*>(context);
        static_cast<const api::GroupSearchCommand*>(argument)->completion(self->found_.groups());
        return 1;
    }

    const FoundGroups& found_;
    ui::RecordingAlertPresenter alerts_;
    HeldWebApi webApi_;
    groups::GroupDiscoveryController controller_;
    groups::GroupDiscoveryWidget widget_;
};

void discoveryRepaint(benchmark::State& state, int count) {
    const FoundGroups found(count);
    DiscoveryOnScreen discovery(found);
    if (count > 0) {
        discovery.fill();
    }
    QWidget& viewport = *discovery.scroll().viewport();
    QImage canvas(viewport.size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar& bar = *discovery.scroll().verticalScrollBar();
    for (auto _ : state) {
        scrollOnePage(bar);
        paint(viewport, canvas);
    }
    state.counters["items"] = static_cast<double>(discovery.items());
}

void discoveryRepaintFull(benchmark::State& state) {
    discoveryRepaint(state, kGroups);
}

void discoveryRepaintEmpty(benchmark::State& state) {
    discoveryRepaint(state, 0);
}

// From an empty grid to the results laid out and the first page painted.
void discoveryFill(benchmark::State& state, int count) {
    const FoundGroups found(count);
    DiscoveryOnScreen discovery(found);
    QWidget& viewport = *discovery.scroll().viewport();
    QImage canvas(viewport.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        discovery.clear();
        state.ResumeTiming();
        discovery.fill();
        paint(viewport, canvas);
    }
    state.counters["items"] = static_cast<double>(discovery.items());
}

void discoveryFillFull(benchmark::State& state) {
    discoveryFill(state, kGroups);
}

void discoveryFillEmpty(benchmark::State& state) {
    discoveryFill(state, 0);
}

constexpr const char* kStoreFirst = "store bots 500, icons never asked: repaint scrolling";
constexpr const char* kStoreFull = "store bots 500, icons on their way: repaint scrolling";
constexpr const char* kStoreEmpty = "store bots empty: repaint";
constexpr const char* kGridFull = "discovery grid 1000 groups: repaint scrolling";
constexpr const char* kGridEmpty = "discovery grid empty: repaint";
constexpr const char* kFillFull = "discovery grid 1000 groups: fill and paint";
constexpr const char* kFillEmpty = "discovery grid no groups: fill and paint";

void registerBenchmarks() {
    const auto ms = benchmark::kMillisecond;
    benchmark::RegisterBenchmark(kStoreFirst, storeRepaintFirstSight)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark(kStoreFull, storeRepaintAgain)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark(kStoreEmpty, storeRepaintEmpty)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark(kGridFull, discoveryRepaintFull)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark(kGridEmpty, discoveryRepaintEmpty)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark(kFillFull, discoveryFillFull)
        ->Unit(ms)
        ->UseRealTime()
        ->MinTime(qvbench::FullOrQuick(2.0, 0.01));
    benchmark::RegisterBenchmark(kFillEmpty, discoveryFillEmpty)->Unit(ms)->UseRealTime();
}

void printSummary(const qvbench::RatioReporter& reporter) {
    std::printf("\nWall time per repaint and per fill (store %d x %d, discovery %d x %d):\n",
                kStoreWidth, kStoreHeight, kDiscoveryWidth, kDiscoveryHeight);
    for (const char* name :
         {kStoreFirst, kStoreFull, kStoreEmpty, kGridFull, kGridEmpty, kFillFull, kFillEmpty}) {
        if (const auto seconds = reporter.seconds(name)) {
            std::printf("  %-55s %9.3f ms\n", name, *seconds * 1e3);
        } else {
            std::printf("  %-55s %9s\n", name, "not run");
        }
    }
    const std::array<std::array<const char*, 3>, 4> ratios = {{
        {"store_repaint_500_first_sight_vs_empty", kStoreFirst, kStoreEmpty},
        {"store_repaint_500_vs_empty", kStoreFull, kStoreEmpty},
        {"discovery_repaint_1000_vs_empty", kGridFull, kGridEmpty},
        {"discovery_fill_1000_vs_empty", kFillFull, kFillEmpty},
    }};
    for (const auto& [label, full, empty] : ratios) {
        if (const auto ratio = reporter.ratio(full, empty)) {
            std::printf("ratio %s = %.2f\n", label, ratio->value());
        }
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The store window holds the credits page.
    qvtest::prepareWebEngine();
    QApplication app(argc, argv);
    if (!qvbench::InitializeBenchmark(&argc, argv)) {
        return 1;
    }
    {
        World world;
        storeCacheFolder() = world.folder() + QStringLiteral("/store");
        registerBenchmarks();
        qvbench::RatioReporter reporter(qvbench::RatioReporter::Key::FunctionName);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        printSummary(reporter);
        reporter.exitOnFailures("windows bench");
    }
    benchmark::Shutdown();
    return 0;
}
