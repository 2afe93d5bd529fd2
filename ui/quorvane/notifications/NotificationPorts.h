#pragma once

#include "ui/quorvane/chatlog/VoiceRx.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace Q {
class Contact;
class Contactable;
class Group;
class Message;
} // namespace Q

namespace notifications {

class VXTone;

// The desktop's short-sound service: a sound made once from a tone's file and played by id.
class SystemSounds {
public:
    virtual ~SystemSounds() = default;
    // 0 when no sound could be made from the tone's file.
    [[nodiscard]] virtual std::uint32_t createSound(const VXTone& tone) = 0;
    virtual void play(std::uint32_t soundId) = 0;
    virtual void dispose(std::uint32_t soundId) = 0;

protected:
    SystemSounds() = default;
    SystemSounds(const SystemSounds&) = default;
    SystemSounds& operator=(const SystemSounds&) = default;
};

// What a posted desktop notification carries: the conversation it opens when activated.
struct UserNotification {
    QString title;
    QString informativeText;
    bool isGroup = false;
    std::int64_t sourceId = 0;
};

// A notification the desktop has shown, under the id the desktop gave it.
struct DeliveredNotification {
    std::uint32_t id = 0;
    UserNotification content;
};

class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;
    // The user clicked a delivered notification.
    virtual void didActivateNotification(const DeliveredNotification& notification) = 0;

protected:
    UserNotificationCenterDelegate() = default;
    UserNotificationCenterDelegate(const UserNotificationCenterDelegate&) = default;
    UserNotificationCenterDelegate& operator=(const UserNotificationCenterDelegate&) = default;
};

// The desktop's notification service.
class UserNotificationCenter {
public:
    virtual ~UserNotificationCenter() = default;
    // False where the desktop has no notification service: nothing is posted then.
    [[nodiscard]] virtual bool available() const = 0;
    // Not owned; null stops activations reaching anyone.
    virtual void setDelegate(UserNotificationCenterDelegate* delegate) = 0;
    virtual void deliverNotification(const UserNotification& notification) = 0;
    virtual void removeDeliveredNotification(std::uint32_t id) = 0;

protected:
    UserNotificationCenter() = default;
    UserNotificationCenter(const UserNotificationCenter&) = default;
    UserNotificationCenter& operator=(const UserNotificationCenter&) = default;
};

// The chat window registry, as the notifications open conversations.
class ChatWindowOpener {
public:
    virtual ~ChatWindowOpener() = default;
    // A window made straight into the dock when there is none.
    virtual void openChatMinimised(Q::Contactable* target, bool isGroup) = 0;
    // Opens or brings forward the conversation's window.
    virtual void openContactChat(Q::Contact* contact) = 0;
    virtual void openGroupChat(Q::Group* group) = 0;

protected:
    ChatWindowOpener() = default;
    ChatWindowOpener(const ChatWindowOpener&) = default;
    ChatWindowOpener& operator=(const ChatWindowOpener&) = default;
};

// What the conversation list would show for a message: its one-line preview and the
// conversation (the group, or the partner of a private message).
struct ConversationRow {
    QString messagePreview;
    bool targetIsGroup = false;
    Q::Contactable* pTarget = nullptr;
};

class ConversationRows {
public:
    virtual ~ConversationRows() = default;
    [[nodiscard]] virtual ConversationRow rowForMessage(Q::Message* message) = 0;

protected:
    ConversationRows() = default;
    ConversationRows(const ConversationRows&) = default;
    ConversationRows& operator=(const ConversationRows&) = default;
};

// A voice message player that the notifications' queue can chain messages on: between two
// messages it plays the tone and starts the next payload from its beginning.
class VoiceQueuePlayer : public chatlog::VoiceRx {
public:
    // Payload bytes consumed so far; 0 starts at the beginning of the payload.
    virtual void setCbPlayed(int played) = 0;
    // Plays a raw sound of the application's resources through the same output.
    virtual void queueSoundEffect(const QString& resourceName) = 0;
};

// A voice player of another kind (one with setCbPlayed and queueSoundEffect of its own) as
// the queue's player; the player's delegate calls pass through unchanged.
template <class Player>
class VoiceQueuePlayerFor final : public VoiceQueuePlayer {
public:
    template <class... Args>
    explicit VoiceQueuePlayerFor(Args&&... args) : player_(std::forward<Args>(args)...) {}

    void setSpeexData(const QByteArray& payload) override { player_.setSpeexData(payload); }
    void setDelegate(chatlog::VoiceRxDelegate* delegate) override { player_.setDelegate(delegate); }
    void start() override { player_.start(); }
    void setCbPlayed(int played) override { player_.setCbPlayed(played); }
    void queueSoundEffect(const QString& resourceName) override {
        player_.queueSoundEffect(resourceName);
    }
    [[nodiscard]] Player& player() { return player_; }

private:
    Player player_;
};

using VoicePlayerFactory = std::function<std::unique_ptr<VoiceQueuePlayer>()>;

// Everything the notification handler works through; each outlives the handler.
struct NotificationPorts {
    SystemSounds* sounds = nullptr;
    UserNotificationCenter* center = nullptr;
    ChatWindowOpener* chats = nullptr;
    ConversationRows* rows = nullptr;
    VoicePlayerFactory makeVoicePlayer;
};

} // namespace notifications
