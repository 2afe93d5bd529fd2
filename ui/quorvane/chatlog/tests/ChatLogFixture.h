#pragma once

#include "core/api/DataStoreObjects.h"
#include "tests/support/FakeTimerService.h"
#include "tests/support/TempFolder.h"
#include "ui/common/AvatarPictureCache.h"
#include "ui/quorvane/chatlog/ChatLogController.h"
#include "ui/quorvane/chatlog/ChatLogEnvironment.h"
#include "ui/quorvane/chatlog/ChatLogView.h"
#include "ui/quorvane/chatlog/MemoryChatLogPage.h"
#include "ui/quorvane/chatlog/VoiceRx.h"
#include "ui/quorvane/peercontent/PeerContentRoom.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ServiceHandle;

namespace Q {
class Contact;
class Contactable;
class Group;
class Message;
} // namespace Q

namespace qvtest {

// A desktop that records what the log asks of it, with a fixed clock in a fixed zone.
class FakeChatLogEnvironment final : public chatlog::ChatLogEnvironment {
public:
    explicit FakeChatLogEnvironment(const std::string& folder);

    [[nodiscard]] QDateTime now() const override { return nowValue; }
    [[nodiscard]] QTimeZone timeZone() const override { return zone; }
    void openURL(const QUrl& url) override { opened.push_back(url); }
    void openJoinGroupWindow(const QString& name) override { joinWindows.push_back(name); }
    [[nodiscard]] std::unique_ptr<chatlog::VoiceRx> makeVoicePlayer() override;
    [[nodiscard]] QString thumbnailCacheFolder() override { return cacheFolder; }
    [[nodiscard]] QString previewFolder() override { return previewFolderPath; }
    void runPictureWork(std::function<void()> work, std::function<void()> done) override {
        pictureWork.emplace_back(std::move(work), std::move(done));
    }
    // Cleans at once, unless `deferMarkup` keeps the work in `markupWork` for the test to run.
    void runMarkupWork(std::function<void()> work, std::function<void()> done) override {
        if (!deferMarkup) {
            ChatLogEnvironment::runMarkupWork(std::move(work), std::move(done));
            return;
        }
        markupWork.emplace_back(std::move(work), std::move(done));
    }
    // Records the fetch for the test to answer, unless `realFetches` sends it with the HTTP
    // library as the program does.
    void fetchPicture(const QUrl& url, std::function<void(const QByteArray&)> done) override {
        if (realFetches) {
            ChatLogEnvironment::fetchPicture(url, std::move(done));
            return;
        }
        fetches.emplace_back(url, std::move(done));
    }
    // Marks in the file "WithheldMessages" of the folder, read when first asked for: another
    // environment on the same folder is the program started again.
    [[nodiscard]] peercontent::PeerContentRoom& peerContent() override { return room; }
    // Runs the picture work asked for so far, in order, each piece on a thread of its own and
    // then its done on the calling thread, as the picture queue and the main loop would;
    // returns how many pieces ran.
    int finishPictureWork();

    bool deferMarkup = false;
    std::vector<std::pair<std::function<void()>, std::function<void()>>> markupWork;
    QDateTime nowValue;
    QTimeZone zone;
    QString cacheFolder;
    QString previewFolderPath;
    QString withheldPath;
    peercontent::PeerContentRoom room{withheldPath};
    std::vector<QUrl> opened;
    std::vector<QString> joinWindows;
    std::vector<std::pair<std::function<void()>, std::function<void()>>> pictureWork;
    std::vector<std::pair<QUrl, std::function<void(const QByteArray&)>>> fetches;
    bool realFetches = false;
    // The players made, in order; each records its payloads and whether it started.
    struct Player final : chatlog::VoiceRx {
        void setSpeexData(const QByteArray& payload) override { payloads.push_back(payload); }
        void setDelegate(chatlog::VoiceRxDelegate* value) override { delegate = value; }
        void start() override { started = true; }
        std::vector<QByteArray> payloads;
        chatlog::VoiceRxDelegate* delegate = nullptr;
        bool started = false;
    };
    std::vector<Player*> players;
    // Set: no player can be made, as without a sound output.
    bool noPlayer = false;
    ui::AvatarPictureCache& avatarPictures() override {
        return pictures != nullptr ? *pictures : ChatLogEnvironment::avatarPictures();
    }
    // The test's decoded avatars; the program's shared ones when unset.
    ui::AvatarPictureCache* pictures = nullptr;
};

// The chat window's side of the log, recording the calls.
class FakeChatLogController final : public chatlog::ChatLogController, public chatlog::JoinHelper {
public:
    void chatLogLoaded() override;
    void downloadMessageHistory(int count, int row) override { downloads.emplace_back(count, row); }
    [[nodiscard]] int nHistoryDownloadRow() const override { return historyRow; }
    chatlog::JoinHelper& joinHelper() override { return *this; }
    void setGroupName(const QString& name) override { helperName = name; }
    void joinGroup() override { helperJoins.push_back(helperName); }

    chatlog::ChatLogView* view = nullptr;
    int loadedCalls = 0;
    int historyRow = 0;
    // Stored messages the window appends when the page has loaded.
    std::vector<Q::Message*> stored;
    std::vector<std::pair<int, int>> downloads;
    QString helperName;
    std::vector<QString> helperJoins;
};

// A fresh data store, the user's own account with its own contact, fake timers, and a log on
// a page kept in memory.
class ChatLogFixture : public ::testing::Test {
protected:
    ChatLogFixture();
    ~ChatLogFixture() override;

    // A contact of the user's account.
    Q::Contact* makeContact(long long id, const char* nickname, std::int32_t privileges = 0);
    // A group in the data store.
    Q::Group* makeGroup(long long id, const char* name);
    // A complete message (reference held by the fixture); null sender for the user's own.
    Q::Message* makeMessage(Q::Contactable* sender, Q::Contactable* target, const char* type,
                            const QByteArray& payload, int deliveryType = 1,
                            long long serverTime = 0);
    // Loads the page and lets it finish.
    void loadPage();
    // The row element of an item.
    [[nodiscard]] const ui::DomNode& rowOf(std::size_t index) const { return page.row(index); }
    [[nodiscard]] chatlog::ChatLogPageClient& bridge() { return *page.client(); }

    TempFolder folder{"qv-chatlog"};
    std::optional<vexilon::DataStoreObjects> store;
    FakeTimerService timers;
    ServiceHandle* myService = nullptr;
    Q::Contact* me = nullptr;
    std::unique_ptr<FakeChatLogEnvironment> environment;
    chatlog::MemoryChatLogPage page;
    FakeChatLogController controller;
    std::unique_ptr<chatlog::ChatLogView> view;
    // Calls of "Messaging/Chat/Group" and "Connection/AdvertAction".
    std::vector<Q::Group*> openedGroups;
    std::vector<std::string> adverts;

private:
    std::vector<Q::Contact*> contacts_;
    std::vector<Q::Group*> groups_;
    std::vector<Q::Message*> messages_;
};

} // namespace qvtest
