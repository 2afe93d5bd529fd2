/*
 * Builds the surroundings a chat log needs under test and takes them down again. The fixture sets
 * up defaults, data store, timers, an account and its own contact, registers handlers that record
 * calls in its vectors, and last makes the view on a page kept in memory. Messages go from
 * makeMessage to the view and show up as rows of the page, while picture work the log asks for
 * waits in a queue until a test runs it. Contacts, groups and messages made here are kept in
 * lists, so that the destructor can release them once the view has gone.
 */
#include "ui/quorvane/chatlog/tests/ChatLogFixture.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/AutoreleasePool.h"
#include "core/api/Contact.h"
#include "core/api/Data.h"
#include "core/api/FunctionNames.h"
#include "core/api/Group.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/Bindings.h"
#include "tests/support/TestApplication.h"

#include <QGuiApplication>

#include <filesystem>
#include <thread>

namespace qvtest {

namespace {

// The context is the address of the fixture's contact pointer, so the pointer is read at the time
// of the call and returned as an integer.
std::size_t myHandle(void* context, void* /*argument*/) {
    return reinterpret_cast<std::size_t>(*static_cast<Q::Contact**>(context));
}

std::size_t openGroup(void* context, void* argument) {
    static_cast<std::vector<Q::Group*>*>(context)->push_back(static_cast<Q::Group*>(argument));
    return 1;
}

struct AdAction {
    const char* impressionId = nullptr;
};

// A null id is recorded as "(null)", because a std::string must not be made from a null pointer.
std::size_t advertAction(void* context, void* argument) {
    const auto* action = static_cast<AdAction*>(argument);
    static_cast<std::vector<std::string>*>(context)->push_back(
        action->impressionId ? action->impressionId : "(null)");
    return 1;
}

} // namespace

// The clock stands at 15:30 in a zone 3600 seconds east of UTC. Both folder paths end in a slash,
// so a file name can be appended to them directly.
FakeChatLogEnvironment::FakeChatLogEnvironment(const std::string& folder)
    : nowValue(QDateTime(QDate(2024, 3, 10), QTime(15, 30), QTimeZone(3600))),
      zone(QTimeZone(3600)), cacheFolder(QString::fromStdString(folder) + "/cache/"),
      previewFolderPath(QString::fromStdString(folder) + "/preview/"),
      withheldPath(QString::fromStdString(folder) + "/WithheldMessages") {
    std::filesystem::create_directories(cacheFolder.toStdString());
    std::filesystem::create_directories(previewFolderPath.toStdString());
}

int FakeChatLogEnvironment::finishPictureWork() {
    int count = 0;
    while (!pictureWork.empty()) {
        // The pair is moved out and erased before it runs, so work that a done callback adds is
        // found by the loop and counted in the same call. Joining at once keeps the order and lets
        // done see what the work wrote.
        auto [work, done] = std::move(pictureWork.front());
        pictureWork.erase(pictureWork.begin());
        std::thread(std::move(work)).join();
        if (done) {
            done();
        }
        ++count;
    }
    return count;
}

// The caller owns the player and the list keeps a plain pointer, valid while the log holds the
// player. With noPlayer set, nothing is recorded.
std::unique_ptr<chatlog::VoiceRx> FakeChatLogEnvironment::makeVoicePlayer() {
    if (noPlayer) {
        return nullptr;
    }
    auto player = std::make_unique<Player>();
    players.push_back(player.get());
    return player;
}

void FakeChatLogController::chatLogLoaded() {
    ++loadedCalls;
    // The indicator goes in first and takes row 0, so the messages of a loaded log start at row 1.
    view->addHistoryScrollIndicator();
    for (Q::Message* message : stored) {
        view->addMessage(message);
    }
}

// The store comes before the service, and the service before the contact whose record names it.
// The page is not loaded here, which leaves a test free to prepare first.
ChatLogFixture::ChatLogFixture() {
    qvtest::testApplication<QGuiApplication>();
    platform::UserDefaults::setStandard(
        std::make_unique<platform::UserDefaults>(folder.path() + "/quorvane.ini"));
    store.emplace();
    platform::bindTimers(&timers);
    myService = api::VX_GetMyService();
    VX_SERVICEDATA serviceRecord;
    serviceRecord.uFlags =
        VX_SERVICEDATA::kUserName | VX_SERVICEDATA::kNickName | VX_SERVICEDATA::kOnlineStatus;
    serviceRecord.szUserName = "me";
    serviceRecord.szNickName = "Myself";
    serviceRecord.nOnlineStatus = 1;
    api::VX_UpdateService(myService, &serviceRecord);
    me = makeContact(1, "Myself");
    api::VX_RegisterFunction(api::ServiceFunctionName(myService, "GetMyHandle").c_str(), &myHandle,
                             &me);
    api::VX_RegisterFunction("Messaging/Chat/Group", &openGroup, &openedGroups);
    api::VX_RegisterFunction("Connection/AdvertAction", &advertAction, &adverts);

    environment = std::make_unique<FakeChatLogEnvironment>(folder.path());
    view = std::make_unique<chatlog::ChatLogView>(page, *environment);
    controller.view = view.get();
    view->setController(&controller);
}

// The view goes first, while the messages, contacts and store it works on still exist. A test may
// have reset it already, which makes this first step do nothing.
ChatLogFixture::~ChatLogFixture() {
    view.reset();
    for (Q::Message* message : messages_) {
        api::VX_ReleaseMessage(message);
    }
    for (Q::Group* group : groups_) {
        api::VX_ReleaseGroup(group);
    }
    for (Q::Contact* contact : contacts_) {
        api::VX_ReleaseContact(contact);
    }
    api::VX_ReleaseService(myService);
    platform::bindTimers(nullptr);
    store.reset();
    platform::UserDefaults::setStandard(nullptr);
}

Q::Contact* ChatLogFixture::makeContact(long long id, const char* nickname,
                                        std::int32_t privileges) {
    VX_CONTACTDATA record;
    record.uFlags = VX_CONTACTDATA::kContactId | VX_CONTACTDATA::kService |
                    VX_CONTACTDATA::kNickname | VX_CONTACTDATA::kUsername |
                    VX_CONTACTDATA::kPrivileges;
    record.contactId = id;
    record.hService = myService;
    record.szNickname = nickname;
    record.szUsername = nickname;
    record.privileges = privileges;
    Q::Contact* contact = api::VX_CreateContact(&record);
    contacts_.push_back(contact);
    return contact;
}

Q::Group* ChatLogFixture::makeGroup(long long id, const char* name) {
    Q::Group* group = api::VX_GetGroup(id, true);
    VX_GROUPDATA record;
    record.uFlags = VX_GROUPDATA::kName | VX_GROUPDATA::kService;
    record.szName = name;
    record.hService = myService;
    api::VX_UpdateGroup(group, &record);
    groups_.push_back(group);
    return group;
}

// Needs the environment, whose clock gives the local time: one minute before now, so rows show
// 15:29. A null sender leaves the source out of the record altogether.
Q::Message* ChatLogFixture::makeMessage(Q::Contactable* sender, Q::Contactable* target,
                                        const char* type, const QByteArray& payload,
                                        int deliveryType, long long serverTime) {
    VX_MESSAGEDATA record;
    record.uFlags = VX_MESSAGEDATA::kTarget | VX_MESSAGEDATA::kType | VX_MESSAGEDATA::kData |
                    VX_MESSAGEDATA::kComplete | VX_MESSAGEDATA::kDeliveryType |
                    VX_MESSAGEDATA::kServerTime | VX_MESSAGEDATA::kLocalTime;
    if (sender != nullptr) {
        record.uFlags |= VX_MESSAGEDATA::kSource;
        record.hSource = sender;
    }
    record.hTarget = target;
    record.szType = type;
    record.pData = payload.constData();
    record.cbData = static_cast<std::uint64_t>(payload.size());
    record.isComplete = true;
    record.deliveryType = deliveryType;
    record.tvServerTime.tv_sec = serverTime;
    record.tvLocalTime.tv_sec = environment->nowValue.toSecsSinceEpoch() - 60;
    Q::Message* message = api::VX_CreateMessage(&record);
    if (deliveryType == 0) {
        // The user's own messages count as acknowledged.
        VX_MESSAGEDATA acked;
        acked.uFlags = VX_MESSAGEDATA::kAcked;
        acked.out_cbAcked = record.cbData;
        api::VX_UpdateMessage(message, &acked);
    }
    messages_.push_back(message);
    return message;
}

void ChatLogFixture::loadPage() {
    view->awakeFromNib();
    page.finishLoading();
}

} // namespace qvtest
