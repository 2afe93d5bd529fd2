#pragma once

#include "core/api/ScopedSubscription.h"
#include "core/libcommon/WeakHandle.h"
#include "platform/foundation/TimerService.h"
#include "ui/quorvane/chat/PushToTalk.h"
#include "ui/quorvane/chatlog/ChatLogController.h"
#include "ui/quorvane/media/LocationSharingController.h"
#include "ui/quorvane/media/MediaPickerController.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct ServiceHandle;

namespace Q {
class Contactable;
class Message;
} // namespace Q

namespace lists {
class ContactListController;
} // namespace lists

namespace media {
class MediaTrayController;
} // namespace media

namespace ui {
class VXDelayedUpdater;
} // namespace ui

namespace chat {

class ChatLocationSharing;
class ChatLog;
class ChatMediaPicker;
class ChatWindowDesktop;
class ChatWindowView;

// One chat window per conversation partner, a contact or a group: it keeps a counted
// reference to its target, shows the conversation in its chat log, hears new messages and
// contact changes, decides whether the user may write, sends what the composer makes and
// fetches older history from the server. Windows are made, found and forgotten only by the
// registry (ChatWindows), which shares the controller with any history request in flight.
// The methods are grouped by topic over three files: the window (ChatWindowController.cpp),
// composing and sending (ChatWindowComposer.cpp) and history (ChatWindowHistory.cpp). Main
// thread only.
class ChatWindowController final : public chatlog::ChatLogController,
                                   public PushToTalkHost,
                                   public media::ComposeMediaDelegate,
                                   public media::LocationSharingDelegate,
                                   public std::enable_shared_from_this<ChatWindowController> {
public:
    // History request states.
    static constexpr int kHistoryIdle = 0;
    static constexpr int kHistorySending = 1;
    static constexpr int kHistoryReceiving = 2;

    // A window on the target (retained while the window lives), its view made and loading.
    [[nodiscard]] static std::shared_ptr<ChatWindowController>
    create(Q::Contactable* target, bool isGroup, ChatWindowDesktop& desktop);
    ~ChatWindowController() override;
    ChatWindowController(const ChatWindowController&) = delete;
    ChatWindowController& operator=(const ChatWindowController&) = delete;

    [[nodiscard]] Q::Contactable* target() const { return target_; }
    [[nodiscard]] bool targetIsGroup() const { return targetIsGroup_; }
    [[nodiscard]] ServiceHandle* service() const { return service_; }
    [[nodiscard]] ChatWindowView& view() const { return *view_; }
    [[nodiscard]] ChatLog& chatLog() const;

    // ---- the window (ChatWindowController.cpp) ----

    void showWindow();
    void showMiniaturised();
    void requestUserAttention();
    void updateTargetDetails();
    [[nodiscard]] bool isReadOnly() const;
    [[nodiscard]] QString readOnlyMessage() const;
    void updateVisibleComposePanels();
    void addMessageToLog(Q::Message* message);
    // The dock badge's number plus one.
    void raiseDockBadge();
    // The sidebar control: opens or closes a group's member drawer, whose member list is made
    // on first use; a contact chat ignores it. Whether the drawer is opening or open now.
    bool toggleContactList();
    // The drawer's member list; null until the drawer is first opened.
    [[nodiscard]] lists::ContactListController* contactListController() const {
        return contactListController_.get();
    }
    // The media tray: the media button and the emoticon button switch between message packs
    // (1), emoticons (2) and closed (0).
    [[nodiscard]] int mode() const;
    void toggleMessagePacks();
    void toggleEmoticons();
    [[nodiscard]] media::MediaTrayController& mediaTray() const { return *mediaTray_; }
    // The window is closing (its close button or Escape).
    void windowWillClose();
    [[nodiscard]] bool isClosed() const { return closed_; }

    // chatlog::ChatLogController
    void chatLogLoaded() override;
    void downloadMessageHistory(int count, int row) override;
    [[nodiscard]] int nHistoryDownloadRow() const override { return nHistoryDownloadRow_; }
    chatlog::JoinHelper& joinHelper() override;
    bool draggingEntered(const QMimeData& data) override;
    bool draggingUpdated(const QMimeData& data) override;
    void draggingExited() override {}
    bool prepareForDragOperation(const QMimeData& data) override;
    bool performDragOperation(const QMimeData& data) override;

    // ---- history (ChatWindowHistory.cpp) ----

    // The newest stored messages: the unread count, at least 50 and at most 250.
    void addStoredMessagesToLog();
    // The newest n stored messages, oldest first, with a history button after each gap: back
    // to the session break, or past it to the oldest unread message. Then the conversation
    // is read.
    void addStoredMessagesToLog(int n);
    // The window is in sight again: the log takes what it held back while it was not.
    void windowDidDeminiaturize();
    // The history button: count placeholders below the row and a request soon; false while
    // offline or while placeholders wait at another row.
    bool downloadMessageHistoryAtRow(int count, int row);
    // The request timer's work: asks the server for the waiting placeholders.
    void requestHistory();
    [[nodiscard]] int nHistoryDownloads() const { return nHistoryDownloads_; }
    [[nodiscard]] int nActiveHistoryDownloads() const { return nActiveHistoryDownloads_; }
    [[nodiscard]] int mesgHistRequestState() const { return mesgHistRequestState_; }
    [[nodiscard]] bool historyTimerRunning() const { return historyTimer_ != 0; }

    // ---- composing and sending (ChatWindowComposer.cpp) ----

    // Return in the composer: its text goes as one "text/plain" message.
    void expandingTextViewOnEnterKey();
    // Binds the message to this conversation, shows it and announces it to the core; the
    // caller keeps its reference.
    void sendMessage(Q::Message* message) override;
    // A picture, location or pack entry made by a composer.
    void composedMessage(Q::Message* message);
    // media::ComposeMediaDelegate: what the photo picker or the camera sheet made.
    void mediaPickerControllerComposedMessage(media::MediaPickerController& picker,
                                              Q::Message* message) override;
    // media::LocationSharingDelegate: the position the location sheet made.
    void locationSharingControllerComposedMessage(media::LocationSharingController& sheet,
                                                  Q::Message* message) override;
    // The photo, camera and location controls: the sheet, made on first use, on this window.
    void showPhotoPicker();
    void showCameraPicker();
    void showLocationComposer();
    [[nodiscard]] media::MediaPickerController& photoPickerController();
    [[nodiscard]] media::MediaPickerController& cameraCaptureController();
    [[nodiscard]] media::LocationSharingController& locationSharingController();
    void emoticonSelected(const QString& code);
    void sendImageAtFilePath(const QString& path);
    // Loads the picture off the main thread; only http and https addresses are fetched.
    void sendImageAtURL(const QUrl& url);
    void sendImage(const QImage& image);

    // ---- the message-pack panel (ChatWindowMessagePacks.cpp) ----

    // The window's alerts, sheets on the window.
    [[nodiscard]] ui::AlertPresenter& alerts();
    // A pack entry on its way: bound to the conversation and shown as any outgoing message
    // is, but not handed to the outgoing queue, since the web service sends it.
    void showOutgoingRichMessage(Q::Message* message);
    void scrollLogToBottom();
    // Writes a finished pack entry to the conversation history.
    static void writeRichMessageToHistory(Q::Message* message);

    // ---- push-to-talk ----

    void audioButtonDown();
    void audioButtonUp();
    [[nodiscard]] PushToTalk& pushToTalk() const { return *pushToTalk_; }

    // PushToTalkHost
    void presentAlert(const ui::Alert& alert) override;
    [[nodiscard]] std::unique_ptr<VoiceTx> makeVoiceRecorder() override;
    void playQueuedVoiceMessages() override;

private:
    ChatWindowController(Q::Contactable* target, bool isGroup, ChatWindowDesktop& desktop);
    void awakeFromNib();
    // Binds the message to this conversation and shows it in the log.
    void showOutgoingMessage(Q::Message* message);
    void onNewMessage(Q::Message* message);
    void onContactChanged(Q::Contactable* changed);
    // The conversation's unread count: the counter's, or the store's when the counter has none.
    [[nodiscard]] int unreadCount() const;
    // The newest stored row of the conversation (0 for none).
    [[nodiscard]] std::int64_t newestStoredRow() const;

    // Which stored rows a load leaves out: those at or before `floor`, which the log shows
    // already, and those after `liveAfter` up to `liveThrough`, which it showed as they came.
    struct StoredRows {
        std::int64_t floor = 0;
        std::int64_t liveAfter = 0;
        std::int64_t liveThrough = 0;
    };
    void addStoredRowsToLog(int n, const StoredRows& rows);
    // While the user cannot see the window the log takes nothing new: it notes the newest
    // stored row, and what is stored after it comes from the store once the window is seen.
    [[nodiscard]] bool logHeldBack() const;
    void holdBackLog();
    // The page has loaded and the window is in sight: the first load, then whatever was
    // held back, each stored message once and in order.
    void catchUpLog();

    static void OnHistoryResponse(void* context, long long* code);
    void historyResponse(long long code);
    void stopHistoryTimer();
    // Ends the request: placeholders still waiting go (and with them, at the end of the
    // server's history, the history button); the window's extra reference goes after the
    // current event.
    void endHistoryRequest(bool noOlderHistory);
    void removeWaitingPlaceholders();

    ChatWindowDesktop& desktop_;
    Q::Contactable* target_ = nullptr;
    ServiceHandle* service_ = nullptr;
    bool targetIsGroup_ = false;
    // Outlives the view, whose drawer shows it.
    std::unique_ptr<lists::ContactListController> contactListController_;
    std::unique_ptr<ChatWindowView> view_;
    // Over the view's tray parts, so it goes before the view.
    std::unique_ptr<media::MediaTrayController> mediaTray_;
    std::unique_ptr<PushToTalk> pushToTalk_;
    std::unique_ptr<chatlog::JoinHelper> joinHelper_;
    std::unique_ptr<ui::VXDelayedUpdater> delayedUpdater_;

    int nHistoryDownloads_ = 0;
    int nActiveHistoryDownloads_ = 0;
    int nHistoryDownloadRow_ = 0;
    int mesgHistRequestState_ = kHistoryIdle;
    platform::TimerId historyTimer_ = 0;
    // The window's extra reference while a history request is under way.
    std::shared_ptr<ChatWindowController> historyKeepAlive_;

    // The picture and location sheets, made on first use; they go before the view, whose
    // window they sit on.
    std::unique_ptr<ChatMediaPicker> photoPicker_;
    std::unique_ptr<ChatMediaPicker> cameraCapture_;
    std::unique_ptr<ChatLocationSharing> locationSharing_;

    bool closed_ = false;
    bool logLoaded_ = false;
    bool firstLoadDone_ = false;
    // The newest stored row when the window was made: the first load shows rows up to it,
    // messages after it come live.
    std::int64_t storedMark_ = 0;
    // The newest stored row when the log began to hold back; none while it takes messages.
    std::optional<std::int64_t> heldBackAfter_;
    std::shared_ptr<void> imageLoad_;
    fwk::WeakAnchor<ChatWindowController> anchor_{*this};

    // Declared last, so that they end first.
    api::ScopedSubscription newMessageSubscription_;
    api::ScopedSubscription contactChangedSubscription_;
    api::ScopedSubscription serviceSubscription_;
    // While the target's avatar is being decoded: its picture follows once it is ready.
    std::shared_ptr<const std::function<void()>> targetPictureReady_;
};

} // namespace chat
