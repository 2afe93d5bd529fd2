/*
 * Fills chat log rows for voice messages and for group notices. A voice row holds a player only
 * while it plays, and taking and releasing the shared audio is tied to that player, so voiceRx_
 * also tells whether the row owes a release. Notice rows keep one text node and replace its text
 * on each update; update() takes the wording from the virtual line(), so a subclass changes the
 * text by overriding that alone.
 */
#include "ui/quorvane/chatlog/ChatLogVoiceEventItems.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiStore.h"
#include "core/api/Contact.h"
#include "ui/common/VXString.h"
#include "ui/quorvane/chatlog/BubbleTexts.h"
#include "ui/quorvane/chatlog/ChatLogEnvironment.h"
#include "ui/quorvane/chatlog/ChatLogView.h"

namespace chatlog {

// ChatLogItem_VoiceMessage

ChatLogItem_VoiceMessage::~ChatLogItem_VoiceMessage() {
    // A row without a player does not hold the shared audio, so releasing it here regardless could
    // take it from another row that is playing.
    if (voiceRx_) {
        voiceRx_.reset();
        api::VX_ReleaseAudio();
    }
}

void ChatLogItem_VoiceMessage::awake() {
    ChatLogItem_BubbledMessage::awake();
    update();
}

void ChatLogItem_VoiceMessage::setLink(const QString& title) {
    ui::DomNode& area = *messageElement();
    area.removeAllChildren();
    ui::DomNode& link = area.appendChild(ui::DomNode::element(QStringLiteral("a")));
    link.setAttribute(QStringLiteral("href"), QStringLiteral("#"));
    link.setAttribute(QStringLiteral("data-action"), QStringLiteral("playVoiceMessage"));
    link.setInnerText(title);
}

void ChatLogItem_VoiceMessage::update() {
    refreshBubble();
    // Only an empty element gets the default link, so an update during playback leaves an existing
    // Stop Playback link alone.
    if (messageElement()->childCount() == 0) {
        setLink(QStringLiteral("Voice Message"));
    }
    if (voiceRx_) {
        voiceRx_->setSpeexData(payload());
    }
    elementChanged();
}

void ChatLogItem_VoiceMessage::stopPlaying() {
    setLink(QStringLiteral("Voice Message"));
    voiceRx_.reset();
    api::VX_ReleaseAudio();
    elementChanged();
}

void ChatLogItem_VoiceMessage::OnPlay() {
    if (voiceRx_) {
        stopPlaying();
        return;
    }
    // Refusal leaves voiceRx_ null and the link unchanged, so a later click simply tries again.
    if (!api::VX_AcquireAudio()) {
        return;
    }
    voiceRx_ = chatLogView().environment().makeVoicePlayer();
    if (!voiceRx_) {
        // Nothing to play it on: the audio goes back and the message stays as it was.
        api::VX_ReleaseAudio();
        return;
    }
    setLink(QStringLiteral("Stop Playback"));
    voiceRx_->setSpeexData(payload());
    voiceRx_->setDelegate(this);
    voiceRx_->start();
    elementChanged();
}

void ChatLogItem_VoiceMessage::voiceRxDidFinishPlayback(VoiceRx& /*player*/) {
    if (voiceRx_) {
        stopPlaying();
    }
}

// ChatLogItem_AdminAction

void ChatLogItem_AdminAction::awake() {
    ChatLogItem_Message::awake();
    update();
}

void ChatLogItem_AdminAction::buildElement(ui::DomNode& element) {
    element.setClassName(QStringLiteral("message system top bottom"));
    ui::DomNode& box = element.appendChild(ui::DomNode::element(QStringLiteral("div")));
    box.setClassName(QStringLiteral("std"));
    ui::DomNode& paragraph = box.appendChild(ui::DomNode::element(QStringLiteral("p")));
    ui::DomNode& text = paragraph.appendChild(ui::DomNode::element(QStringLiteral("span")));
    text.setClassName(QStringLiteral("messageText"));
    messageText_ = &text;
}

QString ChatLogItem_AdminAction::sourceName() const {
    Q::Contactable* source = mdCache().hSource;
    // This test must precede the cast below, which is valid only for a source that is a contact.
    if (source == nullptr || source->isGroup()) {
        return QStringLiteral("---");
    }
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(static_cast<Q::Contact*>(source), &record);
    QString name = ui::VXString::stringWithOptionalUTF8String(record.szCustomNickname);
    // With an empty custom nickname and the nickname "Ann" the result is "Ann"; with both empty it
    // is "---".
    if (name.isEmpty()) {
        name = ui::VXString::stringWithOptionalUTF8String(record.szNickname);
    }
    return name.isEmpty() ? QStringLiteral("---") : name;
}

QString ChatLogItem_AdminAction::line() const {
    return adminActionLine(payload(), sourceName());
}

void ChatLogItem_AdminAction::update() {
    // messageText_ stays null until buildElement() has run, so the element is asked for before the
    // pointer is used.
    DOMElement();
    messageText_->setInnerText(line());
    elementChanged();
}

// ChatLogItem_GroupTraffic

QString ChatLogItem_GroupTraffic::line() const {
    return groupTrafficLine(payload(), sourceName());
}

} // namespace chatlog
