// The main window's lists at the sizes a busy user has: the member list of a group with 5,000
// members, many of them placed on the map (sections, distances, order, the type-to-search
// filter), and the conversation list with 1,000 stored conversations. Each is rebuilt by its
// controller alone, rebuilt on screen (the item model reset, the sections opened and the
// visible rows painted), and repainted with nothing changed, in a 380 x 600 view painted
// offscreen into an image. Everything is made before the timed loops; the summary at the end
// gives the wall time per rebuild and per repaint.

#include "benchmarks/common/BenchmarkArguments.h"
#include "benchmarks/common/Quick.h"
#include "core/api/ApiContacts.h"
#include "core/api/ApiEvents.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiLocation.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiProfile.h"
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/DataMapHandle.h"
#include "core/api/FunctionNames.h"
#include "core/api/Group.h"
#include "core/api/GroupMemberData.h"
#include "core/api/Message.h"
#include "core/api/Records.h"
#include "core/api/UnreadCountKeeper.h"
#include "core/quorvane/ContactLookup.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/ConversationUnreadCount.h"
#include "session/ClientSession.h"
#include "session/SessionOptions.h"
#include "ui/common/AlertPresenter.h"
#include "ui/quorvane/lists/contacts/ContactListController.h"
#include "ui/quorvane/lists/contacts/ContactListOutline.h"
#include "ui/quorvane/lists/contacts/ContactListOutlineView.h"
#include "ui/quorvane/lists/contacts/ContactListSource.h"
#include "ui/quorvane/lists/contacts/ContactListWidget.h"
#include "ui/quorvane/lists/conversations/ChatListController.h"
#include "ui/quorvane/lists/conversations/ChatListPage.h"
#include "ui/quorvane/lists/conversations/ChatListServices.h"
#include "ui/quorvane/lists/conversations/ChatListTable.h"
#include "ui/quorvane/lists/conversations/ChatListTableView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The ids made from these sizes must not meet, since one map holds every contact. Members take
// 1000 to 5999, conversation partners 10000 to 10999, group senders 30000 to 30999, and the user
// has 100. At more than 9,000 members the first two ranges would overlap, and storing a
// conversation would rename a member.
constexpr int kMembers = 5000;
constexpr int kConversations = 1000;
constexpr int kWidth = 380;
constexpr int kHeight = 600;
constexpr std::int64_t kMyId = 100;
constexpr std::int64_t kGroupId = 7;
constexpr std::uint32_t kAwaitingAcceptance = 256;
constexpr float kMyLatitude = 47.37F;
constexpr float kMyLongitude = 8.54F;

// Nicknames from syllables in a scrambled order, some capitalised, so that sorting and the
// case-folding compare have real work.
std::string nicknameFor(std::uint32_t index) {
    static constexpr std::array<const char*, 16> kSyllables = {"ka", "lo", "mi", "ne", "ru", "sa",
                                                               "to", "vi", "An", "Be", "Co", "Da",
                                                               "el", "fo", "gu", "hi"};
    // The arithmetic is unsigned, so it wraps at 32 bits by definition, and an index gives the
    // same name in every run. The low eight bits are dropped before a syllable is chosen. Index 0
    // starts at 12345, 12345 >> 8 is 48 and 48 % 16 is 0, which picks "ka"; the next two states
    // pick "el" and "Co", so the name is "kaelCo0".
    std::uint32_t state = index * 2654435761U + 12345U;
    std::string name;
    for (int i = 0; i < 3; ++i) {
        name += kSyllables[(state >> 8U) % kSyllables.size()];
        state = state * 1664525U + 1013904223U;
    }
    return name + std::to_string(index % 100);
}

// Serves both the user's own profile data and the members' data maps. The record starts zeroed, so
// the fields not set here go in as zero, and it lives only for this call.
void setLocation(DataMapHandle* map, float latitude, float longitude) {
    VX_LOCATIONDATA record{};
    record.uFlags = 0x1 | 0x2;
    record.latitude = latitude;
    record.longitude = longitude;
    api::VX_SetLocationInDataMap(map, &record, true);
}

// The context is the address of World's contact map, as given at registration, and the cast must
// name exactly that map type. The pointer travels back as an integer; 0 means that the user's own
// contact is not in the map yet, as is the case until the World constructor adds it.
std::size_t getMyHandle(void* context, void* /*argument*/) {
    auto* contacts = static_cast<std::map<std::int64_t, Q::Contact*>*>(context);
    const auto found = contacts->find(kMyId);
    return found != contacts->end() ? reinterpret_cast<std::size_t>(found->second) : 0;
}

// The answer goes back through the request. The return value is 1 for an unknown id too, and the
// result field is then left as the caller set it. The lookup uses find, because operator[] would
// add a null contact that the destructor would later call release on.
std::size_t getContactHandle(void* context, void* argument) {
    auto* contacts = static_cast<std::map<std::int64_t, Q::Contact*>*>(context);
    auto* request = static_cast<ContactHandleRequest*>(argument);
    const auto found = contacts->find(request->id);
    if (found != contacts->end()) {
        request->result = found->second;
    }
    return 1;
}

// The signed-in user "alice" with the contacts the client knows, in a client session on the
// Qt event loop with its files in a temporary folder.
class World final {
public:
    // The order matters here: the session starts first, then the account is filled in, and the
    // handle functions are registered under names derived from that service. The user's own
    // contact comes after that, as contact() hands service_ to each contact it makes.
    World() : session_(options(folder_.path().toStdString())) {
        session_.start();
        service_ = api::VX_GetMyService();
        VX_SERVICEDATA account{};
        // The flags name the two fields filled in below; a further field needs its own flag.
        account.uFlags = VX_SERVICEDATA::kUserName | VX_SERVICEDATA::kOnlineStatus;
        account.szUserName = "alice";
        account.nOnlineStatus = 1;
        api::VX_UpdateService(service_, &account);
        api::VX_RegisterFunction(api::ServiceFunctionName(service_, "GetMyHandle").c_str(),
                                 getMyHandle, &contacts_);
        api::VX_RegisterFunction(api::ServiceFunctionName(service_, "GetContactHandle").c_str(),
                                 getContactHandle, &contacts_);
        (void)contact(kMyId, "alice", 1);
        setLocation(api::MyProfileUserData(), kMyLatitude, kMyLongitude);
    }

    // The session stops while the contacts and the service still exist. Then each contact loses
    // the one reference that this class owns, and the service goes last because the contacts were
    // tied to it.
    ~World() {
        session_.stop();
        for (auto& [id, contact] : contacts_) {
            contact->release();
        }
        api::VX_ReleaseService(service_);
    }

    // The registered functions hold the address of contacts_, so a copied World would leave them
    // pointing at the first one's map.
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Finds or makes a contact. The nickname and status are overwritten on every call, so a
    // repeated id changes the existing contact rather than adding a second one. The pointer is
    // borrowed: the map keeps the reference, and callers must not release it.
    Q::Contact* contact(std::int64_t id, const std::string& nickname, int onlineStatus) {
        // For a new id operator[] inserts a null pointer, and the reference binds to that slot, so
        // the assignment below stores the new contact in the map without a second lookup.
        Q::Contact*& contact = contacts_[id];
        if (contact == nullptr) {
            contact = new Q::Contact();
            contact->id = id;
            contact->setService(service_);
            // Comes after the id and the service are set, so that the hash is computed from a
            // contact that already has both.
            contact->updateHash();
        }
        contact->nickname = nickname;
        contact->onlineStatus = onlineStatus;
        return contact;
    }

    // The pointer returned is borrowed and lasts as long as the data store keeps the group.
    Q::Group* group(std::int64_t id, const std::string& name) {
        Q::Group* const group = api::VX_GetGroup(id, true);
        group->setService(service_);
        group->name = name;
        // The data store keeps its own reference.
        group->release();
        return group;
    }

    // The group of kMembers: an owner, admins and moderators, the banned and those awaiting
    // acceptance; most online and half of those on the map, some within ten miles.
    void fillBigGroup() {
        Q::Group* const big = group(kGroupId, "Hikers & Bikers");
        for (std::uint32_t i = 0; i < kMembers; ++i) {
            int status = 1;
            // The first match wins, so the order decides for common multiples: member 21 divides
            // by 3 and 7 and gets 0, member 35 divides by 7 and 5 and gets 100, member 10 gets 2
            // and member 1 keeps 1.
            if (i % 3 == 0) {
                status = 0;
            } else if (i % 7 == 0) {
                status = 100;
            } else if (i % 5 == 0) {
                status = 2;
            }
            Q::Contact* const member = contact(1000 + i, nicknameFor(i), status);
            if (i % 2 == 0) {
                DataMapHandle* data = DataMap_Create();
                // Up to about 14 miles north or south of the user.
                const auto offset = static_cast<float>(static_cast<int>(i % 41) - 20) * 0.01F;
                setLocation(data, kMyLatitude + offset, kMyLongitude);
                member->setUserData(data);
                // Gives up the reference from DataMap_Create; from here on the map lives through
                // the one the member holds.
                DataMap_Release(data);
            }
            std::uint32_t state = Q::kCapabilityMember;
            // Again the first match wins. This gives 1 owner, 9 admins, 30 moderators, 99 banned
            // (50, 100 and so on to 4950) and 50 awaiting acceptance. Member 4850 is a multiple of
            // both 50 and 97 and counts as banned.
            if (i == 0) {
                state = Q::kCapabilityOwner;
            } else if (i < 10) {
                state = Q::kCapabilityAdmin;
            } else if (i < 40) {
                state = Q::kCapabilityModerator;
            } else if (i % 50 == 0) {
                state = Q::kCapabilityBanned;
            } else if (i % 97 == 0) {
                state = kAwaitingAcceptance;
            }
            api::VX_SetGroupMember(big, member, &state);
        }
    }

    // kConversations stored conversations, one in ten with a group; a third of them end with
    // a received message that is still unread.
    void storeConversations() {
        // Of the 1,000 conversations, 100 are with groups and 900 with contacts; 334 end with a
        // received message, 34 of those in groups.
        for (std::int64_t i = 0; i < kConversations; ++i) {
            Q::Contactable* partner = nullptr;
            if (i % 10 == 0) {
                partner = group(20000 + i, "Room " + std::to_string(i));
            } else {
                // The shift by 7 keeps these names out of step with the members': partner 10000
                // has the nickname of member 1007.
                partner = contact(10000 + i, nicknameFor(static_cast<std::uint32_t>(i) + 7U), 1);
            }
            const std::string text = "Message " + std::to_string(i) +
                                     ": see you at the station at eight :) and bring the maps, "
                                     "the long way round is closed";
            auto* message = new Q::Message();
            message->setTarget(partner);
            message->type = "text/plain";
            message->payload = text;
            message->isComplete = true;
            // One second apart, so no two conversations tie when ordered by time, and the last one
            // stored is the newest.
            message->localTime.Set(1700000000 + i, 0);
            message->serverTime.Set(1700000000 + i, 0);
            // A received message needs a sender. In a group that is a contact of its own and the
            // target stays the group; in a direct conversation the partner becomes the sender and
            // the target changes to the user. The static_cast holds because a partner that is not
            // a group was made by contact() above.
            if (i % 3 == 0) {
                auto* sender =
                    partner->isGroup()
                        ? contact(30000 + i, nicknameFor(static_cast<std::uint32_t>(i)), 1)
                        : static_cast<Q::Contact*>(partner);
                message->setSender(sender);
                if (!partner->isGroup()) {
                    message->setTarget(contact(kMyId, "alice", 1));
                }
                message->deliveryType = 1;
                // Marked unread before the event goes out, so that whoever handles the event
                // already finds the message among the unread ones.
                api::VX_AddUnreadMessage(message);
                api::VX_EmitEvent("messages.new.complete", message);
            } else {
                message->deliveryType = 0;
                api::VX_NotifyOutgoingMessage(message);
            }
            // Drops the reference from new, once the message has been handed over on either path.
            api::VX_ReleaseMessage(message);
        }
    }

private:
    // Static because it runs while session_ is still being constructed, when the members declared
    // after it do not exist yet. It may depend on nothing but the folder passed in.
    static session::SessionOptions options(const std::string& folder) {
        session::SessionOptions options;
        options.settingsFile = folder + "/settings.ini";
        options.folderRoot = folder;
        options.historyFolder = folder;
        options.addLoggers = false;
        options.parts = {session::CorePart::ConversationStore};
        return options;
    }

    // Must stay ahead of session_: the constructor takes the path from it, and since members are
    // destroyed in reverse order the folder is removed only after the session that keeps files in
    // it is gone.
    QTemporaryDir folder_;
    session::ClientSession session_;
    ServiceHandle* service_ = nullptr;
    // Owns one reference to each contact. Its address is the context of both registered functions.
    std::map<std::int64_t, Q::Contact*> contacts_;
};

// The contact list's layout without widgets: the controller decides and nothing draws.
class BareContactListView final : public lists::ContactListView, public lists::ContactListOutline {
public:
    // One object plays both the view and its outline, so the controller's calls to either end in
    // the empty methods here.
    lists::ContactListOutline& outline() override { return *this; }
    void dataSourceChanged(lists::ContactListSource* /*source*/) override {}
    void setNavigationTitle(const QString& /*title*/) override {}
    void hideNavigationBar() override {}
    void setSearchViewHidden(bool /*hidden*/) override {}
    void setSearchLabelText(const QString& /*text*/) override {}
    // A fixed 10 per UTF-16 unit, "ka" giving 20, so the controller gets a plausible width without
    // any font being measured.
    [[nodiscard]] double widthOfSearchText(const QString& text) const override {
        return 10.0 * static_cast<double>(text.size());
    }
    [[nodiscard]] double viewWidth() const override { return kWidth; }
    void setSearchViewGeometry(int /*x*/, int /*width*/, int /*height*/) override {}
    void popUpDropDownMenu(const QString& /*title*/,
                           const std::vector<lists::ContactListMenuItem>& /*items*/) override {}
    void reloadData() override {}
    void expandSection(const lists::ContactListSection& /*section*/) override {}
    void setNeedsDisplay() override {}
};

class BareChatListTable final : public lists::ChatListTable {
public:
    // Answers no, so that the controller has no row animation to plan for and the measured work is
    // the rebuild itself.
    [[nodiscard]] bool animatesUpdates() const override { return false; }
    void willMoveRowToTop(int /*from*/) override {}
    void didMoveRowToTop() override {}
    void willInsertTopRow() override {}
    void didInsertTopRow() override {}
    void rowChanged(int /*row*/) override {}
    void reloadData() override {}
    void setNeedsDisplay() override {}
};

// Toggles between two counts, so that every rebuild sees the known contacts change and
// loads the stored conversations again.
class TogglingRoster final : public lists::ContactRoster {
public:
    [[nodiscard]] std::size_t knownContactCount() const override { return count; }
    // The first call gives 1001, which differs from the count seen by the first fill, so already
    // the first timed rebuild sees a change.
    void toggle() { count = count == kConversations ? kConversations + 1 : kConversations; }
    std::size_t count = kConversations;
};

// The conversation list's controller needs such an object to be built; requests to open or close a
// window end here.
class NoWindows final : public lists::ChatListWindows {
public:
    void closeChat(Q::Contactable* /*partner*/) override {}
    void showGroupProperties(Q::Group* /*group*/) override {}
    void showContactDetails(Q::Contact* /*contact*/) override {}
};

// Runs what the rebuild left for the next turn of the main loop (opening the sections, the
// views' delayed layout).
void settle() {
    // Handles what is pending and returns without waiting for more. Inside a timed loop it charges
    // the deferred work to the iteration that caused it; before the loop it keeps the set-up's
    // leftovers out of the first one.
    QCoreApplication::processEvents();
}

void paint(QWidget& view, QImage& canvas) {
    // The image is reused, so it is cleared first; otherwise a frame would be drawn over the one
    // before. This fill is part of every measured paint.
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // Draws the widget and its children at once, without waiting for a paint event. The painter
    // ends when it goes out of scope, which leaves the image free for the next call.
    view.render(&painter);
}

// Walks every row as the outline reads them: the first walk after a rebuild sorts each
// section.
std::size_t walkRows(lists::ContactListSource& source) {
    std::size_t rows = 0;
    const int sections = source.numberOfTopLevelRows();
    for (int index = 0; index < sections; ++index) {
        lists::ContactListSection* section = source.sectionAtIndex(index);
        const int children = lists::ContactListSource::numberOfChildren(*section);
        for (int child = 0; child < children; ++child) {
            // The result is not used otherwise; this stops the compiler from dropping the read.
            // The count returned covers the children only, not the section rows.
            benchmark::DoNotOptimize(source.childOfSection(*section, child));
            ++rows;
        }
    }
    return rows;
}

// The filter typed into the list: none, or two letters that keep a part of the members.
const std::array<QString, 2> kFilters = {QString(), QStringLiteral("ka")};

void contactListRebuild(benchmark::State& state) {
    // The benchmark's argument is an index into kFilters; at() throws if one is registered without
    // a filter to match.
    const QString& filter = kFilters.at(static_cast<std::size_t>(state.range(0)));
    lists::ContactListController controller(kGroupId);
    BareContactListView view;
    controller.awakeFromNib(view);
    lists::ContactListSource& source = *controller.dataSource();
    // Lets the work posted by the first load finish before timing starts.
    settle();
    std::size_t rows = 0;
    for (auto _ : state) {
        source.search(filter);
        // Belongs inside the timing: without the walk the sections would stay unsorted and the
        // rebuild would look cheaper than it is for a list that is shown.
        rows = walkRows(source);
        settle();
    }
    state.counters["rows"] = static_cast<double>(rows);
    // The view was declared after the controller and is destroyed before it, so the controller has
    // to let go of it here.
    controller.detachView();
}

void contactListOnScreen(benchmark::State& state, bool rebuild) {
    lists::ContactListController controller(kGroupId);
    lists::ContactListWidget widget(controller, lists::MenuServices{});
    widget.resize(kWidth, kHeight);
    widget.show();
    settle();
    // Taken after show() and settle(), when the layout has given the outline its final size; the
    // canvas is made to that size.
    QWidget& outline = *widget.outlineView();
    QImage canvas(outline.size(), QImage::Format_ARGB32_Premultiplied);
    // One paint before the loop keeps the costs of a first paint, such as loading fonts, out of
    // the repaint figure.
    paint(outline, canvas);
    for (auto _ : state) {
        if (rebuild) {
            controller.dataSource()->search(QString());
            // The rebuild leaves the opening of the sections to the event loop; painting without
            // this step would measure a list that is not yet complete.
            settle();
        }
        paint(outline, canvas);
    }
    // Parts the widget from the controller while both still exist.
    widget.releaseController();
}

void contactListRebuildOnScreen(benchmark::State& state) {
    contactListOnScreen(state, true);
}

void contactListRepaint(benchmark::State& state) {
    contactListOnScreen(state, false);
}

void chatListFillFromEmpty(benchmark::State& state) {
    TogglingRoster roster;
    NoWindows windows;
    ui::RecordingAlertPresenter alerts;
    BareChatListTable table;
    for (auto _ : state) {
        // Each iteration needs a controller that has loaded nothing. Making it, reading its row
        // count and destroying it all happen with the clock stopped, so realUpdate() is the only
        // list work measured. Every pause must be matched by a resume before the iteration ends.
        state.PauseTiming();
        auto controller = std::make_unique<lists::ChatListController>(roster, windows, alerts);
        controller->dataSource().setTable(&table);
        // Only the explicit rebuild below runs.
        controller->dataSource().delayedUpdater().setNeedsUpdate(false);
        state.ResumeTiming();
        controller->dataSource().realUpdate();
        state.PauseTiming();
        state.counters["rows"] = static_cast<double>(controller->dataSource().numberOfRows());
        // Destroyed explicitly while the timer is paused; left to the end of the scope, its
        // destruction would be timed.
        controller.reset();
        state.ResumeTiming();
    }
}

void chatListRebuild(benchmark::State& state) {
    TogglingRoster roster;
    NoWindows windows;
    ui::RecordingAlertPresenter alerts;
    BareChatListTable table;
    lists::ChatListController controller(roster, windows, alerts);
    lists::ChatListSource& source = controller.dataSource();
    source.setTable(&table);
    source.delayedUpdater().setNeedsUpdate(false);
    // The first fill happens before the loop, so that the loop measures rebuilding a list that
    // already has its rows.
    source.realUpdate();
    for (auto _ : state) {
        // Comes before the update, as the new count is what makes realUpdate() load again.
        roster.toggle();
        source.realUpdate();
    }
    state.counters["rows"] = static_cast<double>(source.numberOfRows());
}

void chatListOnScreen(benchmark::State& state, bool rebuild) {
    TogglingRoster roster;
    NoWindows windows;
    ui::RecordingAlertPresenter alerts;
    lists::ChatListPage page(roster, windows, alerts);
    lists::ChatListSource& source = page.controller().dataSource();
    // Cancels the delayed update that is still pending, so that settle() does not run a second
    // fill after the explicit one.
    source.delayedUpdater().setNeedsUpdate(false);
    source.realUpdate();
    QWidget& view = *page.view();
    view.resize(kWidth, kHeight);
    view.show();
    settle();
    QWidget& table = *page.tableView();
    QImage canvas(table.size(), QImage::Format_ARGB32_Premultiplied);
    paint(table, canvas);
    for (auto _ : state) {
        if (rebuild) {
            roster.toggle();
            source.realUpdate();
            // Runs the view's delayed layout inside the timing, so the paint below shows the
            // rebuilt rows.
            settle();
        }
        paint(table, canvas);
    }
    state.counters["rows"] = static_cast<double>(source.numberOfRows());
}

void chatListRebuildOnScreen(benchmark::State& state) {
    chatListOnScreen(state, true);
}

void chatListRepaint(benchmark::State& state) {
    chatListOnScreen(state, false);
}

// Google Benchmark's table, then one line per list and kind of work in milliseconds.
class SummaryReporter final : public benchmark::ConsoleReporter {
public:
    SummaryReporter()
        : ConsoleReporter(isatty(fileno(stdout)) != 0 ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                failures_.push_back(run.benchmark_name() + ": " + run.error_message);
            }
            // The accumulated time is in seconds over all iterations, so the quotient is seconds
            // per iteration: 2.5 s over 500 iterations gives 0.005, printed as 5.000 ms. The check
            // on iterations also prevents a division by zero.
            if (run.iterations > 0 && !run.error_occurred) {
                lines_.emplace_back(run.benchmark_name(), run.real_accumulated_time /
                                                              static_cast<double>(run.iterations));
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nWall time per rebuild and per repaint (%d x %d view):\n", kWidth, kHeight);
        for (const auto& [name, seconds] : lines_) {
            std::printf("  %-62s %9.3f ms\n", name.c_str(), seconds * 1e3);
        }
        // Pushes the summary out before main writes any failures to standard error.
        std::fflush(stdout);
    }

    // The runs that stopped with an error, "name: message".
    [[nodiscard]] const std::vector<std::string>& failures() const { return failures_; }

private:
    std::vector<std::pair<std::string, double>> lines_;
    std::vector<std::string> failures_;
};

void registerBenchmarks() {
    const auto ms = benchmark::kMillisecond;
    // The two arguments select the filter: 0 for none, 1 for "ka". Real time makes the library
    // choose its iteration count by the wall clock, the same measure the summary prints. The sizes
    // in these names are plain text and have to be changed together with kMembers and
    // kConversations.
    benchmark::RegisterBenchmark("contacts 5000 members: rebuild, controller", contactListRebuild)
        ->ArgName("filtered")
        ->Arg(0)
        ->Arg(1)
        ->Unit(ms)
        ->UseRealTime();
    benchmark::RegisterBenchmark("contacts 5000 members: rebuild on screen",
                                 contactListRebuildOnScreen)
        ->Unit(ms)
        ->UseRealTime();
    benchmark::RegisterBenchmark("contacts 5000 members: repaint visible rows", contactListRepaint)
        ->Unit(ms)
        ->UseRealTime();
    benchmark::RegisterBenchmark("conversations 1000: fill from empty, controller",
                                 chatListFillFromEmpty)
        ->Unit(ms)
        ->UseRealTime();
    benchmark::RegisterBenchmark("conversations 1000: rebuild, controller", chatListRebuild)
        ->Unit(ms)
        ->UseRealTime();
    benchmark::RegisterBenchmark("conversations 1000: rebuild on screen", chatListRebuildOnScreen)
        ->Unit(ms)
        ->UseRealTime();
    benchmark::RegisterBenchmark("conversations 1000: repaint visible rows", chatListRepaint)
        ->Unit(ms)
        ->UseRealTime();
}

} // namespace

int main(int argc, char** argv) {
    // Only when no platform is chosen and neither display variable is set, so a desktop run keeps
    // its usual platform. It must come before QApplication, which reads the variable when it is
    // constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Takes Qt's own options out of argc and argv first, so the benchmark's parser sees only the
    // rest.
    QApplication app(argc, argv);
    if (!qvbench::InitializeBenchmark(&argc, argv)) {
        return 1;
    }
    {
        // Lives in an inner block so that the session and its contacts are gone before the library
        // shuts down and before the application object is destroyed. The data must be complete
        // before the run, because the benchmarks read the shared store and do not fill it.
        World setup;
        setup.fillBigGroup();
        setup.storeConversations();
        registerBenchmarks();
        SummaryReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        for (const std::string& failure : reporter.failures()) {
            std::fprintf(stderr, "lists bench: set-up failed: %s\n", failure.c_str());
        }
        // A benchmark that stopped with an error turns the exit code to 1, so a script does not
        // take a partial table for a full result.
        if (!reporter.failures().empty()) {
            return 1;
        }
    }
    benchmark::Shutdown();
    return 0;
}
