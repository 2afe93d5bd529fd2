/*
 * Supplies start-up with its session components and wires them to the sound devices, camera and
 * notice store held by this object. Several components keep references to those members or
 * callbacks that capture this object, so the parts have to outlive the components. The remaining
 * methods pass a request on to the process-wide download cache or conversation store, or turn a
 * message into a list row.
 */
#include "ui/quorvane/app/QuorvaneParts.h"

#include "core/api/ApiMessages.h"
#include "core/api/Message.h"
#include "core/client/UserNotificationManagerComponent.h"
#include "core/libcommon/SessionComponent.h"
#include "core/location/LocationPluginComponent.h"
#include "core/quorvane/ConversationStore.h"
#include "support/webrequests/WRDownloadCache.h"
#include "ui/quorvane/account/FacebookConnectComponent.h"
#include "ui/quorvane/chat/ChatWindowsComponent.h"
#include "ui/quorvane/lists/conversations/ChatListItem.h"
#include "ui/quorvane/media/BoughtPackListKeeper.h"
#include "ui/quorvane/notifications/NotificationBannerComponent.h"
#include "ui/quorvane/notifications/Notifications.h"
#include "ui/quorvane/notifications/NotificationsComponent.h"
#include "ui/quorvane/voice/VoiceRxSpeex.h"
#include "ui/quorvane/voice/VoiceTxSpeex.h"

#include <utility>

namespace app {

void SharedDownloadCache::clearCachedResponsesForStoragePolicy(int policy) {
    webrequests::WRDownloadCache::sharedCache().clearCachedResponsesForStoragePolicy(policy);
}

notifications::ConversationRow ChatListRows::rowForMessage(Q::Message* message) {
    notifications::ConversationRow row;
    // No message gives a default row, since the lines below would dereference it.
    if (message == nullptr) {
        return row;
    }
    row.targetIsGroup = message->targetIsGroup();
    row.pTarget = api::partnerOf(message);
    row.messagePreview = lists::ChatListItem::previewOf(message);
    return row;
}

std::vector<std::unique_ptr<session::SessionComponent>> QuorvaneShellParts::startupComponents() {
    std::vector<std::unique_ptr<session::SessionComponent>> components;
    components.push_back(std::make_unique<location::LocationPluginComponent>());
    // The notification handler gets a factory rather than a player, so a voice queue player is
    // made when the handler calls it, on the audio devices shared with the chat windows.
    components.push_back(std::make_unique<notifications::NotificationsComponent>(
        [this] {
            return std::make_unique<notifications::VoiceQueuePlayerFor<voice::VoiceRxSpeex>>(
                audio_);
        },
        rows_));
    chat::ChatWindowMediaParts chatMedia;
    chatMedia.makeVoiceRecorder = [this] { return voice::VoiceTxSpeex::open(audio_); };
    chatMedia.playQueuedVoiceMessages = [] {
        // Looked up at each call rather than captured here, because the shared handler may not
        // exist; then nothing is played.
        if (notifications::Notifications* const shared = notifications::Notifications::instance()) {
            shared->playQueue();
        }
    };
    chatMedia.makeVoicePlayer = [this]() -> std::unique_ptr<chatlog::VoiceRx> {
        return std::make_unique<voice::VoiceRxSpeex>(audio_);
    };
    chatMedia.openJoinGroupWindow = [this](const QString& groupName) {
        // Read through this object when a link is followed, so an opener set after the components
        // are made still takes effect; with none set the link does nothing.
        if (openJoinGroupWindow_) {
            openJoinGroupWindow_(groupName);
        }
    };
    chatMedia.cameras = &cameras_;
    // Copied here, unlike the join opener: setMemberMenus has to come before this call, and a
    // later change does not reach the chat windows.
    chatMedia.memberMenus = memberMenus_;
    components.push_back(
        std::make_unique<chat::ChatWindowsComponent>(alerts_, std::move(chatMedia)));
    components.push_back(std::make_unique<media::BoughtPackListKeeper>());
    components.push_back(std::make_unique<client::UserNotificationManagerComponent>());
    components.push_back(std::make_unique<notifications::NotificationBannerComponent>(store_));
    // Facebook connect follows the connection from start-up on; the delegate and the lists
    // reach it through the forwarder.
    components.push_back(std::make_unique<account::FacebookConnectComponent>(facebookHosts_));
    return components;
}

void QuorvaneShellParts::markSessionBreaks() {
    // With no conversation store there are no breaks to mark, and the check avoids asking for an
    // instance that does not exist.
    if (ConversationStore::HasInstance()) {
        ConversationStore::Instance()->MarkSessionBreaks();
    }
}

} // namespace app
