#pragma once

#include "platform/web/MemoryURLProtocol.h"
#include "ui/quorvane/chatlog/ChatLogPage.h"
#include "ui/quorvane/peercontent/SuspectTrial.h"

#include <sys/time.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Q {
class Contact;
class Group;
class Message;
} // namespace Q

namespace chatlog {

class ChatLogController;
class ChatLogEnvironment;
class ChatLogItem;

// One conversation shown as a page of rows: row 0 the history button, then stored and live
// messages in arrival order, with further history buttons and the placeholders of a running
// history download. The view owns the items, chooses the item class of each message, keeps
// the page following new rows while the user has not scrolled away, and answers the page's
// script bridge. Items are found by the number of their row element, looked up in the view's
// table; a number the table does not know does nothing. Main thread only.
class ChatLogView final : private ChatLogPageClient {
public:
    ChatLogView(ChatLogPage& page, ChatLogEnvironment& environment);
    ~ChatLogView() override;
    ChatLogView(const ChatLogView&) = delete;
    ChatLogView& operator=(const ChatLogView&) = delete;

    // Builds and loads the page; the controller hears chatLogLoaded once it has loaded.
    void awakeFromNib();
    [[nodiscard]] bool isLoaded() const { return loaded_; }

    // The item of a live or stored message, appended. Live messages that come before the page
    // has loaded are held and appended after what the controller appends while it loads,
    // unless that already showed the same message.
    void addMessage(Q::Message* message);
    // The item of a downloaded history message, put in place of the lowest placeholder below
    // the history row.
    void addHistoryMessage(Q::Message* message);
    // One placeholder row directly below the history row.
    void addHistoryPlaceholder();
    // Removes row 1 when it is a placeholder.
    void popHistoryPlaceholder();
    // Removes the history row (the controller's nHistoryDownloadRow) when it is a button.
    void removeHistoryButton();
    // Appends a history button row; the number is ignored.
    void addHistoryScrollIndicator(int ignored = 0);
    // Scrolls to the last row when the page is following new rows.
    void scrollToBottom();
    // The page follows new rows from now on, wherever the user had scrolled.
    void followNewRows();
    // Appends the item's row, then scrollToBottom.
    void logAppend(std::unique_ptr<ChatLogItem> item);

    // Where the next history download starts: the server time of the first message row at or
    // after `row` that has one (event rows skipped), with `skip` counting the message rows
    // without one before it; (2147483647, 0) when there is none.
    [[nodiscard]] timeval timestampAfterRow(int row, int* skip) const;

    // The item of a row number, or null.
    [[nodiscard]] ChatLogItem* chatLogItemForId(ItemId id) const;
    [[nodiscard]] const std::vector<std::unique_ptr<ChatLogItem>>& items() const { return items_; }
    // Drops every row (and with the items their subscriptions).
    void clearItems();

    [[nodiscard]] ChatLogController* controller() const { return controller_; }
    void setController(ChatLogController* controller) { controller_ = controller; }

    // The log's renderer ran away too often: rich messages show as their text from now on.
    [[nodiscard]] bool richMessagesAsText() const { return trial_.asText(); }

    // For the items: their desktop, and the page their rows live in.
    [[nodiscard]] ChatLogEnvironment& environment() const { return environment_; }
    // An item's element changed: the page gets it again.
    void itemChanged(ChatLogItem& item);
    // A contact's avatar (the picture at size 52) in memory, shared by the rows that show it.
    // Its address is served for as long as anyone holds it: a row keeps the picture its
    // element names, so that the page still finds it after the contact changed and the log
    // made a newer one.
    using AvatarPicture = std::shared_ptr<const web::MemoryBuffers::Registration>;
    // The contact's current picture; null when the contact has none.
    [[nodiscard]] AvatarPicture avatarPicture(Q::Contact* contact);
    // The contact changed: its picture is made again on the next request. Rows that still
    // hold the old one keep it served until they take the new one.
    void forgetAvatar(Q::Contact* contact);

    // The first known group whose name equals the name byte for byte, with one reference for
    // the caller; null when none.
    [[nodiscard]] static Q::Group* groupNamed(const QString& name);

private:
    // ChatLogPageClient
    void pageLoaded() override;
    void pageReloaded() override;
    bool rendererEnded(const std::vector<ItemId>& fresh, bool ranAway) override;
    void pageQuiet() override;
    void showWithheldMessage(ItemId itemId) override;
    void historyButtonClicked() override;
    void previewImage(ItemId itemId, const QString& tag) override;
    void playVoiceMessage(ItemId itemId, const QString& tag) override;
    void imageHasLoaded(ItemId itemId, const QString& tag) override;
    void handleAdClick(ItemId itemId, const QString& tag) override;
    void joinGroup(ItemId itemId, int linkIndex) override;

    void appendItem(std::unique_ptr<ChatLogItem> item);
    void insertItem(std::size_t index, std::unique_ptr<ChatLogItem> item);
    void removeItemAt(std::size_t index);
    [[nodiscard]] std::size_t historyRow() const;
    void openGroupChatOrJoin(const QString& name, bool withJoinHelper);
    [[nodiscard]] bool showsMessage(Q::Message* message) const;

    ChatLogPage& page_;
    ChatLogEnvironment& environment_;
    ChatLogController* controller_ = nullptr;
    std::vector<std::unique_ptr<ChatLogItem>> items_;
    std::unordered_map<ItemId, ChatLogItem*> table_;
    // Which rich message made the renderer run away.
    peercontent::SuspectTrial trial_;
    bool loadRequested_ = false;
    bool loaded_ = false;
    // Live messages that came before the page loaded, each with one reference.
    std::vector<Q::Message*> early_;
    struct Avatar {
        Q::Contact* contact = nullptr;
        AvatarPicture picture;
        // Made while the contact's avatar was being decoded: it shows the placeholder.
        bool awaiting = false;
    };
    // The contact's picture as it can be made now, without its reference; nothing when there
    // is none.
    [[nodiscard]] std::optional<Avatar> makeAvatar(Q::Contact* contact);
    // Decoded avatars are ready: the rows of contacts that showed a placeholder take theirs.
    void avatarPicturesReady();
    std::vector<Avatar> avatars_;
    std::shared_ptr<const std::function<void()>> avatarsReady_;
};

} // namespace chatlog
