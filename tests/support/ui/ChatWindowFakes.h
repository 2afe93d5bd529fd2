#pragma once

#include "tests/support/ui/LocationSharingFakes.h"
#include "tests/support/ui/PickerFakes.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/AvatarPictureCache.h"
#include "ui/quorvane/chat/ChatLog.h"
#include "ui/quorvane/chat/ChatLogViewAdapter.h"
#include "ui/quorvane/chat/ChatWindowDesktop.h"
#include "ui/quorvane/chat/ChatWindowView.h"
#include "ui/quorvane/chat/ComposePanels.h"
#include "ui/quorvane/chat/PushToTalk.h"
#include "ui/quorvane/chatlog/ChatLogController.h"
#include "ui/quorvane/chatlog/ChatLogEnvironment.h"
#include "ui/quorvane/chatlog/ChatLogView.h"
#include "ui/quorvane/chatlog/MemoryChatLogPage.h"
#include "ui/quorvane/lists/contacts/ContactListController.h"
#include "ui/quorvane/lists/contacts/ContactListOutline.h"
#include "ui/quorvane/media/MediaTrayController.h"

#include <sys/time.h>

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Q {
class Message;
} // namespace Q

namespace chattest {

// A chat log kept as a list of rows: 'B' a history button, 'P' a placeholder, 'M' a message
// appended, 'H' a downloaded history message. Its history rows follow the log view's rules.
class FakeChatLog final : public chat::ChatLog {
public:
    struct Row {
        char kind = 'M';
        Q::Message* message = nullptr;
    };

    ~FakeChatLog() override;

    void setController(chatlog::ChatLogController* controller) override {
        controller_ = controller;
    }
    void load() override { ++loads; }
    void addMessage(Q::Message* message) override;
    void addHistoryMessage(Q::Message* message) override;
    void addHistoryPlaceholder() override;
    void popHistoryPlaceholder() override;
    void removeHistoryButton() override;
    void addHistoryScrollIndicator(int discontinuity) override;
    void scrollToBottom() override {}
    void followNewRows() override {}
    [[nodiscard]] timeval timestampAfterRow(int row, int* skip) const override;
    [[nodiscard]] std::size_t itemCount() const override { return rows.size(); }
    void windowWillClose() override;

    // The rows' kinds, as "BMMPP".
    [[nodiscard]] std::string kinds() const;
    // The payloads of the message rows, in row order.
    [[nodiscard]] std::vector<std::string> payloads() const;
    [[nodiscard]] chatlog::ChatLogController* controller() const { return controller_; }

    std::vector<Row> rows;
    int loads = 0;
    bool closed = false;

private:
    [[nodiscard]] std::size_t historyRow() const;
    void clear();

    chatlog::ChatLogController* controller_ = nullptr;
};

// The desktop of the log view: a fixed clock, nothing opened, no voice player.
class QuietLogEnvironment final : public chatlog::ChatLogEnvironment {
public:
    [[nodiscard]] QDateTime now() const override;
    [[nodiscard]] QTimeZone timeZone() const override { return QTimeZone::utc(); }
    void openURL(const QUrl& /*url*/) override {}
    void openJoinGroupWindow(const QString& /*groupName*/) override {}
    [[nodiscard]] std::unique_ptr<chatlog::VoiceRx> makeVoicePlayer() override;
    [[nodiscard]] QString thumbnailCacheFolder() override { return QString(); }
    [[nodiscard]] QString previewFolder() override { return QString(); }
    ui::AvatarPictureCache& avatarPictures() override {
        return pictures != nullptr ? *pictures : ChatLogEnvironment::avatarPictures();
    }
    // The test's decoded avatars; the program's shared ones when unset.
    ui::AvatarPictureCache* pictures = nullptr;
};

// The log view of the chat log parts on a page kept in memory.
struct MemoryLog {
    QuietLogEnvironment environment;
    chatlog::MemoryChatLogPage page;
    chatlog::ChatLogView view{page, environment};
    chat::ChatLogViewAdapter adapter{view};

    // The rows as the kinds of FakeChatLog ('B', 'P', 'M') and the message payloads.
    [[nodiscard]] std::string kinds() const;
    [[nodiscard]] std::vector<std::string> payloads() const;
};

// The media tray's window, tray and pack panel in one, with what the tray asked of them.
class FakeMediaTray final : public media::MediaTrayHost,
                            public media::MediaTrayView,
                            public media::MessagePackPanel {
public:
    static constexpr int kTrayHeight = 150;
    static constexpr int kBarHeight = 44;

    void resizeTextFieldToFit() override {}
    [[nodiscard]] int composerBarHeight() const override { return kBarHeight; }
    void resizeGutterToHeight(int height) override { gutter = height; }
    void setComposerBarEnabled(bool enabled) override { composerEnabled = enabled; }
    [[nodiscard]] int trayHeight() const override { return kTrayHeight; }
    // The slide takes no time, so the gutter follows at once.
    double animateFrames(int trayOriginY, int /*composerBarOriginY*/) override;
    void setEmoticonPanelHidden(bool hidden) override { emoticonsHidden = hidden; }
    double setPanelAlphas(double /*packAlpha*/, double /*emoticonAlpha*/,
                          bool /*animated*/) override {
        return 0.0;
    }
    void requestMessagePackListAndClearCache(bool /*clear*/) override { ++packListRequests; }
    [[nodiscard]] int selectedTabIndex() const override { return 0; }

    // Where the tray's top is, measured up from the window's bottom: 150 in, 0 out.
    int trayTop = 0;
    int gutter = kBarHeight;
    int slides = 0;
    bool composerEnabled = true;
    bool emoticonsHidden = true;
    int packListRequests = 0;
};

// The member list's view in a fake drawer: what the list asked of it.
class FakeMemberListView final : public lists::ContactListView, public lists::ContactListOutline {
public:
    lists::ContactListOutline& outline() override { return *this; }
    void dataSourceChanged(lists::ContactListSource* newSource) override { source = newSource; }
    void setNavigationTitle(const QString& /*title*/) override {}
    void hideNavigationBar() override { navigationBarHidden = true; }
    void setSearchViewHidden(bool /*hidden*/) override {}
    void setSearchLabelText(const QString& /*text*/) override {}
    [[nodiscard]] double widthOfSearchText(const QString& text) const override {
        return static_cast<double>(text.size());
    }
    [[nodiscard]] double viewWidth() const override { return 240.0; }
    void setSearchViewGeometry(int /*x*/, int /*width*/, int /*height*/) override {}
    void popUpDropDownMenu(const QString& /*title*/,
                           const std::vector<lists::ContactListMenuItem>& /*items*/) override {}
    void reloadData() override { ++reloads; }
    void expandSection(const lists::ContactListSection& /*section*/) override {}
    void setNeedsDisplay() override {}

    lists::ContactListSource* source = nullptr;
    bool navigationBarHidden = false;
    int reloads = 0;
};

// The window as the controller drives it, kept as plain state.
class FakeChatWindowView final : public chat::ChatWindowView {
public:
    FakeChatWindowView() = default;
    ~FakeChatWindowView() override;
    chat::ChatLog& chatLog() override {
        return memory != nullptr ? static_cast<chat::ChatLog&>(memory->adapter) : log;
    }
    void showWindow() override;
    void showMiniaturised() override;
    [[nodiscard]] bool isMiniaturised() const override { return miniaturised; }
    void requestUserAttention() override { ++attentionRequests; }
    void performClose() override;
    [[nodiscard]] const void* windowHandle() const override { return this; }
    void setTargetDetails(const QString& newTitle, const QImage& image) override;
    void setComposePanels(const chat::ComposePanels& newPanels) override { panels = newPanels; }
    [[nodiscard]] QString dockBadgeLabel() const override { return badge; }
    void setDockBadgeLabel(const QString& label) override { badge = label; }
    [[nodiscard]] QString composerText() const override { return text; }
    void setComposerText(const QString& newText) override { text = newText; }
    void focusComposerAtEnd() override { ++focusRequests; }
    void setDrawerContent(lists::ContactListController& list) override;
    void setDrawerContentSizes(QSize minimum, QSize maximum, QSize size) override {
        drawerSizes = {minimum, maximum, size};
    }
    bool toggleDrawer() override { return drawerOpen = !drawerOpen; }
    void setSidebarImage(const QString& imageName) override { sidebarImage = imageName; }
    media::MediaTrayHost& mediaTrayHost() override { return tray; }
    media::MediaTrayView& mediaTrayView() override { return tray; }
    media::MessagePackPanel& messagePackPanel() override { return tray; }

    // Takes the window out of the dock, as the user does.
    void deminiaturise();

    FakeChatLog log;
    // When set, the window's log is the real log view.
    std::unique_ptr<MemoryLog> memory;
    chat::ChatWindowController* owner = nullptr;
    bool visible = false;
    bool miniaturised = false;
    int showRequests = 0;
    int attentionRequests = 0;
    int focusRequests = 0;
    QString title;
    bool hasImage = false;
    QImage image;
    chat::ComposePanels panels;
    QString badge;
    QString text;
    bool drawerOpen = false;
    // The drawer's list, how often a list was put in, and its sizes (minimum, maximum, size).
    lists::ContactListController* memberList = nullptr;
    int drawerContents = 0;
    FakeMemberListView memberListView;
    std::vector<QSize> drawerSizes;
    QString sidebarImage;
    FakeMediaTray tray;
};

// A recorder whose frames the test delivers.
class FakeVoiceRecorder final : public chat::VoiceTx {
public:
    ~FakeVoiceRecorder() override;
    void setDelegate(chat::VoiceTxDelegate* newDelegate) override { delegate = newDelegate; }
    void setRecording(bool on) override { recording = on; }
    void stop() override { stopped = true; }

    // Delivers one frame to the delegate.
    void frame(const std::string& bytes);

    chat::VoiceTxDelegate* delegate = nullptr;
    bool recording = false;
    bool stopped = false;
    bool* destroyed = nullptr;
};

class FakeJoinHelper final : public chatlog::JoinHelper {
public:
    void setGroupName(const QString& name) override { groupName = name; }
    void joinGroup() override { ++joins; }
    QString groupName;
    int joins = 0;
};

// A picture sheet on a fake window: the photo picker's controller with its open panel, or the
// pickers' common controller for the camera, whose pictures the test puts in the view.
class FakeMediaPicker final : public chat::ChatMediaPicker {
public:
    FakeMediaPicker(ui::AlertPresenter& alerts, bool photo);
    media::MediaPickerController& controller() override { return *controller_; }

    mediatest::FakePhotoPickerView view;
    mediatest::FakePasteboard pasteboard;
    bool* destroyed = nullptr;
    ~FakeMediaPicker() override;

private:
    std::unique_ptr<media::MediaPickerController> controller_;
};

// The location sheet on a fake window; its position sources are the program's (which a test
// binds to fakes).
class FakeLocationSharing final : public chat::ChatLocationSharing {
public:
    FakeLocationSharing() { controller_.awakeFromNib(); }
    media::LocationSharingController& controller() override { return controller_; }

    mediatest::FakeLocationSharingView view;

private:
    media::LocationSharingController controller_{view};
};

// The desktop of the tests: fake views, a recording alert presenter, the push-to-talk
// controller over fake recorders, fake picture sheets, and pictures loaded by the test.
class FakeDesktop final : public chat::ChatWindowDesktop {
public:
    std::unique_ptr<chat::ChatWindowView> makeView(chat::ChatWindowController& owner) override;
    ui::AlertPresenter& alerts() override { return alerts_; }
    std::unique_ptr<chat::PushToTalk> makePushToTalk(chat::PushToTalkHost& host) override;
    std::unique_ptr<chat::VoiceTx> makeVoiceRecorder() override;
    void playQueuedVoiceMessages() override { ++playQueueCalls; }
    std::unique_ptr<chatlog::JoinHelper>
    makeJoinHelper(std::function<const void*()> window) override;
    std::unique_ptr<chat::ChatMediaPicker> makePhotoPicker() override;
    std::unique_ptr<chat::ChatMediaPicker> makeCameraCapture() override;
    std::unique_ptr<chat::ChatLocationSharing> makeLocationSharing() override;
    Q::Message* prepareImageMessage(const QImage& image) override;
    std::shared_ptr<void> loadImage(const QUrl& url,
                                    std::function<void(const QImage&)> done) override;
    ui::AvatarPictureCache& avatarPictures() override {
        return pictures != nullptr ? *pictures : ChatWindowDesktop::avatarPictures();
    }

    ui::RecordingAlertPresenter alerts_;
    // New windows get the real log view on a page in memory.
    bool memoryLogs = false;
    std::vector<FakeChatWindowView*> views;
    std::vector<FakeVoiceRecorder*> recorders;
    std::vector<FakeMediaPicker*> photoPickers;
    std::vector<FakeMediaPicker*> cameras;
    std::vector<FakeLocationSharing*> locationSheets;
    int playQueueCalls = 0;
    // Without one, no recorder can be made.
    bool microphone = true;
    std::vector<QUrl> loads;
    std::function<void(const QImage&)> pendingLoad;
    // The test's decoded avatars; the program's shared ones when unset.
    ui::AvatarPictureCache* pictures = nullptr;
};

} // namespace chattest
