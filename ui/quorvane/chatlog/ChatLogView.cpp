/*
 * Keeps the rows of one conversation in step in three places: the owning list, the lookup table by
 * row number, and the page that displays them. Live and history messages are turned into items by
 * the factory, put in the list and table, and sent to the page as DOM elements; later changes go
 * through itemChanged. Calls from the page carry a row number, which is looked up and cast to the
 * item class the action needs. Live messages wait in early_ until pageLoaded runs. Avatar pictures
 * are made once per contact and shared between rows, and trial_ decides which rows are withheld or
 * set aside when the renderer ends.
 */
#include "ui/quorvane/chatlog/ChatLogView.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiMessages.h"
#include "core/api/Commands.h"
#include "core/api/Contactable.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "ui/common/AvatarPictureCache.h"
#include "ui/common/ContactIcons.h"
#include "ui/common/GifImage.h"
#include "ui/common/ImageUtilities.h"
#include "ui/quorvane/chatlog/ChatLogController.h"
#include "ui/quorvane/chatlog/ChatLogEnvironment.h"
#include "ui/quorvane/chatlog/ChatLogImageItems.h"
#include "ui/quorvane/chatlog/ChatLogItem.h"
#include "ui/quorvane/chatlog/ChatLogItemFactory.h"
#include "ui/quorvane/chatlog/ChatLogMessageItems.h"
#include "ui/quorvane/chatlog/ChatLogRichMessageItem.h"
#include "ui/quorvane/chatlog/ChatLogVoiceEventItems.h"

#include <algorithm>
#include <limits>

namespace chatlog {

namespace {

constexpr int kHistoryDownloadCount = 3;
constexpr int kAvatarSize = 52;

// The record starts zeroed, so a type that is not filled in reads as null and becomes an empty
// string.
QString typeOf(Q::Message* message) {
    VX_MESSAGEDATA record{};
    api::VX_GetMessageInfo(message, &record);
    return QString::fromUtf8(record.szType ? record.szType : "");
}

QString advertOf(Q::Message* message) {
    VX_MESSAGEDATA record{};
    api::VX_GetMessageInfo(message, &record);
    return QString::fromUtf8(record.szAdvertURL ? record.szAdvertURL : "");
}

// Whether two message objects carry the same message: one live, one read back from the
// history store (which keeps sender, times, type and payload).
bool sameMessage(Q::Message* a, Q::Message* b) {
    if (a == b) {
        return true;
    }
    // Two different objects count as one message only when all four agree, so equal texts with
    // different local times stay separate rows.
    return a->sender() == b->sender() && a->localTime == b->localTime && a->type == b->type &&
           a->payload == b->payload;
}

// The rows whose content the renderer runs, and so may have made it run away: rich messages
// shown in frames, and pictures the page decodes itself.
bool costsRenderer(const ChatLogItem* row) {
    if (const auto* rich = dynamic_cast<const ChatLogItem_RichMessage*>(row)) {
        return rich->showsFrame();
    }
    const auto* image = dynamic_cast<const ChatLogItem_ImageMessage*>(row);
    return image != nullptr && image->costsRenderer();
}

// A null row fails both casts and nothing happens, so callers can pass on a lookup that found
// nothing.
void setRowAside(ChatLogItem* row, bool aside) {
    if (auto* rich = dynamic_cast<ChatLogItem_RichMessage*>(row)) {
        rich->setAside(aside);
    } else if (auto* image = dynamic_cast<ChatLogItem_ImageMessage*>(row)) {
        image->setAside(aside);
    }
}

} // namespace

ChatLogView::ChatLogView(ChatLogPage& page, ChatLogEnvironment& environment)
    : page_(page), environment_(environment) {}

ChatLogView::~ChatLogView() {
    clearItems();
    // Messages are left here only when the page never loaded; each still has the reference taken
    // in addMessage.
    for (Q::Message* message : early_) {
        api::VX_ReleaseMessage(message);
    }
}

void ChatLogView::clearItems() {
    // The trial forgets the rows while their items still exist to give their numbers. The table is
    // emptied before the items because it holds bare pointers to them.
    for (const auto& item : items_) {
        trial_.forget(item->itemId());
    }
    table_.clear();
    items_.clear();
    for (Avatar& avatar : avatars_) {
        // Gives back the reference avatarPicture took when it stored the entry.
        api::VX_ReleaseContact(avatar.contact);
    }
    avatars_.clear();
    avatarsReady_.reset();
}

void ChatLogView::awakeFromNib() {
    if (loadRequested_) {
        return;
    }
    // Set before the load starts, so that a further call, even one made during the load, does not
    // start another.
    loadRequested_ = true;
    page_.load(*this);
}

void ChatLogView::pageLoaded() {
    if (loaded_) {
        return;
    }
    // Set before the controller is told: the messages it adds from chatLogLoaded must become rows
    // at once, ahead of the early ones, and not join early_.
    loaded_ = true;
    if (controller_ != nullptr) {
        controller_->chatLogLoaded();
    }
    // What came live while the page loaded follows what the window put in, once.
    std::vector<Q::Message*> early;
    // Moved into a local list first, so that nothing called from the loop can change the list
    // being walked, and the destructor does not release these references again.
    early.swap(early_);
    for (Q::Message* message : early) {
        // Asked afresh for each message, so rows added earlier in this loop count too: two objects
        // carrying the same message give one row.
        if (!showsMessage(message)) {
            addMessage(message);
        }
        api::VX_ReleaseMessage(message);
    }
}

void ChatLogView::pageReloaded() {
    // A reload reported before any load counts as the first load, so the controller still hears of
    // it and the early messages are still added.
    if (!loaded_) {
        pageLoaded();
        return;
    }
    // The items outlive the page's content, so the rows are sent again from them with the same
    // numbers and in the same order.
    for (const auto& item : items_) {
        page_.appendRow(item->itemId(), item->DOMElement());
    }
    scrollToBottom();
}

bool ChatLogView::rendererEnded(const std::vector<ItemId>& fresh, bool ranAway) {
    // The rows that could have caused the end are gathered from the state before the verdict;
    // withholding or setting aside a row below may change whether it counts.
    std::vector<ItemId> live;
    for (const auto& row : items_) {
        if (costsRenderer(row.get())) {
            live.push_back(row->itemId());
        }
    }
    const peercontent::SuspectTrial::Verdict verdict = trial_.rendererEnded(fresh, live, ranAway);
    // The verdict names rows by number. A number that is no longer in the table gives null, which
    // both casts turn into no action.
    for (const ItemId id : verdict.withhold) {
        ChatLogItem* row = chatLogItemForId(id);
        if (auto* rich = dynamic_cast<ChatLogItem_RichMessage*>(row)) {
            rich->withhold();
        } else if (auto* image = dynamic_cast<ChatLogItem_ImageMessage*>(row)) {
            image->withhold();
        }
    }
    for (const ItemId id : verdict.setAside) {
        setRowAside(chatLogItemForId(id), true);
    }
    if (verdict.asText) {
        for (const auto& row : items_) {
            if (auto* item = dynamic_cast<ChatLogItem_RichMessage*>(row.get())) {
                // The waiting state is cleared before the switch to text, so that no rich message
                // is left waiting for a trial. Picture rows are not touched here.
                item->setAside(false);
                item->showAsText();
            }
        }
    }
    return verdict.heldBack();
}

// The trial names the row to bring back; when its number matches no row, nothing happens.
void ChatLogView::pageQuiet() {
    // Brought back alone: the next end while it runs is its own.
    setRowAside(chatLogItemForId(trial_.pageQuiet()), false);
}

void ChatLogView::showWithheldMessage(ItemId itemId) {
    ChatLogItem* row = chatLogItemForId(itemId);
    if (auto* rich = dynamic_cast<ChatLogItem_RichMessage*>(row)) {
        rich->showOnce();
    } else if (auto* image = dynamic_cast<ChatLogItem_ImageMessage*>(row)) {
        image->showOnce();
    }
}

// Compares by content, because a row read from the history store holds a different object than the
// live message. It walks the rows one by one, which is acceptable as only pageLoaded asks.
bool ChatLogView::showsMessage(Q::Message* message) const {
    return std::any_of(items_.begin(), items_.end(), [&](const auto& item) {
        const auto* messageItem = dynamic_cast<const ChatLogItem_Message*>(item.get());
        return messageItem != nullptr && sameMessage(messageItem->hMessage(), message);
    });
}

void ChatLogView::addMessage(Q::Message* message) {
    if (message == nullptr) {
        return;
    }
    if (!loaded_) {
        // The same object is held once, however often it arrives. Different objects for one
        // message are both held here and sorted out by content in pageLoaded.
        if (std::none_of(early_.begin(), early_.end(),
                         [&](Q::Message* held) { return held == message; })) {
            // The list takes its own reference, as the caller's may be gone by the time the page
            // has loaded.
            early_.push_back(api::VX_RetainMessage(message));
        }
        return;
    }
    logAppend(makeMessageItem(liveItemKind(typeOf(message), advertOf(message)), message, *this));
}

void ChatLogView::logAppend(std::unique_ptr<ChatLogItem> item) {
    if (!item) {
        return;
    }
    appendItem(std::move(item));
    scrollToBottom();
}

void ChatLogView::appendItem(std::unique_ptr<ChatLogItem> item) {
    // The reference stays valid after the move below: only the owning pointer moves into the list,
    // not the item itself.
    ChatLogItem& added = *item;
    items_.push_back(std::move(item));
    table_[added.itemId()] = &added;
    page_.appendRow(added.itemId(), added.DOMElement());
}

void ChatLogView::insertItem(std::size_t index, std::unique_ptr<ChatLogItem> item) {
    // An index at or past the end appends. With the history button as the only row, a placeholder
    // is asked for at index 1, which equals the size, so it goes last.
    if (index >= items_.size()) {
        appendItem(std::move(item));
        return;
    }
    ChatLogItem& added = *item;
    // Read before the insertion, which shifts this row down by one; the page places the new row by
    // its neighbour's number, not by an index.
    const ItemId before = items_[index]->itemId();
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    table_[added.itemId()] = &added;
    page_.insertRowBefore(added.itemId(), before, added.DOMElement());
}

void ChatLogView::removeItemAt(std::size_t index) {
    if (index >= items_.size()) {
        return;
    }
    // The number is copied while the item exists. The item is destroyed last, when neither the
    // table nor the page names it any more.
    const ItemId id = items_[index]->itemId();
    trial_.forget(id);
    table_.erase(id);
    page_.removeRow(id);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

// Without a controller, or with a negative row from it, row 0 is taken.
std::size_t ChatLogView::historyRow() const {
    const int row = controller_ != nullptr ? controller_->nHistoryDownloadRow() : 0;
    return row < 0 ? 0 : static_cast<std::size_t>(row);
}

void ChatLogView::addHistoryPlaceholder() {
    insertItem(historyRow() + 1, makeItem<ChatLogItem_HistoryPlaceholder>(*this));
}

void ChatLogView::addHistoryMessage(Q::Message* message) {
    if (message == nullptr) {
        return;
    }
    auto item = makeMessageItem(historyItemKind(typeOf(message)), message, *this);
    // The placeholders form an unbroken run below the history row. With the history row at 0 and
    // placeholders in rows 1 to 3, last stops at 4 and row 3 is replaced; the next messages take
    // rows 2 and 1, so the gap fills from the bottom up.
    const std::size_t first = historyRow() + 1;
    std::size_t last = first;
    while (last < items_.size() &&
           dynamic_cast<ChatLogItem_HistoryPlaceholder*>(items_[last].get()) != nullptr) {
        ++last;
    }
    if (last == first) {
        // No placeholder waits: the message goes directly below the history row.
        insertItem(first, std::move(item));
        return;
    }
    const std::size_t index = last - 1;
    // The placeholder's number is needed after the assignment below has destroyed it: the page
    // finds the row to replace by it.
    const ItemId old = items_[index]->itemId();
    ChatLogItem& added = *item;
    table_.erase(old);
    table_[added.itemId()] = &added;
    items_[index] = std::move(item);
    page_.replaceRow(old, added.itemId(), added.DOMElement());
}

void ChatLogView::popHistoryPlaceholder() {
    // Only a placeholder goes: a message in its place stays on screen.
    if (items_.size() > 1 &&
        dynamic_cast<ChatLogItem_HistoryPlaceholder*>(items_[1].get()) != nullptr) {
        removeItemAt(1);
    }
}

void ChatLogView::removeHistoryButton() {
    // Once the button has gone, another row may stand at this index, so its kind is checked before
    // anything is removed.
    const std::size_t row = historyRow();
    if (row < items_.size() &&
        dynamic_cast<ChatLogItem_HistoryButton*>(items_[row].get()) != nullptr) {
        removeItemAt(row);
    }
}

void ChatLogView::addHistoryScrollIndicator(int /*ignored*/) {
    logAppend(makeItem<ChatLogItem_HistoryButton>(*this));
}

void ChatLogView::followNewRows() {
    page_.setScrolledToBottom(true);
}

void ChatLogView::scrollToBottom() {
    page_.scrollToBottomIfFollowing();
}

timeval ChatLogView::timestampAfterRow(int row, int* skip) const {
    constexpr timeval kNone{std::numeric_limits<std::int32_t>::max(), 0};
    if (skip != nullptr) {
        *skip = 0;
    }
    if (row < 0 || static_cast<std::size_t>(row) >= items_.size()) {
        return kNone;
    }
    // For example, from a history button followed by an event row, two messages with server time 0
    // and one with server time 1000, skip ends at 2 and the time 1000 is returned. If no row has a
    // time, skip still holds the number of messages passed.
    for (std::size_t i = static_cast<std::size_t>(row); i < items_.size(); ++i) {
        const auto* item = dynamic_cast<const ChatLogItem_Message*>(items_[i].get());
        // Rows that are not messages, and event rows, neither end the search nor count in skip.
        if (item == nullptr || item->contentType().startsWith(QStringLiteral("quorvane/x-"))) {
            continue;
        }
        if (item->mdCache().tvServerTime.tv_sec != 0) {
            return item->mdCache().tvServerTime;
        }
        if (skip != nullptr) {
            ++*skip;
        }
    }
    return kNone;
}

ChatLogItem* ChatLogView::chatLogItemForId(ItemId id) const {
    const auto found = table_.find(id);
    return found == table_.end() ? nullptr : found->second;
}

void ChatLogView::itemChanged(ChatLogItem& item) {
    // An item that is not in the table has no row on the page, so its change is dropped. One
    // changed before it is added loses nothing, since appending sends its element as it then
    // stands.
    if (chatLogItemForId(item.itemId()) == &item) {
        page_.updateRow(item.itemId(), item.DOMElement());
    }
}

std::optional<ChatLogView::Avatar> ChatLogView::makeAvatar(Q::Contact* contact) {
    ui::AvatarPictureCache& pictures = environment_.avatarPictures();
    bool awaiting = false;
    const ui::AnimatedImage picture = ui::ContactIcons::contactIcon(
        contact, kAvatarSize, false, pictures, ui::ContactIcons::Motion::Moving, &awaiting);
    if (picture.isNull()) {
        return std::nullopt;
    }
    const bool animated = picture.isAnimated();
    QByteArray bytes;
    if (animated) {
        // Written once with the decode; a picture the cache no longer holds is written here.
        bytes = pictures.animationGIF(picture);
        if (bytes.isEmpty()) {
            bytes = ui::GifImage::GIFRepresentation(picture);
        }
    } else {
        // A still picture has one frame to show, so its first frame is written as PNG.
        bytes = ui::ImageUtilities::PNGRepresentation(picture.frame(0));
    }
    Avatar avatar;
    avatar.contact = contact;
    avatar.awaiting = awaiting;
    auto registration = web::MemoryBuffers::add(bytes, animated ? QByteArrayLiteral("image/gif")
                                                                : QByteArrayLiteral("image/png"));
    // When the registration is not valid the picture stays null, but the entry is still returned,
    // so a contact being waited for is not lost.
    if (registration.isValid()) {
        avatar.picture =
            std::make_shared<const web::MemoryBuffers::Registration>(std::move(registration));
    }
    // One subscription serves all waiting contacts. It captures this view, so it must not outlive
    // it; clearItems, which the destructor runs, drops it.
    if (awaiting && avatarsReady_ == nullptr) {
        avatarsReady_ = pictures.onPictureReady([this] { avatarPicturesReady(); });
    }
    return avatar;
}

ChatLogView::AvatarPicture ChatLogView::avatarPicture(Q::Contact* contact) {
    auto found = std::find_if(avatars_.begin(), avatars_.end(),
                              [&](const Avatar& avatar) { return avatar.contact == contact; });
    if (found == avatars_.end()) {
        std::optional<Avatar> avatar = makeAvatar(contact);
        // A contact without a picture gets no entry, so the next request tries again.
        if (!avatar) {
            return {};
        }
        // Retained only once the entry is certain to be stored, so the early return above leaves
        // no reference behind.
        avatar->contact = api::VX_RetainContact(contact);
        avatars_.push_back(std::move(*avatar));
        found = avatars_.end() - 1;
    }
    return found->picture;
}

void ChatLogView::avatarPicturesReady() {
    std::vector<Q::Contact*> ready;
    bool stillAwaiting = false;
    for (Avatar& avatar : avatars_) {
        if (!avatar.awaiting) {
            continue;
        }
        // The subscription is still held here, so making the picture again does not add a second
        // one.
        std::optional<Avatar> made = makeAvatar(avatar.contact);
        if (made && made->awaiting) {
            stillAwaiting = true;
            // The entry keeps its placeholder picture and its waiting mark until a later call.
            continue;
        }
        avatar.awaiting = false;
        // A contact that turns out to have no picture now gets null, and its rows are told as
        // well. All entries are renewed before any row hears of it, so a row asking avatarPicture
        // gets the new one.
        avatar.picture = made ? made->picture : nullptr;
        ready.push_back(avatar.contact);
    }
    if (!stillAwaiting) {
        // Dropped from inside its own call: it hears nothing more.
        avatarsReady_.reset();
    }
    if (ready.empty()) {
        return;
    }
    // A row may be removed while rows update; the table says which are still there.
    std::vector<ItemId> rows;
    for (const auto& item : items_) {
        const auto* bubble = dynamic_cast<const ChatLogItem_BubbledMessage*>(item.get());
        if (bubble != nullptr &&
            std::find(ready.begin(), ready.end(), bubble->pContact()) != ready.end()) {
            rows.push_back(item->itemId());
        }
    }
    for (const ItemId id : rows) {
        if (auto* bubble = dynamic_cast<ChatLogItem_BubbledMessage*>(chatLogItemForId(id))) {
            bubble->avatarPictureChanged();
        }
    }
}

void ChatLogView::forgetAvatar(Q::Contact* contact) {
    for (auto it = avatars_.begin(); it != avatars_.end(); ++it) {
        if (it->contact == contact) {
            // avatarPicture adds an entry only when it finds none, so at most one matches. The
            // walk must stop after the erase, which invalidates the iterator.
            api::VX_ReleaseContact(it->contact);
            avatars_.erase(it);
            return;
        }
    }
}

Q::Group* ChatLogView::groupNamed(const QString& name) {
    const QByteArray wanted = name.toUtf8();
    long long id = 0;
    // The group of id 0 is the contact list, not a group one joins; the walk ends at the
    // last id, after which the next one is 0.
    for (bool more = api::VX_GetFirstGroupId(&id); more;
         id = api::VX_GetNextGroupId(id), more = id != 0) {
        if (id == 0) {
            continue;
        }
        Q::Group* group = api::VX_GetGroup(id, false);
        if (group == nullptr) {
            continue;
        }
        VX_GROUPDATA record{};
        api::VX_GetGroupInfo(group, &record);
        // Compared as UTF-8 bytes, so names that differ only in case are different groups.
        if (QByteArray(record.szName ? record.szName : "") == wanted) {
            // The reference from VX_GetGroup passes to the caller; groups that do not match are
            // released below.
            return group;
        }
        api::VX_ReleaseGroup(group);
    }
    return nullptr;
}

void ChatLogView::openGroupChatOrJoin(const QString& name, bool withJoinHelper) {
    // A known group is opened directly, and the reference groupNamed handed over is given back
    // after the command.
    if (Q::Group* group = groupNamed(name)) {
        api::call<api::commands::OpenGroupChat>(group);
        api::VX_ReleaseGroup(group);
        return;
    }
    // Advert clicks join through the controller's helper, and do nothing without a controller;
    // links in a text go to the join window instead.
    if (withJoinHelper) {
        if (controller_ != nullptr) {
            JoinHelper& helper = controller_->joinHelper();
            helper.setGroupName(name);
            helper.joinGroup();
        }
        return;
    }
    environment_.openJoinGroupWindow(name);
}

// The bridge. Every call names its row by number; rows of another kind, unknown numbers and
// nodes of the wrong kind do nothing.

void ChatLogView::historyButtonClicked() {
    // Following is switched off first, so that scrollToBottom does not pull the user away from the
    // older messages about to be added above.
    page_.setScrolledToBottom(false);
    if (controller_ != nullptr) {
        controller_->downloadMessageHistory(kHistoryDownloadCount, 0);
    }
}

void ChatLogView::previewImage(ItemId itemId, const QString& tag) {
    auto* item = dynamic_cast<ChatLogItem_ImageMessage*>(chatLogItemForId(itemId));
    // A location's coordinates link stands in for its map when the map cannot be loaded.
    const bool locationText =
        tag == u"a" && dynamic_cast<ChatLogItem_LocationMessage*>(item) != nullptr;
    // A picture of another host is fetched only on the user's click of its "Show picture".
    if (auto* linked = dynamic_cast<ChatLogItem_LinkedImageMessage*>(item);
        linked != nullptr && tag == u"a" && !locationText) {
        linked->showPicture();
        return;
    }
    if (item == nullptr || (tag != u"img" && !locationText)) {
        return;
    }
    const QUrl url = item->previewItemURL();
    if (dynamic_cast<ChatLogItem_LinkedImageMessage*>(item) != nullptr) {
        if (isOpenableLink(url)) {
            environment_.openURL(url);
        }
        return;
    }
    // A picture of the message itself, written to our private folder.
    const QString folder = environment_.previewFolder();
    // The empty folder is ruled out because every path starts with an empty prefix, which would
    // let any local file be opened.
    if (url.isLocalFile() && !folder.isEmpty() && url.toLocalFile().startsWith(folder)) {
        environment_.openURL(url);
    }
}

void ChatLogView::playVoiceMessage(ItemId itemId, const QString& tag) {
    auto* item = dynamic_cast<ChatLogItem_VoiceMessage*>(chatLogItemForId(itemId));
    if (item != nullptr && tag == u"a") {
        item->OnPlay();
    }
}

void ChatLogView::imageHasLoaded(ItemId itemId, const QString& tag) {
    // Done for whatever row reported, even an unknown one: a loaded picture can make its row
    // taller and push the last row out of view.
    scrollToBottom();
    auto* item = dynamic_cast<ChatLogItem_LinkedImageMessage*>(chatLogItemForId(itemId));
    if (item != nullptr && tag == u"img") {
        item->cacheThumbnail();
    }
}

void ChatLogView::handleAdClick(ItemId itemId, const QString& tag) {
    auto* item = dynamic_cast<ChatLogItem_AdMessage*>(chatLogItemForId(itemId));
    if (item == nullptr || tag != u"img") {
        return;
    }
    // Kept in a named variable because the action holds only a bare pointer into these bytes,
    // which must last through the call.
    const QByteArray impression = item->advertUID().toUtf8();
    api::AdAction action{impression.constData()};
    api::call<api::commands::AdvertAction>(action);

    const QString url = item->advertURL();
    // An address beginning with a bracket names a group, not a link: "[Some Group]" has its
    // brackets removed and opens or joins "Some Group".
    if (!url.startsWith(u'[')) {
        const QUrl link(url);
        if (isOpenableLink(link)) {
            environment_.openURL(link);
        }
        return;
    }
    QString name = url;
    name.remove(u'[');
    name.remove(u']');
    openGroupChatOrJoin(name, true);
}

void ChatLogView::joinGroup(ItemId itemId, int linkIndex) {
    auto* item = dynamic_cast<ChatLogItem_TextMessage*>(chatLogItemForId(itemId));
    // The index comes from the page. With two group links in the text, 0 and 1 are accepted, while
    // -1 and 2 do nothing.
    if (item == nullptr || linkIndex < 0 ||
        static_cast<std::size_t>(linkIndex) >= item->groupLinkNames().size()) {
        return;
    }
    openGroupChatOrJoin(item->groupLinkNames()[static_cast<std::size_t>(linkIndex)], false);
}

} // namespace chatlog
