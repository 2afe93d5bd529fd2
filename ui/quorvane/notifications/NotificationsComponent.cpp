/*
 * Builds the tone, desktop and chat-window services, lends them to the handler as raw pointers and
 * publishes the handler as the shared object; stopping undoes this in reverse order. The handler
 * owns none of the three services, so each must outlive it.
 */
#include "ui/quorvane/notifications/NotificationsComponent.h"

#include "ui/quorvane/notifications/ChatWindowsOpener.h"
#include "ui/quorvane/notifications/FreedesktopNotifications.h"
#include "ui/quorvane/notifications/Notifications.h"
#include "ui/quorvane/notifications/QtSystemSounds.h"

#include <utility>

namespace notifications {

NotificationsComponent::NotificationsComponent(VoicePlayerFactory makeVoicePlayer,
                                               ConversationRows& rows)
    : makeVoicePlayer_(std::move(makeVoicePlayer)), rows_(rows) {}

NotificationsComponent::~NotificationsComponent() = default;

void NotificationsComponent::start() {
    sounds_ = std::make_unique<QtSystemSounds>();
    center_ = std::make_unique<FreedesktopNotifications>();
    chats_ = std::make_unique<ChatWindowsOpener>();
    NotificationPorts ports;
    ports.sounds = sounds_.get();
    ports.center = center_.get();
    ports.chats = chats_.get();
    ports.rows = &rows_;
    // Copied rather than moved, so that a start after a stop still has a factory.
    ports.makeVoicePlayer = makeVoicePlayer_;
    notifications_ = std::make_unique<Notifications>(std::move(ports));
    Notifications::setSharedInstance(notifications_.get());
}

void NotificationsComponent::stop() {
    // Withdrawn first, so that instance() never returns a handler being destroyed. That handler's
    // destructor disposes of its tones, hence sounds_ goes last.
    Notifications::setSharedInstance(nullptr);
    notifications_.reset();
    chats_.reset();
    center_.reset();
    sounds_.reset();
}

} // namespace notifications
