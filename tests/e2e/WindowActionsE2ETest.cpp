// Every window action that calls a client command, run once through the window's controller
// against the real command table and the test chat server, signed in as alice: what the
// server received, and what the client shows afterwards.

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiLocation.h"
#include "core/api/ApiMessages.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/api/ScopedSubscription.h"
#include "core/client/VexilonClient.h"
#include "core/location/LocationPluginComponent.h"
#include "platform/location/FakePositionSource.h"
#include "tests/e2e/ChatServerProcess.h"
#include "tests/support/FakeWebApiClient.h"
#include "tests/support/e2e/SignedInClient.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/WebApiClient.h"
#include "ui/quorvane/contactdetails/ContactDetailController.h"
#include "ui/quorvane/groups/AddContact.h"
#include "ui/quorvane/groups/ContactDiscoveryController.h"
#include "ui/quorvane/groups/CreateGroupController.h"
#include "ui/quorvane/groups/GroupDetailController.h"
#include "ui/quorvane/groups/GroupJoinSheets.h"
#include "ui/quorvane/groups/JoinGroupWindowController.h"
#include "ui/quorvane/lists/contacts/ContactListItem.h"
#include "ui/quorvane/location/ApiLocationPlugin.h"
#include "ui/quorvane/location/LocationWindowController.h"
#include "ui/quorvane/media/MessagePackTrayController.h"
#include "ui/quorvane/store/StoreWindowController.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using connectiontest::ChatServerProcess;

// The ids here must match the ACCOUNT and GROUP commands in SetUp, and the tests spell them out
// again as text ("2002", "300") in the expected packets and server lists. A changed value has to
// be changed in all of these places.
constexpr long long kBob = 2002;
// Carol has an account on the server but no CONTACT command ties her to alice, so the tests that
// add or search for somebody use her.
constexpr long long kCarol = 2003;
// Alice is a member of hikers; climbers she may join.
constexpr long long kHikers = 300;
constexpr long long kClimbers = 301;

// A sheet that only records whether it is up.
class Sheet final : public groups::GroupPasswordSheet {
public:
    // The parent window is ignored; a controller's calls can be seen only through the flag.
    void beginSheetModalForWindow(const void* /*window*/) override { up = true; }
    void endSheet() override { up = false; }
    void setDelegate(groups::GroupPasswordSheetDelegate* value) override { delegate_ = value; }
    [[nodiscard]] groups::GroupPasswordSheetDelegate* delegate() const override {
        return delegate_;
    }
    // The password is always empty, so a controller that asks this sheet for one gets no text.
    [[nodiscard]] QString password() const override { return {}; }
    bool up = false;

private:
    // Kept only so that delegate() can hand it back; the sheet neither owns it nor calls it.
    groups::GroupPasswordSheetDelegate* delegate_ = nullptr;
};

// Every window's view at once, keeping only what the actions need.
class Windows final : public profile::ContactDetailView,
                      public groups::GroupDetailView,
                      public groups::JoinGroupWindowView,
                      public groups::AddContactWindow,
                      public groups::CreateGroupView,
                      public groups::ContactDiscoveryView,
                      public store::StoreView,
                      public locationui::LocationWindowView {
public:
    // Only a reference is kept, so the presenter has to outlive this object.
    explicit Windows(ui::AlertPresenter& alerts) : alerts_(alerts) {}

    // Shared.
    [[nodiscard]] const void* window() const override { return this; }
    [[nodiscard]] QString windowTitle() const override { return QStringLiteral("Test"); }
    // The same Sheet object serves the add window through progressWindowController(), so
    // progress.up answers for whichever controller the test is running.
    groups::ModalSheet& progressSheet() override { return progress; }
    void close() override { closed = true; }

    // Contact details.
    void showTitle(const QString& /*title*/) override {}
    void showPages(const ui::DomNode& /*general*/, const ui::DomNode& /*profile*/,
                   const ui::DomNode& /*location*/) override {}
    void showButtons(const profile::ContactDetailButtons& /*buttons*/) override {}
    void showAvatar(Q::Contact* /*contact*/, const QString& /*file*/) override {}

    // Group page.
    void showGeneral(const ui::DomNode& /*form*/) override {}
    void showLocation(const ui::DomNode& /*form*/) override {}
    void showButtons(const groups::GroupDetailButtons& /*buttons*/) override {}
    void showAvatar(Q::Group* /*group*/, const QString& /*file*/) override {}
    void loadStats(std::int64_t /*groupId*/) override {}
    groups::GroupPasswordSheet& passwordSheet() override { return password; }

    // Join window.
    [[nodiscard]] QString groupNameText() const override { return field; }
    void setGroupNameText(const QString& text) override { field = text; }

    // Add window.
    [[nodiscard]] ui::AlertPresenter& alerts() override { return alerts_; }
    groups::ModalSheet& progressWindowController() override { return progress; }

    // Create-group window.
    [[nodiscard]] QString nameText() const override { return field; }
    void setNameText(const QString& text) override { field = text; }
    [[nodiscard]] QString descriptionText() const override { return description; }
    void setDescriptionText(const QString& text) override { description = text; }
    // No category is chosen, and no language below. That fits SilentWebApi, which never delivers a
    // list to choose from.
    [[nodiscard]] int selectedCategoryIndex() const override { return -1; }
    [[nodiscard]] int selectedLanguageIndex() const override { return -1; }
    [[nodiscard]] bool exDirectoryChecked() const override { return false; }
    [[nodiscard]] bool matureChecked() const override { return false; }
    [[nodiscard]] bool adultChecked() const override { return false; }
    // Of the four check boxes only consent reads as ticked; the controller gets false for the
    // other three.
    [[nodiscard]] bool consentChecked() const override { return true; }
    void setDataSources(groups::CategoryDataSource& /*categories*/,
                        ui::LanguageDataSource& /*languages*/) override {}
    groups::ModalSheet& completeSheet() override { return complete; }
    void openURL(const QString& /*url*/) override {}

    // Contact discovery.
    [[nodiscard]] QString nicknameText() const override { return field; }
    [[nodiscard]] QString firstNameText() const override { return {}; }
    [[nodiscard]] QString surnameText() const override { return {}; }
    [[nodiscard]] QString tagsText() const override { return {}; }
    [[nodiscard]] int ageTag() const override { return 0; }
    [[nodiscard]] int genderTag() const override { return 0; }
    void selectTab(int /*tab*/) override {}
    void selectSearchPage(int /*page*/) override {}
    void setMoreEnabled(bool /*enabled*/) override {}
    void setSearching(bool /*searching*/) override {}
    void setNoResultsVisible(bool /*visible*/) override {}
    void reloadResults() override {}
    [[nodiscard]] QString addContactUsername() const override { return username; }
    void setAddContactUsername(const QString& text) override { username = text; }
    [[nodiscard]] QString addContactMessage() const override { return description; }

    // Store: what each pane offers, and the row and pop-up item the test chose.
    void selectTabAtIndex(int /*index*/) override {}
    void loadCreditsPage(const QString& /*address*/) override {}
    void setCreditsProgressVisible(bool /*visible*/) override {}
    void setPremiumHeader(const QString& /*text*/) override {}
    void setPopUpItems(store::StorePane pane, const std::vector<store::PopUpItem>& items) override {
        // A new list replaces the old one, so popUps holds what the controller offered last for
        // that pane.
        popUps[index(pane)] = items;
    }
    [[nodiscard]] int popUpSelectedIndex(store::StorePane pane) const override {
        return chosen[index(pane)];
    }
    void setPurchaseEnabled(store::StorePane /*pane*/, bool /*enabled*/) override {}
    void reloadProducts(store::StorePane /*pane*/) override {}
    [[nodiscard]] int selectedProductRow(store::StorePane pane) const override {
        return rows[index(pane)];
    }
    void showProductDetail(store::StorePane /*pane*/,
                           const std::shared_ptr<store::VXStoreProduct>& /*product*/) override {}
    // The enum value is used directly as the index into popUps, chosen and rows. These have three
    // elements each and operator[] does not check, so a pane passed in here has to have a value
    // from 0 to 2.
    static std::size_t index(store::StorePane pane) { return static_cast<std::size_t>(pane); }

    // Location settings.
    void setEnabledChecked(bool checked) override { sharing = checked; }
    // Reads back the same field that setEnabledChecked writes. A test ticks the box by setting
    // `sharing` itself, and the controller sees it on its next read.
    [[nodiscard]] bool enabledChecked() const override { return sharing; }
    void selectPrivacyTag(int tag) override { privacy = tag; }
    [[nodiscard]] int selectedPrivacyTag() const override { return privacy; }
    void closeWindow() override { closed = true; }

    // One text stands in for three inputs: the group name of the join window, the name in the
    // create-group window and the nickname in contact discovery. This works because each test
    // drives one of these windows on its own fixture.
    QString field;
    QString username;
    // Doubles as the new group's description and as the message that goes with a contact request
    // from the discovery window.
    QString description;
    bool closed = false;
    Sheet password;
    Sheet progress;
    Sheet complete;
    std::array<std::vector<store::PopUpItem>, 3> popUps;
    // -1 means nothing is chosen. The values are written out because an empty initializer would
    // give 0, which is the first item.
    std::array<int, 3> chosen{-1, -1, -1};
    std::array<int, 3> rows{-1, -1, -1};
    bool sharing = false;
    int privacy = 0;

private:
    ui::AlertPresenter& alerts_;
};

// The message-pack panel of a chat with bob: its view, its chat window, and the web API's pack
// lists (which this server does not serve over HTTP), answered by the test.
class PackPanel final : public media::MessagePackTrayView,
                        public media::MessagePackTrayHost,
                        public media::CachedWebGet {
public:
    // The panel never releases the account or the partner, so both have to stay valid for as long
    // as a tray controller may ask for them.
    PackPanel(ui::AlertPresenter& alerts, ServiceHandle* account, Q::Contactable* partner)
        : alerts_(alerts), account_(account), partner_(partner) {}
    // Copying is off because the log owns one reference per message: a copy would release the same
    // references a second time in its destructor.
    PackPanel(const PackPanel&) = delete;
    PackPanel& operator=(const PackPanel&) = delete;
    // The log keeps what it shows.
    ~PackPanel() override {
        // Gives back the reference taken in showOutgoingRichMessage, one for each entry.
        for (Q::Message* message : log) {
            api::VX_ReleaseMessage(message);
        }
    }

    // View.
    void showPage(int shown) override { page = shown; }
    [[nodiscard]] int currentPage() const override { return page; }
    void setMaskVisible(bool visible, bool /*animated*/) override { mask = visible; }
    void showError(const QString& text) override { error = text; }
    void hideError() override { error.clear(); }
    void setPacks(const std::vector<std::shared_ptr<ui::VXMessagePack>>& /*packs*/) override {}
    void setMessages(const std::vector<ui::VXMessagePackMessage>& /*messages*/) override {}
    void scrollToMessage(int /*index*/) override {}
    void setSelector(bool /*visible*/, bool /*previous*/, bool /*next*/) override {}
    void setSendButtonEnabled(bool /*enabled*/) override {}
    // The entries in sight ask for no values.
    void evaluateInVisibleEntry(const QString& /*script*/,
                                std::function<void(const QString&)> done) override {
        // Answers inside the call, before evaluateInVisibleEntry returns, so the controller's
        // continuation runs without the test having to pump.
        done(QString());
    }

    // Chat window.
    [[nodiscard]] ServiceHandle* service() const override { return account_; }
    [[nodiscard]] Q::Contactable* target() const override { return partner_; }
    [[nodiscard]] ui::AlertPresenter& alerts() override { return alerts_; }
    [[nodiscard]] const void* sheetWindow() const override { return this; }
    // A toggle, not a setter: trayOpen starts as true, so one call leaves it false and a second
    // would open the tray again.
    void toggleMessagePacks() override { trayOpen = !trayOpen; }
    void setComposerBarEnabled(bool /*enabled*/) override {}
    void showOutgoingRichMessage(Q::Message* message) override {
        // Takes a reference of its own, so that the test can still read the message after the
        // controller is done with it.
        log.push_back(api::VX_RetainMessage(message));
    }
    void scrollLogToBottom() override {}
    void openURL(const QString& /*url*/) override {}

    // The web API's lists.
    Ticket get(const QUrl& url, double /*seconds*/, Completion done) override {
        // The ticket is the request's position counted from 1: the first request is stored at
        // index 0 and returns 1. That leaves 0 free to mean no request.
        gets.push_back({url, std::move(done)});
        return gets.size();
    }
    void cancel(Ticket ticket) override {
        // A cancelled request loses its completion but keeps its place. Erasing it would shift the
        // later entries, so their tickets would point at the wrong request and gets.size() would
        // no longer count the requests made.
        if (ticket != 0 && ticket <= gets.size()) {
            gets[ticket - 1].done = nullptr;
        }
    }
    void removeCachedResponse(const QUrl& url) override { removed.push_back(url); }
    // Answers the last request with the body; false when it has no answer to wait for.
    bool reply(const char* body) {
        // Only the newest request can be answered. If that one was cancelled or already answered
        // the result is false, even when an older one is still waiting.
        if (gets.empty() || !gets.back().done) {
            return false;
        }
        // The completion is moved out before it runs. It may call get() again, and the push_back
        // there can move the vector's elements while a completion stored in them is still running.
        // Clearing the slot also keeps a request from being answered twice.
        const Completion done = std::exchange(gets.back().done, nullptr);
        done(media::CachedWebReply{true, 0, {}, body, false});
        return true;
    }

    struct Get {
        QUrl url;
        Completion done;
    };
    // In the order of the requests, answered and cancelled ones included, so the tests can count
    // them and look up the URL of the second.
    std::vector<Get> gets;
    std::vector<QUrl> removed;
    int page = 0;
    bool mask = false;
    QString error;
    bool trayOpen = true;
    std::vector<Q::Message*> log;

private:
    ui::AlertPresenter& alerts_;
    ServiceHandle* account_;
    Q::Contactable* partner_;
};

// Alice's packs as the web API lists them: "Greetings" and "Celebrations", which has expired.
constexpr char kOwnedPacks[] =
    R"([{"name":"message_packs","value":[
        {"name":"message_pack","value":{"message_pack_id":1,"message_pack_type_id":1,
          "name":"Greetings","purchased":1}},
        {"name":"message_pack","value":{"message_pack_id":2,"message_pack_type_id":1,
          "name":"Celebrations","purchased":1,
          "expiry_data":{"name":"expiry_data","value":{"expired":true,"expire_time":1}}}}]}])";
// The entry belongs to pack 1, "Greetings". Its id 101 comes back in MessagePackSend, in the
// request the server receives and in the server's "sent" list.
constexpr char kGreetings[] =
    R"([{"name":"message_entries","value":[
        {"name":"message_entry","value":{"message_pack_entry_id":101,"message_pack_id":1,
          "name":"Hello there!","content":"<p>Hello there!</p>"}}]}])";
// The store's message packs as the web API lists them.
constexpr char kPacksOnSale[] =
    R"([{"productId":61,"productType":6,"name":"Party Pack","credits":120,"days":365,
         "productCode":"partypack"}])";

// The web API of the create-group window's lists: never answers; the window creates without
// a category or language.
class SilentWebApi final : public ui::WebApiClient {
public:
    Ticket post(const QString& /*action*/, const Fields& /*fields*/, Completion /*done*/) override {
        // Counts up before returning, so the tickets are distinct and start at 1. The completion
        // is dropped here, which is why nothing is ever answered.
        return ++tickets_;
    }
    // There is nothing to take back, since post() keeps no completion.
    void cancel(Ticket /*ticket*/) override {}

private:
    Ticket tickets_ = 0;
};

// Where the location sharing finds alice, and the report of it that the server must get.
constexpr double kLatitude = 53.5529;
constexpr double kLongitude = 9.9926;
// The digits are those of single-precision values printed with six decimals: the float nearest to
// 53.5529 is about 53.5528984, hence 53.552898 and not 53.552900, while 9.9926 still prints as
// 9.992600. The accuracy is the 10.0 that the test pushes with the position.
constexpr const char* kPositionReport = "LOC:alice:acc=10.000000,lat=53.552898,lng=9.992600";

// Passes true where onList passes false; the tests also use it for carol, who is not on alice's
// list.
Q::Contact* contact(long long id) {
    return VexilonClient::Instance()->GetContact(id, true);
}
bool onList(long long id) {
    Q::Contact* const known = VexilonClient::Instance()->GetContact(id, false);
    // Group 0 plays the part of the contact list: being on the list means being a member of it.
    // While the contact or the group is unknown the answer is false, so this can be polled during
    // sign-in.
    Q::Group* const list = api::VX_GetGroup(0, false);
    const bool listed = known != nullptr && list != nullptr && api::VX_IsGroupMember(list, known);
    // VX_GetGroup hands out a reference that has to be given back. The answer is worked out first,
    // so the group is not touched after its release.
    api::VX_ReleaseGroup(list);
    return listed;
}
// The group as the data store holds it, without a reference of the caller's.
Q::Group* group(long long id) {
    // The reference is given back before the pointer is returned, so the result is good only while
    // the data store itself holds the group. Null means that the client does not know the group,
    // which is what the tests poll for.
    Q::Group* const found = api::VX_GetGroup(id, false);
    api::VX_ReleaseGroup(found);
    return found;
}
std::uint32_t blockFlags(Q::Contact* target) {
    // Zeroed first, so the flags read as 0 unless the call fills them in.
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(target, &record);
    // Made unsigned so that callers can mask single bits; ContactWindowBlock looks at bit 0.
    return static_cast<std::uint32_t>(record.blockFlags);
}
ServiceHandle* myService() {
    return VexilonClient::Instance()->MyService();
}

// Declared ahead because the two types need each other: WindowAction's function takes the fixture,
// and the fixture takes WindowAction as its parameter type.
class WindowActionsE2E;

// One row of the table: a window's action and what must follow.
struct WindowAction {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores only, as GoogleTest demands.
    const char* name;
    std::function<void(WindowActionsE2E&)> run;
};

// GoogleTest finds this by argument-dependent lookup when it prints a test's parameter. Without it
// the output would show the raw bytes of the struct.
void PrintTo(const WindowAction& action, std::ostream* out) {
    *out << action.name;
}

class WindowActionsE2E : public connectiontest::SignedInClient,
                         public ::testing::WithParamInterface<WindowAction> {
public:
    WindowActionsE2E()
        : SignedInClient({session::CorePart::ProtocolClient, session::CorePart::CommandTable}) {
        // The sources are bound before the location component is added, so the component cannot
        // come up without them. The member `positions` already exists here, because members are
        // built before the constructor's body runs.
        platform::location::bindPositionSources(&positions);
        session_.add(std::make_unique<location::LocationPluginComponent>());
    }
    // The binding is a plain pointer to a member of this object. The destructor's body runs before
    // the members are destroyed, so the pointer is cleared while `positions` is still alive.
    ~WindowActionsE2E() override { platform::location::bindPositionSources(nullptr); }
    WindowActionsE2E(const WindowActionsE2E&) = delete;
    WindowActionsE2E& operator=(const WindowActionsE2E&) = delete;

    // For the table's actions.
    using SignedInClient::ok;
    using SignedInClient::passSeconds;
    using SignedInClient::pumpUntil;
    using SignedInClient::server;

    void SetUp() override {
        SignedInClient::SetUp();
        // A failed ASSERT in the base class only returns from the base SetUp. Without this check
        // the commands below would go on with a server or client that did not start.
        if (HasFatalFailure()) {
            return;
        }
        // The server is filled before the sign-in, so that the client finds its contact and its
        // group at login. The accounts come first because the CONTACT, GROUP and MEMBER commands
        // refer to them by name.
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
        ok(server.command("ACCOUNT bob hunter2 id=2002 nick=Bob"));
        ok(server.command("ACCOUNT carol pw id=2003 nick=Carol"));
        ok(server.command("CONTACT alice bob"));
        ok(server.command("GROUP 300 bob hikers"));
        ok(server.command("MEMBER 300 alice 0"));
        ok(server.command("GROUP 301 bob climbers"));
        ASSERT_TRUE(signIn());
        // Signing in is not enough: the contact list and the groups reach the data store
        // separately. Waiting for both lets each action start from the same state, with bob on the
        // list and hikers known.
        ASSERT_TRUE(pumpUntil([] { return onList(kBob) && group(kHikers) != nullptr; }));
    }
    void startClient() override {
        // The same name and password as in SetUp's ACCOUNT command for alice, stored before the
        // base class starts the client.
        storeCredentials("alice", "secret");
        SignedInClient::startClient();
    }

    // The next packet of that command that the server received from the client.
    fwk::VexilonPacket received(const std::string& command) {
        const std::string reply = ok(server.command("EXPECT 20000 " + command));
        // Cuts off the first word of the reply and unescapes the rest into the packet's text. With
        // no space in the reply, find() gives npos, adding 1 wraps round to 0 and the whole reply
        // is parsed.
        const std::string text = ChatServerProcess::unescape(reply.substr(reply.find(' ') + 1));
        fwk::VexilonPacket packet;
        // EXPECT and not ASSERT, since GoogleTest's ASSERT macros work only in functions that
        // return void. The packet is returned even when parsing failed, and the failure shows its
        // text.
        EXPECT_EQ(packet.Parse(text, false), 0) << text;
        return packet;
    }
    // Waits until the server answers the control command with "OK" and the text.
    ::testing::AssertionResult serverSays(const std::string& command, const std::string& text) {
        // An empty text asks for a bare "OK": after bob is deleted, "CONTACTS alice" has to answer
        // exactly that. Other text is compared as the server sends it, still escaped, so spaces in
        // the expected text are written as \x20.
        const std::string wanted = text.empty() ? "OK" : "OK " + text;
        std::string last;
        // The command is sent again on each poll, so it has to be one that only asks and changes
        // nothing. The last answer is kept for the failure message.
        if (pumpUntil([&] { return (last = server.command(command)) == wanted; })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << command << " answered \"" << last << "\"";
    }

    // One list of the server's web state ("purchases", "sent", ...), comma-separated.
    std::string webState(const std::string& list) {
        // The space in front lets the first list be found the same way as the others, by " name=".
        // It also keeps a name from matching the end of a longer one.
        const std::string state = " " + ok(server.command("WEBSTATE"));
        const std::size_t at = state.find(" " + list + "=");
        if (at == std::string::npos) {
            // Tells a list that the server does not have apart from one that is empty, which comes
            // back as an empty string.
            return "?";
        }
        // The 2 skips the leading space and the equals sign. In " created= purchases=2001:1:300
        // sent=" the search for purchases hits at 9, so the value starts at 9 + 9 + 2 = 20 and
        // ends before the next space. For the last list there is no such space, and substr stops
        // at the end of the text.
        const std::size_t from = at + list.size() + 2;
        return state.substr(from, state.find(' ', from) - from);
    }
    // The parameters of the last "URL QUERY" to that url that the server received.
    std::string lastQuery(const std::string& url) {
        std::istringstream seen(ok(server.command("WEBSEEN")));
        int index = 0;
        int found = -1;
        // The index counts requests of every kind, not just the matching ones, because WEBPARAMS
        // takes the position in the whole list.
        for (std::string request; seen >> request; ++index) {
            // Asks whether the request starts with this text. The closing colon keeps "api" from
            // matching a longer name, and later hits overwrite earlier ones, so the last one wins.
            if (request.rfind("query:" + url + ":", 0) == 0) {
                found = index;
            }
        }
        return found < 0 ? std::string()
                         : ChatServerProcess::unescape(
                               ok(server.command("WEBPARAMS " + std::to_string(found))));
    }
    // Alice's credits, as the server tells them to the client.
    ::testing::AssertionResult credits(int amount) {
        ok(server.command("CREDITS alice " + std::to_string(amount)));
        // The command changes the amount on the server; the store windows use the client's own
        // copy, so the test goes on only when that has caught up.
        if (pumpUntil([&] { return store::StoreWindowController::balance() == amount; })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "the balance stayed at " << store::StoreWindowController::balance();
    }
    // The title of the last alert, once there is one more than `before`.
    std::string nextAlert(std::size_t before) {
        // `before` is a number of alerts, not an index. The store tests pass 1 because the
        // purchase question is already recorded, so the wait ends at the second alert. If none
        // comes in time the result is "none", which matches no expected title.
        if (!pumpUntil([&] { return alerts.alerts().size() > before; })) {
            return "none";
        }
        return alerts.alerts().back().message.toStdString();
    }

    // Has to stay above `windows`, which takes a reference to it: members are built in the order
    // of their declaration and destroyed in reverse.
    ui::RecordingAlertPresenter alerts;
    Windows windows{alerts};
    platform::location::FakePositionSources positions;
};

TEST_P(WindowActionsE2E, ReachesTheServer) {
    // An ASSERT that fails inside the action leaves only the action's function. Nothing follows it
    // here, so that ends the test.
    GetParam().run(*this);
}

// Each row runs on a fixture of its own, with a fresh client, server state and set of alerts. A
// row can therefore count alerts and requests from zero, and the order of the rows does not
// matter.
const WindowAction kActions[] = {
    {"ContactWindowDelete",
     [](WindowActionsE2E& t) {
         profile::ContactDetailController window(t.windows, t.alerts, t.windows.progress,
                                                 t.windows.window());
         window.setContactWithHandle(contact(kBob));
         ASSERT_TRUE(window.buttons().addVisible);
         // One button serves both ways: its tag is 0 for bob, who is on the list, and 1 for carol,
         // who is not. The tag is also what addButton expects.
         ASSERT_EQ(window.buttons().addTag, 0) << "Delete Contact";
         window.addButton(0);
         ASSERT_TRUE(t.alerts.answer(0)) << "Yes";
         const fwk::VexilonPacket removal = t.received("CONTACT UPDATE");
         EXPECT_EQ(removal.GetHeader("contact-id"), "2002");
         EXPECT_EQ(removal.GetHeader("remove"), "1");
         // Bob was alice's only contact, so the server's list is now empty. The next check is for
         // the client's own list, which is updated separately.
         EXPECT_TRUE(t.serverSays("CONTACTS alice", ""));
         EXPECT_TRUE(t.pumpUntil([] { return !onList(kBob); }));
     }},
    {"ContactWindowBlock",
     [](WindowActionsE2E& t) {
         profile::ContactDetailController window(t.windows, t.alerts, t.windows.progress,
                                                 t.windows.window());
         window.setContactWithHandle(contact(kBob));
         ASSERT_TRUE(window.buttons().blockVisible);
         window.blockButton(window.buttons().blockTag);
         const fwk::VexilonPacket block = t.received("IGNORE");
         EXPECT_EQ(block.GetHeader("target-id"), "2002");
         EXPECT_EQ(block.GetHeader("private"), "T");
         // A block carries no "remove" header, which GetHeader reports as an empty string.
         EXPECT_EQ(block.GetHeader("remove"), "");
         EXPECT_TRUE(t.pumpUntil([&] { return (blockFlags(contact(kBob)) & 1U) != 0; }));
     }},
    {"ContactWindowAdd",
     [](WindowActionsE2E& t) {
         profile::ContactDetailController window(t.windows, t.alerts, t.windows.progress,
                                                 t.windows.window());
         window.setContactWithHandle(contact(kCarol));
         ASSERT_TRUE(window.buttons().addVisible);
         ASSERT_EQ(window.buttons().addTag, 1) << "Add Contact";
         window.addButton(1);
         EXPECT_EQ(t.received("CONTACT ADD").GetHeader("target-id"), "2003");
         // The test typed no message, so this is the text that the window itself sends along. The
         // request reaches the server as a packet first, and only then is it listed for carol.
         EXPECT_TRUE(t.serverSays("ASKED carol",
                                  "alice:I'd\\x20like\\x20to\\x20add\\x20you\\x20to\\x20my\\x20"
                                  "contact\\x20list."));
     }},
    {"GroupPageJoin",
     [](WindowActionsE2E& t) {
         // The client does not know climbers yet, because alice is not a member. Passing true
         // yields a group all the same, and the reference is held until the end of the test.
         Q::Group* const climbers = api::VX_GetGroup(kClimbers, true);
         VX_GROUPDATA named{};
         // The flags say which fields of the record count, one for each of the three set below.
         // The name matters most here, since the subscribe packet names the group by it.
         named.uFlags = VX_GROUPDATA::kName | VX_GROUPDATA::kService | VX_GROUPDATA::kState;
         named.szName = "climbers";
         named.hService = myService();
         named.nState = 1;
         api::VX_UpdateGroup(climbers, &named);
         groups::GroupDetailController page(t.windows, t.alerts);
         page.setPreventShowingGroupAfterJoining(true);
         page.setGroupWithHandle(climbers);
         ASSERT_FALSE(page.isMemberOfGroup());
         // The argument chooses the direction: 1 joins, and 0 in the next test leaves.
         page.joinLeaveAction(1);
         EXPECT_EQ(t.received("GROUP SUBSCRIBE").GetHeader("name"), "climbers");
         EXPECT_TRUE(t.pumpUntil([&] { return page.isMemberOfGroup(); }));
         api::VX_ReleaseGroup(climbers);
     }},
    {"GroupPageLeave",
     [](WindowActionsE2E& t) {
         groups::GroupDetailController page(t.windows, t.alerts);
         page.setGroupWithHandle(group(kHikers));
         ASSERT_TRUE(page.isMemberOfGroup());
         page.joinLeaveAction(0);
         ASSERT_TRUE(t.alerts.answer(0)) << "Yes";
         EXPECT_EQ(t.received("GROUP UNSUB").GetHeader("group-id"), "300");
         // Read at once, whereas the join test polls until the membership shows.
         EXPECT_FALSE(page.isMemberOfGroup());
     }},
    {"GroupPageMute",
     [](WindowActionsE2E& t) {
         groups::GroupDetailController page(t.windows, t.alerts);
         page.setGroupWithHandle(group(kHikers));
         // Hikers starts out unmuted, so one toggle mutes it and the stored value becomes "1".
         page.toggleMuteAction();
         // The muted flag is kept in the user's profile data on the server.
         EXPECT_TRUE(t.serverSays("USERDATA alice extgroup.300", "1"));
     }},
    {"JoinWindow",
     [](WindowActionsE2E& t) {
         groups::JoinGroupWindowController controller(t.alerts);
         controller.setView(&t.windows);
         controller.windowDidLoad();
         // Typed with spaces around it and a capital letter on purpose: the packet must carry the
         // plain "climbers".
         t.windows.field = QStringLiteral(" Climbers ");
         controller.joinGroupButtonPressed();
         EXPECT_EQ(t.received("GROUP SUBSCRIBE").GetHeader("name"), "climbers");
         EXPECT_TRUE(t.pumpUntil([] { return group(kClimbers) != nullptr; }));
         // The view is taken away while both objects still exist; `windows` belongs to the fixture
         // and outlives the controller.
         controller.setView(nullptr);
     }},
    {"AddWindow",
     [](WindowActionsE2E& t) {
         groups::AddContact::addContact(QStringLiteral("carol"), QStringLiteral("Hi Carol"),
                                        myService(), t.windows);
         // The window knows only a typed name, so the request goes out by name; the contact page
         // above, which has the contact itself, sends the target id.
         EXPECT_EQ(t.received("CONTACT ADD").GetHeader("name"), "carol");
         EXPECT_TRUE(t.serverSays("ASKED carol", "alice:Hi\\x20Carol"));
     }},
    {"ContactDiscovery",
     [](WindowActionsE2E& t) {
         groups::ContactDiscoveryController controller(t.alerts);
         controller.setView(&t.windows);
         t.windows.field = QStringLiteral("carol");
         controller.onSearchButton();
         ASSERT_TRUE(t.pumpUntil([&] { return !controller.searching(); }));
         // This is the first web request of the test, hence index 0. The fields left empty and the
         // age and gender tags of 0 are not sent, so the nickname stands alone.
         EXPECT_TRUE(t.serverSays("WEBPARAMS 0", "nickname=carol"));
         ASSERT_EQ(controller.results().size(), 1U);
         EXPECT_EQ(controller.results()[0]->nickname, "Carol");
         // The one found is added from the same window.
         controller.onSearchResultsDoubleClick(0);
         // The view returns this as the message of the request. It has to be set before
         // addContact(), which reads it.
         t.windows.description = QStringLiteral("Found you");
         controller.addContact();
         EXPECT_EQ(t.received("CONTACT ADD").GetHeader("target-id"), "2003");
         EXPECT_TRUE(t.serverSays("ASKED carol", "alice:Found\\x20you"));
         controller.setView(nullptr);
     }},
    {"CreateGroup",
     [](WindowActionsE2E& t) {
         SilentWebApi lists;
         groups::CreateGroupController controller(t.alerts, lists);
         controller.setView(&t.windows);
         controller.windowDidLoad();
         t.windows.field = QStringLiteral("Night Owls");
         controller.createButtonPressed();
         // The sheet comes up only after the server has answered. If it does not, the failure
         // shows the text of the last alert, if there is one.
         ASSERT_TRUE(t.pumpUntil([&] { return t.windows.complete.up; }))
             << (t.alerts.alerts().empty() ? "" : t.alerts.alerts().back().informativeText)
                    .toStdString();
         const std::string state = t.ok(t.server.command("WEBSTATE"));
         EXPECT_EQ(state.rfind("created=", 0), 0U) << state;
         // A space right after the equals sign means an empty list. The test only asks that
         // something was created and does not fix the new group's id.
         EXPECT_NE(state.rfind("created= ", 0), 0U) << "no group was created: " << state;
         controller.setView(nullptr);
     }},
    {"StorePremiumGroup",
     [](WindowActionsE2E& t) {
         ASSERT_TRUE(t.credits(1000));
         qvtest::FakeWebApiClient lists;
         store::StoreWindowController store(t.alerts, lists);
         store.windowDidLoad(t.windows);
         store.tabSelected(1);
         // The price comes from the server's "product" endpoint.
         ASSERT_TRUE(t.pumpUntil([&] { return store.premiumPriceKnown(); }));
         EXPECT_EQ(store.premiumGroupCost(), 500);
         const auto& groups = store.eligibleGroups(store::StorePane::PremiumGroups);
         ASSERT_EQ(groups.size(), 1U);
         ASSERT_EQ(groups[0]->groupName(), "hikers");
         // The view does not open a real pop-up, so the test writes the index that the controller
         // reads back when the button is pressed. Index 0 is hikers, the only eligible group.
         t.windows.chosen[Windows::index(store::StorePane::PremiumGroups)] = 0;
         store.onPurchasePremiumGroupButton();
         ASSERT_EQ(t.alerts.alerts().back().message, "Confirm Your Purchase");
         ASSERT_TRUE(t.alerts.answer(0)) << "Buy";
         EXPECT_TRUE(t.windows.progress.up);
         EXPECT_EQ(t.nextAlert(1), "Success");
         EXPECT_FALSE(t.windows.progress.up);
         // Alice's id, the product and the group that the purchase is for. In the message-pack
         // test the same list reads 2001:61:2002, with the pack's productId and bob.
         EXPECT_EQ(t.webState("purchases"), "2001:1:300");
         // 1000 credits less the price of 500. The new balance reaches the client apart from the
         // success alert, so it is polled.
         EXPECT_TRUE(t.pumpUntil([] { return store::StoreWindowController::balance() == 500; }));
     }},
    {"StoreMessagePackForAContact",
     [](WindowActionsE2E& t) {
         ASSERT_TRUE(t.credits(1000));
         int announced = 0;
         // The subscription has to stay in scope until the end of the test for the counter to keep
         // working.
         const auto heard = api::ScopedSubscription::Event(store::kMessagePackPurchasedNotification,
                                                           [&] { ++announced; });
         qvtest::FakeWebApiClient lists;
         store::StoreWindowController store(t.alerts, lists);
         store.windowDidLoad(t.windows);
         store.tabSelected(4);
         ASSERT_EQ(lists.calls().size(), 1U);
         EXPECT_EQ(lists.calls()[0].fields,
                   (ui::WebApiClient::Fields{{"product_type_id", "6"}, {"user_id", "2001"}}));
         ASSERT_TRUE(lists.replyBody(kPacksOnSale));
         ASSERT_EQ(store.products(store::StorePane::MessagePacks).size(), 1U);
         // The pack goes to bob, chosen among the recipients.
         const auto& recipients = t.windows.popUps[Windows::index(store::StorePane::MessagePacks)];
         // Stays -1 when bob is not offered, which the check after the loop catches. That check
         // also demands at least two entries ahead of him in the pop-up.
         int bob = -1;
         for (std::size_t i = 0; i < recipients.size(); ++i) {
             if (recipients[i].tag == kBob) {
                 bob = static_cast<int>(i);
                 EXPECT_EQ(recipients[i].title, "(2002) Bob");
             }
         }
         ASSERT_GT(bob, 1);
         // The row is set before the controller is told of the selection, because it reads the row
         // back through the view. The same goes for the recipient and the purchase button.
         t.windows.rows[Windows::index(store::StorePane::MessagePacks)] = 0;
         store.messagePackSelected(0);
         t.windows.chosen[Windows::index(store::StorePane::MessagePacks)] = bob;
         store.onPurchaseMessagePackButton();
         ASSERT_EQ(t.alerts.alerts().back().informativeText,
                   "Do you want to buy this item for 120 credits?");
         ASSERT_TRUE(t.alerts.answer(0)) << "Buy";
         EXPECT_EQ(t.nextAlert(1), "Success");
         EXPECT_EQ(t.webState("purchases"), "2001:61:2002");
         // 1000 credits less the 120 that kPacksOnSale gives as the price, the same number as in
         // the question above.
         EXPECT_TRUE(t.pumpUntil([] { return store::StoreWindowController::balance() == 880; }));
         // Announced to the chat windows, and the list asked for again.
         EXPECT_EQ(announced, 1);
         // The first request came from opening the tab, the second from the finished purchase.
         EXPECT_EQ(lists.calls().size(), 2U);
     }},
    {"MessagePackSend",
     [](WindowActionsE2E& t) {
         PackPanel panel(t.alerts, myService(), contact(kBob));
         int written = 0;
         // The panel plays all three parts, as view, chat window and web access, so the
         // controller's effects can be read from one object.
         media::MessagePackTrayController tray(panel, panel, panel,
                                               [&](Q::Message* /*message*/) { ++written; });
         int announced = 0;
         const auto heard =
             api::ScopedSubscription::Event("messages.new.richmessage", [&] { ++announced; });
         tray.requestMessagePackList();
         ASSERT_TRUE(panel.reply(kOwnedPacks));
         // The two packs of kOwnedPacks, with the tray's own "Get More" entry in front. Greetings
         // is therefore at index 1 and Celebrations at index 2.
         ASSERT_EQ(tray.messagePacks().size(), 3U) << "Get More, Greetings, Celebrations";
         tray.messagePackChosen(tray.messagePacks()[1]);
         // Choosing the pack asks for its entries with a new request. reply() returns false if
         // that request was never made, so this line checks that too.
         ASSERT_TRUE(panel.reply(kGreetings));
         ASSERT_EQ(panel.page, media::MessagePackTrayView::kEntriesPage);
         tray.sendCurrentMessage();
         EXPECT_FALSE(panel.trayOpen);
         // The request reaches the server once the client's queue has sent it.
         const std::string sent =
             "format=json&action=quorvane.message.pack.entry.send&message_entry_id=101"
             "&message_content=%7B%7D&target_id=2002";
         EXPECT_TRUE(t.pumpUntil([&] { return t.lastQuery("api") == sent; })) << t.lastQuery("api");
         // The log's pending message becomes the service's rich message.
         ASSERT_EQ(panel.log.size(), 1U);
         VX_MESSAGEDATA record{};
         // The message already in the log is read again on each poll until the service's answer
         // has filled it in; no second message is added for it.
         ASSERT_TRUE(t.pumpUntil([&] {
             api::VX_GetMessageInfo(panel.log[0], &record);
             return record.isComplete;
         }));
         // The text is built from pointer and length, so it does not rely on a terminating zero in
         // the data.
         EXPECT_NE(std::string(record.pData, record.cbData).find("Hello there!"),
                   std::string::npos);
         // Alice's id, the entry and bob's id come first, matching message_entry_id and target_id
         // in the request.
         EXPECT_EQ(t.webState("sent"), "2001:101:2002:0");
         EXPECT_FALSE(panel.mask);
         EXPECT_EQ(written, 1);
         EXPECT_EQ(announced, 1);
         EXPECT_TRUE(t.alerts.alerts().empty());
     }},
    {"MessagePackCancel",
     [](WindowActionsE2E& t) {
         PackPanel panel(t.alerts, myService(), contact(kBob));
         // The callback for written messages is empty, as nothing is sent in this test.
         media::MessagePackTrayController tray(panel, panel, panel, {});
         tray.requestMessagePackList();
         ASSERT_TRUE(panel.reply(kOwnedPacks));
         ASSERT_EQ(tray.messagePacks().size(), 3U);
         // "Celebrations" has expired: not renewed, but taken off the tray.
         tray.messagePackChosen(tray.messagePacks()[2]);
         ASSERT_EQ(t.alerts.alerts().back().message, "Expired");
         ASSERT_TRUE(t.alerts.answer(1)) << "No";
         // The second question is not up as soon as the first is answered, so the clock is moved
         // on before looking for it.
         t.passSeconds(1);
         ASSERT_EQ(t.alerts.alerts().back().message, "Remove from Tray?");
         ASSERT_TRUE(t.alerts.answer(0)) << "Yes";
         // Once the server agreed, the list comes again past the cache.
         ASSERT_TRUE(t.pumpUntil([&] { return panel.gets.size() == 2; }));
         EXPECT_EQ(t.lastQuery("api"),
                   "format=json&action=quorvane.message.pack.cancel&message_pack_id=2");
         // Exactly one cached reply was dropped, and it was the one for the URL of the repeated
         // request. Otherwise the old list, with the expired pack, could come back from the cache.
         EXPECT_EQ(panel.removed, std::vector<QUrl>{panel.gets[1].url});
         EXPECT_EQ(t.alerts.alerts().size(), 2U);
     }},
    {"LocationSettingsShare",
     [](WindowActionsE2E& t) {
         locationui::ApiLocationPlugin plugin;
         locationui::LocationWindowController window(plugin);
         window.setView(&t.windows);
         window.windowDidLoad();
         ASSERT_FALSE(t.windows.sharing);
         // Stands for the user ticking the box; the controller reads it back when the settings are
         // saved.
         t.windows.sharing = true;
         window.onSaveButton();
         EXPECT_TRUE(t.windows.closed);
         EXPECT_EQ(api::VX_GetLocationMode(), 2);
         // The device finds alice; the first report goes ten seconds later.
         t.positions.pushToAll(kLatitude, kLongitude, 10.0);
         // Moves the clock to the moment when the first report is due. The position has to be
         // pushed before that, or the report would have nothing to carry.
         t.passSeconds(10);
         t.ok(t.server.command("PLSWAIT 20000 1"));
         std::string seen;
         EXPECT_TRUE(t.pumpUntil([&] {
             seen = t.ok(t.server.command("PLSSEEN"));
             // Searched for and not compared as a whole, so other text in the server's answer does
             // not matter.
             return seen.find(kPositionReport) != std::string::npos;
         })) << seen;
         window.setView(nullptr);
     }},
};

INSTANTIATE_TEST_SUITE_P(Actions, WindowActionsE2E, ::testing::ValuesIn(kActions),
                         [](const ::testing::TestParamInfo<WindowAction>& row) {
                             // Gives each test its row's name, so one action can be run alone with
                             // a filter; without it GoogleTest would number the rows.
                             return std::string(row.param.name);
                         });

} // namespace
