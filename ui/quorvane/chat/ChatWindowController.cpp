// The chat window itself: its target, its subscriptions, the routing of new messages, the
// read-only rules, the dock badge and closing.

#include "ui/quorvane/chat/ChatWindowController.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/Events.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/quorvane/ConversationReader.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/AvatarPictureCache.h"
#include "ui/common/ContactIcons.h"
#include "ui/common/GroupIcons.h"
#include "ui/common/VXDelayedUpdater.h"
#include "ui/quorvane/chat/ChatLog.h"
#include "ui/quorvane/chat/ChatWindowDesktop.h"
#include "ui/quorvane/chat/ChatWindowView.h"
#include "ui/quorvane/chat/ChatWindows.h"
#include "ui/quorvane/chat/ComposePanels.h"
#include "ui/quorvane/lists/contacts/ContactListController.h"
#include "ui/quorvane/media/MediaTrayController.h"

#include <QSize>

#include <cstring>

namespace chat {

namespace {

constexpr int kTargetImageSize = 52;
// Goes into uFlags beside isRead when onNewMessage marks a shown message as read.
constexpr std::uint32_t kIsReadFlag = 0x2000;
// The member drawer's content: as narrow as a column of avatars, as wide as a short name
// with its role tags.
constexpr QSize kDrawerMinimumSize(80, 320);
constexpr QSize kDrawerMaximumSize(320, 320);
// The opening width of 240 lies between the limits of 80 and 320; the height is 320 in all three
// sizes.
constexpr QSize kDrawerSize(240, 320);

} // namespace

// Builds the window in two steps, because the view needs a finished controller to refer to and the
// tray needs the view's parts. awakeFromNib comes last: it uses both the view and the tray.
// isGroup must match the target's real class, since it alone decides which static_cast the methods
// apply.
std::shared_ptr<ChatWindowController>
ChatWindowController::create(Q::Contactable* target, bool isGroup, ChatWindowDesktop& desktop) {
    std::shared_ptr<ChatWindowController> controller(
        new ChatWindowController(target, isGroup, desktop));
    controller->view_ = desktop.makeView(*controller);
    ChatWindowView& view = *controller->view_;
    controller->mediaTray_ = std::make_unique<media::MediaTrayController>(
        view.mediaTrayHost(), view.mediaTrayView(), view.messagePackPanel());
    controller->awakeFromNib();
    return controller;
}

ChatWindowController::ChatWindowController(Q::Contactable* target, bool isGroup,
                                           ChatWindowDesktop& desktop)
    : desktop_(desktop), targetIsGroup_(isGroup) {
    // refreshVisibleItems has no work of its own: it is where a contact change lands.
    delayedUpdater_ = std::make_unique<ui::VXDelayedUpdater>([] {}, 0.25);
    // Contacts and groups alike are retained through this call; the VX_ReleaseGroup at the end of
    // the destructor balances it.
    target_ = api::VX_RetainGroup(target);
    if (isGroup) {
        VX_GROUPDATA record{};
        api::VX_GetGroupInfo(static_cast<Q::Group*>(target_), &record);
        // The chat belongs to the account its target is on, which need not be the user's own;
        // updateVisibleComposePanels compares the two.
        service_ = record.hService;
    } else {
        VX_CONTACTDATA record{};
        api::VX_GetContactInfo(static_cast<Q::Contact*>(target_), &record);
        service_ = record.hService;
    }
    // Read before the page starts to load, so that a message stored during loading counts as newer
    // than the mark.
    storedMark_ = newestStoredRow();
    pushToTalk_ = desktop_.makePushToTalk(*this);
    newMessageSubscription_ =
        api::subscribe<api::events::MessagesNew>(this, &ChatWindowController::onNewMessage);
    contactChangedSubscription_ =
        api::subscribe<api::events::ContactChanged>(this, &ChatWindowController::onContactChanged);
    // The account's record is read and nothing changes: the chat shows nothing of it.
    serviceSubscription_ = api::ScopedSubscription::Service(service_, [this] {
        VX_SERVICEDATA record{};
        api::VX_GetServiceInfo(service_, &record);
    });
}

ChatWindowController::~ChatWindowController() {
    // Work still to come (a picture being fetched) finds the window gone.
    anchor_.reset();
    // The members would end by themselves only after this body has run. Ending the subscriptions
    // here keeps an event from reaching a window whose parts are already being taken down.
    newMessageSubscription_.reset();
    contactChangedSubscription_.reset();
    serviceSubscription_.reset();
    targetPictureReady_.reset();
    stopHistoryTimer();
    delayedUpdater_->setSuspended(true);
    delayedUpdater_.reset();
    // A recording still under way is completed and the audio device given back.
    if (pushToTalk_ != nullptr) {
        pushToTalk_->windowWillClose();
    }
    pushToTalk_.reset();
    joinHelper_.reset();
    // The sheets sit on the window and the tray drives its parts: both go before the view.
    for (std::unique_ptr<ChatMediaPicker>* picker : {&photoPicker_, &cameraCapture_}) {
        // The delegate is cleared before the sheet is destroyed, so a sheet on its way out cannot
        // hand a message to this window.
        if (*picker != nullptr) {
            (*picker)->controller().setDelegate(nullptr);
            picker->reset();
        }
    }
    if (locationSharing_ != nullptr) {
        locationSharing_->controller().setDelegate(nullptr);
        locationSharing_.reset();
    }
    mediaTray_.reset();
    if (view_ != nullptr) {
        // The log forgets the controller before the view goes. This repeats what windowWillClose
        // does, for a window destroyed without having been closed.
        view_->chatLog().setController(nullptr);
    }
    view_.reset();
    contactListController_.reset();
    api::VX_ReleaseGroup(target_);
}

// Fills the window before its log loads: draft, title and picture, compose panels. The log gets
// its controller before load, because chatLogLoaded, which brings in the first messages, is called
// on that controller.
void ChatWindowController::awakeFromNib() {
    // What was typed and not sent when the chat last closed.
    if (ChatWindows::HasInstance()) {
        const QString draft = ChatWindows::Instance()->Draft(target_, targetIsGroup_);
        if (!draft.isEmpty()) {
            view_->setComposerText(draft);
        }
    }
    view_->focusComposerAtEnd();
    updateTargetDetails();
    updateVisibleComposePanels();
    chatLog().setController(this);
    chatLog().load();
}

ChatLog& ChatWindowController::chatLog() const {
    return view_->chatLog();
}

void ChatWindowController::showWindow() {
    view_->showWindow();
}

void ChatWindowController::showMiniaturised() {
    view_->showMiniaturised();
    // The view is asked for its real state; the log holds back only if the window did end up
    // miniaturised.
    if (view_->isMiniaturised()) {
        holdBackLog();
    }
}

void ChatWindowController::requestUserAttention() {
    view_->requestUserAttention();
}

ui::AvatarPictureCache& ChatWindowDesktop::avatarPictures() {
    return ui::AvatarPictureCache::shared();
}

// Sets the title and picture, and runs again by itself while the avatar is still being decoded.
// The picture at hand is shown meanwhile.
void ChatWindowController::updateTargetDetails() {
    QString title;
    QImage image;
    ui::AvatarPictureCache& pictures = desktop_.avatarPictures();
    bool awaiting = false;
    if (targetIsGroup_) {
        auto* const group = static_cast<Q::Group*>(target_);
        VX_GROUPDATA record{};
        api::VX_GetGroupInfo(group, &record);
        title = QString::fromUtf8(record.szName != nullptr ? record.szName : "");
        image = ui::GroupIcons::groupIcon(group, kTargetImageSize, pictures, &awaiting);
    } else {
        auto* const contact = static_cast<Q::Contact*>(target_);
        VX_CONTACTDATA record{};
        api::VX_GetContactInfo(contact, &record);
        const char* const nickname = record.szNickname != nullptr ? record.szNickname : "";
        const char* const username = record.szUsername != nullptr ? record.szUsername : "";
        // A null or empty nickname falls back to the username; if both are missing the title is
        // empty.
        title = QString::fromUtf8(nickname[0] != '\0' ? nickname : username);
        image = ui::ContactIcons::contactIcon(contact, kTargetImageSize, false, pictures,
                                              ui::ContactIcons::Motion::Still, &awaiting)
                    .frame(0);
    }
    // The subscription lives as long as the picture is awaited. A further call that still waits
    // keeps the one it has instead of adding a second, and the call that finds the picture ready
    // drops it.
    if (!awaiting) {
        targetPictureReady_.reset();
    } else if (targetPictureReady_ == nullptr) {
        targetPictureReady_ = pictures.onPictureReady([this] {
            if (!closed_) {
                updateTargetDetails();
            }
        });
    }
    view_->setTargetDetails(title, image);
}

// Works out the answer afresh on each call. In a group, a missing own contact or a failed
// capability lookup counts as read-only, so doubt never opens the composer. With a contact, only
// the lowest bit of blockFlags matters: 3 means read-only, 2 does not.
bool ChatWindowController::isReadOnly() const {
    if (targetIsGroup_) {
        Q::Contact* const me = api::MyContactOf(service_);
        if (me == nullptr) {
            return true;
        }
        std::uint32_t capability = 0;
        if (!api::VX_GetGroupMemberCapability(static_cast<Q::Group*>(target_), me, &capability)) {
            return true;
        }
        return isReadOnlyCapability(capability);
    }
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(static_cast<Q::Contact*>(target_), &record);
    return (record.blockFlags & 1) != 0;
}

QString ChatWindowController::readOnlyMessage() const {
    return chat::readOnlyMessage(targetIsGroup_);
}

void ChatWindowController::updateVisibleComposePanels() {
    // The handle is needed for the comparison only, so its reference is given back at once.
    ServiceHandle* const mine = api::VX_GetMyService();
    const bool onOwnAccount = service_ == mine;
    api::VX_ReleaseService(mine);
    const bool readOnly = isReadOnly();
    // Read-only slides the tray out; writable again slides it back in for the mode it kept.
    mediaTray_->updateForReadOnly(readOnly);
    // mode() is read after updateForReadOnly, which may have changed the tray; read earlier, the
    // panels could be laid out for a tray that is no longer there.
    view_->setComposePanels(composePanelsFor(readOnly, readOnly ? readOnlyMessage() : QString(),
                                             onOwnAccount, mediaTray_->mode()));
}

void ChatWindowController::addMessageToLog(Q::Message* message) {
    chatLog().addMessage(message);
}

// Counts on from the label itself: "4" becomes "5", while an empty label or one that is no number
// becomes "1".
void ChatWindowController::raiseDockBadge() {
    bool number = false;
    const int shown = view_->dockBadgeLabel().toInt(&number);
    view_->setDockBadgeLabel(QString::number((number ? shown : 0) + 1));
}

bool ChatWindowController::toggleContactList() {
    if (!targetIsGroup_) {
        return false;
    }
    // The list is built once and then kept, so closing and reopening the drawer only toggles it.
    if (contactListController_ == nullptr) {
        VX_GROUPDATA record{};
        api::VX_GetGroupInfo(static_cast<Q::Group*>(target_), &record);
        contactListController_ = std::make_unique<lists::ContactListController>(record.groupId);
        // The window's title names the group already.
        contactListController_->setHideGroupItem(true);
        view_->setDrawerContent(*contactListController_);
        contactListController_->hideNavigationBar();
        view_->setDrawerContentSizes(kDrawerMinimumSize, kDrawerMaximumSize, kDrawerSize);
    }
    const bool open = view_->toggleDrawer();
    // The image follows the state toggleDrawer returned, so the button and the drawer agree.
    view_->setSidebarImage(open ? QStringLiteral("mac_users_on") : QStringLiteral("mac_users"));
    return open;
}

int ChatWindowController::mode() const {
    return mediaTray_->mode();
}

void ChatWindowController::toggleMessagePacks() {
    mediaTray_->toggleMessagePacks();
    // The panels depend on the tray's mode, so they are set again after each toggle.
    updateVisibleComposePanels();
}

void ChatWindowController::toggleEmoticons() {
    mediaTray_->toggleEmoticons();
    updateVisibleComposePanels();
}

void ChatWindowController::windowWillClose() {
    if (closed_) {
        return;
    }
    // Set before anything is taken down: a second close returns early, and events arriving from
    // here on are ignored by the handlers that test it.
    closed_ = true;
    stopHistoryTimer();
    chatLog().windowWillClose();
    // Closing while the audio button is held completes the voice message and gives the audio
    // device back.
    pushToTalk_->windowWillClose();
    imageLoad_.reset();
    if (ChatWindows::HasInstance()) {
        // The draft is saved while the view still exists. RemoveChat comes last and nothing of
        // this object is touched after it, since the registry's share may be the one keeping the
        // window alive.
        ChatWindows::Instance()->SetDraft(target_, targetIsGroup_, view_->composerText());
        ChatWindows::Instance()->RemoveChat(target_);
    }
}

void ChatWindowController::chatLogLoaded() {
    if (closed_) {
        return;
    }
    // The history button row goes in before catchUpLog appends messages, so it stands above them.
    chatLog().addHistoryScrollIndicator(0);
    logLoaded_ = true;
    if (view_->isMiniaturised()) {
        holdBackLog();
        // Raised once for the window as a whole, however many messages wait in the store.
        raiseDockBadge();
        return;
    }
    catchUpLog();
}

chatlog::JoinHelper& ChatWindowController::joinHelper() {
    if (joinHelper_ == nullptr) {
        // The helper is given a function instead of a handle, so the window is looked up at the
        // time of use, and the answer is null when there is no view.
        joinHelper_ = desktop_.makeJoinHelper(
            [this]() -> const void* { return view_ != nullptr ? view_->windowHandle() : nullptr; });
    }
    return *joinHelper_;
}

// Takes in each new message the core announces and keeps those of this conversation: the group
// flag and the partner must both match. History goes to a placeholder, other messages to the
// bottom of the log, and whatever was shown is marked read at the end. The early returns skip that
// marking.
void ChatWindowController::onNewMessage(Q::Message* message) {
    if (message == nullptr || closed_) {
        return;
    }
    VX_MESSAGEDATA record{};
    api::VX_GetMessageInfo(message, &record);
    if (record.targetIsGroup != targetIsGroup_ || api::partnerOf(message) != target_) {
        return;
    }
    if (record.deliveryType == 3) {
        // A message of the server's history, taken only while a download is receiving.
        if (mesgHistRequestState_ != kHistoryReceiving) {
            return;
        }
        // One arrival settles one placeholder in both counts: 10 waiting and 10 active become 9
        // and 9. The tests keep either count from going below zero.
        if (nHistoryDownloads_ > 0) {
            --nHistoryDownloads_;
        }
        if (nActiveHistoryDownloads_ > 0) {
            --nActiveHistoryDownloads_;
        }
        chatLog().addHistoryMessage(message);
    } else {
        if (logHeldBack()) {
            // Left unread: it comes from the store when the window is seen.
            holdBackLog();
            if (view_->isMiniaturised()) {
                raiseDockBadge();
            }
            return;
        }
        addMessageToLog(message);
    }
    // An admin message, live or from history, has the right to write checked again. szType may be
    // null, hence the test before strcmp.
    if (record.szType != nullptr && std::strcmp(record.szType, "quorvane/x-admin") == 0) {
        updateVisibleComposePanels();
    }
    VX_MESSAGEDATA read{};
    read.uFlags = kIsReadFlag;
    read.isRead = true;
    api::VX_UpdateMessage(message, &read);
}

// A change of the target refreshes the title, the picture and the right to write. The delayed
// updater is told of every change, whichever contact it was.
void ChatWindowController::onContactChanged(Q::Contactable* changed) {
    if (changed == target_ && !closed_) {
        updateTargetDetails();
        updateVisibleComposePanels();
    }
    delayedUpdater_->setNeedsUpdate(true);
}

// The reader steps once, to the newest message, and then knows its row. The message itself is not
// needed, so the reference from Next is released.
std::int64_t ChatWindowController::newestStoredRow() const {
    ConversationReader reader(target_);
    Q::Message* const newest = reader.Next(true);
    api::VX_ReleaseMessage(newest);
    return reader.RowId();
}

void ChatWindowController::presentAlert(const ui::Alert& alert) {
    // Raised by this window's own button: a sheet on this window, not on whichever window
    // happens to be the main one.
    ui::Alert onWindow = alert;
    // Works on a copy because the caller's alert is const; an alert that already names its window
    // keeps it.
    if (onWindow.sheetWindow == nullptr && view_ != nullptr) {
        onWindow.sheetWindow = view_->windowHandle();
    }
    desktop_.alerts().present(onWindow, [](int /*button*/) {});
}

std::unique_ptr<VoiceTx> ChatWindowController::makeVoiceRecorder() {
    return desktop_.makeVoiceRecorder();
}

void ChatWindowController::playQueuedVoiceMessages() {
    desktop_.playQueuedVoiceMessages();
}

// The recorder control is made in the constructor and kept until the destructor, so both button
// events can use it without a test.
void ChatWindowController::audioButtonDown() {
    pushToTalk_->mouseDown();
}

void ChatWindowController::audioButtonUp() {
    pushToTalk_->mouseUp();
}

} // namespace chat
