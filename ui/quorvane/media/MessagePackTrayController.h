#pragma once

#include "core/libcommon/WeakHandle.h"
#include "platform/foundation/TimerService.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/VXMessagePack.h"
#include "ui/common/VXMessagePackMessage.h"
#include "ui/quorvane/media/CachedWebGet.h"
#include "ui/quorvane/media/MediaTrayController.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct ServiceHandle;

namespace Q {
class Contactable;
class Message;
} // namespace Q

namespace media {

// The message-pack panel on screen: a pack list page and an entries page, an error label with
// its retry button, a busy mask over the panel, the entry selector and the send button.
class MessagePackTrayView {
public:
    static constexpr int kPackListPage = 0;
    static constexpr int kEntriesPage = 1;

    virtual ~MessagePackTrayView() = default;

    virtual void showPage(int page) = 0;
    [[nodiscard]] virtual int currentPage() const = 0;
    virtual void setMaskVisible(bool visible, bool animated) = 0;
    // The label shows the text, and the label and the retry button are visible.
    virtual void showError(const QString& text) = 0;
    virtual void hideError() = 0;
    // The tiles: the "Get More" pseudo-pack first, then the packs.
    virtual void setPacks(const std::vector<std::shared_ptr<ui::VXMessagePack>>& packs) = 0;
    // One page per entry, in order, side by side; the first in sight.
    virtual void setMessages(const std::vector<ui::VXMessagePackMessage>& messages) = 0;
    // Slides the entry at the index into sight.
    virtual void scrollToMessage(int index) = 0;
    virtual void setSelector(bool visible, bool previousEnabled, bool nextEnabled) = 0;
    virtual void setSendButtonEnabled(bool enabled) = 0;
    // Runs the script in the page of the entry in sight; `done` gets its result as text
    // (empty for none), later, on the main thread. It is not called once the view has gone.
    virtual void evaluateInVisibleEntry(const QString& script,
                                        std::function<void(const QString&)> done) = 0;

protected:
    MessagePackTrayView() = default;
    MessagePackTrayView(const MessagePackTrayView&) = default;
    MessagePackTrayView& operator=(const MessagePackTrayView&) = default;
};

// What the panel needs of its chat window.
class MessagePackTrayHost {
public:
    virtual ~MessagePackTrayHost() = default;

    [[nodiscard]] virtual ServiceHandle* service() const = 0;
    [[nodiscard]] virtual Q::Contactable* target() const = 0;
    [[nodiscard]] virtual ui::AlertPresenter& alerts() = 0;
    // The window that the panel's sheets appear on.
    [[nodiscard]] virtual const void* sheetWindow() const = 0;
    // The media button: closes the tray while the packs show.
    virtual void toggleMessagePacks() = 0;
    virtual void setComposerBarEnabled(bool enabled) = 0;
    // The chat window's one way out for a message: binds it to the conversation and shows it.
    // The caller keeps its reference.
    virtual void showOutgoingRichMessage(Q::Message* message) = 0;
    virtual void scrollLogToBottom() = 0;
    // Opens the address in the user's browser.
    virtual void openURL(const QString& url) = 0;

protected:
    MessagePackTrayHost() = default;
    MessagePackTrayHost(const MessagePackTrayHost&) = default;
    MessagePackTrayHost& operator=(const MessagePackTrayHost&) = default;
};

// The message-pack panel of a chat window's tray: lists the packs the user owns, shows the
// entries of a chosen pack, sends the entry in sight as a rich message through a web-service
// request, and offers renewal or removal of an expired pack. Main thread only.
class MessagePackTrayController final : public MessagePackPanel {
public:
    // Writes a finished message to the conversation history.
    using HistoryWriter = std::function<void(Q::Message*)>;

    // The timers, when given, must outlive the controller; by default the program's.
    MessagePackTrayController(MessagePackTrayHost& host, MessagePackTrayView& view,
                              CachedWebGet& web, HistoryWriter writeHistory,
                              platform::TimerService* timers = nullptr);
    ~MessagePackTrayController() override;
    MessagePackTrayController(const MessagePackTrayController&) = delete;
    MessagePackTrayController& operator=(const MessagePackTrayController&) = delete;

    // The pack list's address for the user's own contact id.
    [[nodiscard]] static QUrl packListURL(std::uint64_t userId);
    [[nodiscard]] static QUrl messageListURL(std::int64_t packId);
    // Drops the cached pack list of the signed-in user, so that the next panel asks again.
    static void removeCachedPackList(CachedWebGet& web);
    // The entry page of an entry: the guard for peer content first, then the bundle's style
    // sheet and scripts.
    [[nodiscard]] static QString entryPageHTML(const ui::VXMessagePackMessage& message);
    // Answers are kept for a day.
    static constexpr double kSecondsToCache = 86400.0;

    // MessagePackPanel
    void requestMessagePackListAndClearCache(bool clear) override;
    [[nodiscard]] int selectedTabIndex() const override { return view_.currentPage(); }

    void requestMessagePackList() { requestMessagePackListAndClearCache(false); }
    // The retry button.
    void reloadPackList() { requestMessagePackListAndClearCache(true); }

    // A double click on a pack tile.
    void messagePackChosen(const std::shared_ptr<ui::VXMessagePack>& pack);
    // A double click on the "Get More" tile (no pack) and a tile's buy button.
    void openStoreShowingMessagePack(const std::shared_ptr<ui::VXMessagePack>& pack);
    void requestMessagesForPack(const ui::VXMessagePack& pack);

    [[nodiscard]] const std::vector<std::shared_ptr<ui::VXMessagePack>>& messagePacks() const {
        return messagePacks_;
    }
    [[nodiscard]] const std::vector<ui::VXMessagePackMessage>& messages() const {
        return messages_;
    }
    [[nodiscard]] int currentMessageIndex() const { return currentMessageIndex_; }

    void nextMessage();
    void previousMessage();
    // The selector: segment 0 the previous entry, 1 the next.
    void segmentSelected(int segment);
    // Back from the entries to the pack list, the composer enabled again.
    void navigateBack();
    void showMessagePackList() { view_.showPage(MessagePackTrayView::kPackListPage); }

    // The send button: the entry in sight.
    void sendCurrentMessage();
    void sendMessagePackMessage(const ui::VXMessagePackMessage& message);
    void disableSendButtonForSeconds(int seconds);

private:
    void onMessagePackListResponse(const CachedWebReply& reply);
    void onMessageListResponse(const CachedWebReply& reply);
    void onRequestFailed(const CachedWebReply& reply);
    void showMessagePackError(const QString& text);
    void setMessages(const std::vector<ui::VXMessagePackMessage>& messages);
    void updateMessageSelector();
    void alert(const QString& title, const QString& text);
    void cancelPackListRequest();
    void cancelMessageListRequest();
    // After validation: the tray closes and the entry goes with the values entered.
    void sendValidatedMessage(std::int32_t entryId);
    void sendWithValues(std::int32_t entryId, const QString& values);
    void sendCompleted(bool succeeded, bool throttled, int timeToWait, std::int32_t errorCode,
                       const QString& errorMessage);
    void askToRemoveExpiredPack();
    void cancelExpiredPack();

    MessagePackTrayHost& host_;
    MessagePackTrayView& view_;
    CachedWebGet& web_;
    HistoryWriter writeHistory_;
    platform::TimerService& timers_;

    std::vector<std::shared_ptr<ui::VXMessagePack>> messagePacks_;
    std::vector<ui::VXMessagePackMessage> messages_;
    int currentMessageIndex_ = 0;
    CachedWebGet::Ticket packListRequest_ = 0;
    CachedWebGet::Ticket messageListRequest_ = 0;
    std::shared_ptr<ui::VXMessagePack> expiredPack_;
    platform::TimerId sendButtonTimer_ = 0;
    platform::TimerId removeAlertTimer_ = 0;
    fwk::WeakAnchor<MessagePackTrayController> anchor_{*this};
};

} // namespace media
