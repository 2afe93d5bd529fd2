#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace ui {
class DomNode;
} // namespace ui

namespace chatlog {

// The number that names a row of the log: the value of its element's "ChatLogItem" attribute
// and the key of the view's item table. Never 0.
using ItemId = std::uint64_t;

// What the page tells the log: that it has loaded, and the calls of its script bridge. Every
// argument comes from the page and is checked before it is used.
class ChatLogPageClient {
public:
    virtual ~ChatLogPageClient() = default;

    virtual void pageLoaded() = 0;
    // The page was loaded afresh after its renderer ended, and shows no rows: the client puts
    // every row in again.
    virtual void pageReloaded() = 0;
    // The page's renderer ran away (took too much memory or time, and was ended) or ended by
    // itself while showing new rows. `fresh` are the rows whose elements reached the page
    // shortly before. The client holds back what it can blame (or sets suspects aside for a
    // trial), before the page is loaded again and pageReloaded follows; returns whether it
    // held back anything.
    virtual bool rendererEnded(const std::vector<ItemId>& fresh, bool ranAway) = 0;
    // The page has shown every row sent to it and stayed quiet for a while since.
    virtual void pageQuiet() = 0;

    // The user asked to see a withheld message once more (its bubble's "Show").
    virtual void showWithheldMessage(ItemId itemId) = 0;
    // The six calls of the bridge. `itemId` is the row the clicked node belongs to and `tag`
    // the node's lower-case tag name.
    virtual void historyButtonClicked() = 0;
    virtual void previewImage(ItemId itemId, const QString& tag) = 0;
    virtual void playVoiceMessage(ItemId itemId, const QString& tag) = 0;
    virtual void imageHasLoaded(ItemId itemId, const QString& tag) = 0;
    virtual void handleAdClick(ItemId itemId, const QString& tag) = 0;
    // `linkIndex` is the number of the group link within its text message.
    virtual void joinGroup(ItemId itemId, int linkIndex) = 0;

protected:
    ChatLogPageClient() = default;
    ChatLogPageClient(const ChatLogPageClient&) = default;
    ChatLogPageClient& operator=(const ChatLogPageClient&) = default;
};

// The page that shows the log: rows are elements of the body, in order. The web page applies
// the changes in batches; a page kept in memory keeps them for tests. Main thread only.
class ChatLogPage {
public:
    virtual ~ChatLogPage() = default;

    // Loads the page once; the client hears pageLoaded when it has loaded, and the bridge's
    // calls from then on.
    virtual void load(ChatLogPageClient& client) = 0;

    // Row changes. An element passed in is copied; later changes need another call.
    virtual void appendRow(ItemId id, const ui::DomNode& element) = 0;
    virtual void insertRowBefore(ItemId id, ItemId before, const ui::DomNode& element) = 0;
    virtual void replaceRow(ItemId old, ItemId id, const ui::DomNode& element) = 0;
    virtual void updateRow(ItemId id, const ui::DomNode& element) = 0;
    virtual void removeRow(ItemId id) = 0;

    // Sets the script's bScrolledToBottom.
    virtual void setScrolledToBottom(bool following) = 0;
    // Reads bScrolledToBottom and calls the script's scrollToBottom() only when its text is
    // "true".
    virtual void scrollToBottomIfFollowing() = 0;

protected:
    ChatLogPage() = default;
    ChatLogPage(const ChatLogPage&) = default;
    ChatLogPage& operator=(const ChatLogPage&) = default;
};

} // namespace chatlog
