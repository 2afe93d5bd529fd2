/*
 * Turns a message record into the bubble the log shows: side, name, state line, badges, avatar and
 * text. The message class retains the message and keeps a copy of its record, read again whenever
 * its subscription fires. The bubble class adds the sender's contact and the conversation's group
 * as further sources of change, and the text class fills the text span. refreshBubble and
 * updateFlags only change the element; elementChanged then passes the row to the view, so callers
 * finish their edits before they notify.
 */
#include "ui/quorvane/chatlog/ChatLogMessageItems.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiVariables.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "ui/common/ListedContact.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/VXString.h"
#include "ui/quorvane/chatlog/BubbleTexts.h"
#include "ui/quorvane/chatlog/ChatLogEnvironment.h"
#include "ui/quorvane/chatlog/ChatLogView.h"
#include "ui/quorvane/chatlog/VXStyledTextParser.h"

#include <string>

namespace chatlog {

namespace {

QString text(const char* utf8) {
    return ui::VXString::stringWithOptionalUTF8String(utf8);
}

// The own contact of a service, as "Service/%p/GetMyHandle" gives it (no reference).
Q::Contact* myHandleOf(ServiceHandle* service) {
    if (service == nullptr) {
        return nullptr;
    }
    // A service without this command gives null, just as a missing service does. The constructor
    // then falls back to comparing user names.
    if (!api::exists<api::commands::GetMyHandle>(service)) {
        return nullptr;
    }
    return api::call<api::commands::GetMyHandle>(service);
}

// Bits of a contact's privileges. updateFlags tests them separately, so one contact can carry
// several badges.
constexpr std::uint32_t kStaff = 0x1000;
constexpr std::uint32_t kPest = 0x40000;
constexpr std::uint32_t kVIP = 0x200000;
constexpr std::uint32_t kAgent = 0x10000000;

} // namespace

// ChatLogItem_Message

ChatLogItem_Message::ChatLogItem_Message(Q::Message* message, ChatLogView& chatLogView)
    : ChatLogItem(chatLogView), message_(api::VX_RetainMessage(message)) {
    // The callback reads the record again before OnMessageChanged, so an override works with the
    // new data.
    hMessageSubscription_ = api::ScopedSubscription::Message(message_, [this] {
        readMessage();
        OnMessageChanged();
    });
    readMessage();

    // No source means the user sent the message; senderName and the context menu follow the same
    // rule.
    if (mdCache_.hSource == nullptr) {
        bright_ = true;
    } else if (mdCache_.deliveryType == 3 && !mdCache_.hSource->isGroup()) {
        // A message that names a contact as its source can still be the user's own. The sender is
        // compared by pointer with the own contact of the sender's service.
        auto* sender = static_cast<Q::Contact*>(mdCache_.hSource);
        VX_CONTACTDATA senderRecord{};
        api::VX_GetContactInfo(sender, &senderRecord);
        if (Q::Contact* mine = myHandleOf(senderRecord.hService)) {
            bright_ = mine == sender;
        } else if (senderRecord.hService != nullptr) {
            // Without an own contact to compare with, the account's user name decides. Null names
            // are replaced by "" because a std::string must not be built from a null pointer.
            VX_SERVICEDATA serviceRecord{};
            api::VX_GetServiceInfo(senderRecord.hService, &serviceRecord);
            bright_ = std::string(serviceRecord.szUserName ? serviceRecord.szUserName : "") ==
                      std::string(senderRecord.szUsername ? senderRecord.szUsername : "");
        }
    }
}

ChatLogItem_Message::~ChatLogItem_Message() {
    // The callback uses message_ through this object, so the subscription has to end before the
    // message reference is given back.
    hMessageSubscription_.reset();
    api::VX_ReleaseMessage(message_);
}

void ChatLogItem_Message::readMessage() {
    // Cleared first, so a field the call does not write holds its default rather than the value of
    // the previous read.
    mdCache_ = VX_MESSAGEDATA{};
    api::VX_GetMessageInfo(message_, &mdCache_);
}

QByteArray ChatLogItem_Message::payload() const {
    if (mdCache_.pData == nullptr) {
        return {};
    }
    // Copies the bytes, so the result outlives the next readMessage. The length comes from cbData,
    // so zero bytes inside the data are kept.
    return QByteArray(mdCache_.pData, static_cast<qsizetype>(mdCache_.cbData));
}

QString ChatLogItem_Message::contentType() const {
    return QString::fromUtf8(mdCache_.szType ? mdCache_.szType : "");
}

QString ChatLogItem_Message::FormatTime(const timeval& time) const {
    const ChatLogEnvironment& environment = chatLogView().environment();
    return formatTime(time.tv_sec, environment.now(), environment.timeZone());
}

Q::Group* ChatLogItem_Message::conversationGroup() const {
    // Only the target is looked at: a group message is addressed to its group, and any other
    // conversation gives null.
    if (mdCache_.hTarget != nullptr && mdCache_.hTarget->isGroup()) {
        return static_cast<Q::Group*>(mdCache_.hTarget);
    }
    return nullptr;
}

Q::Contact* ChatLogItem_Message::myContact() {
    ServiceHandle* mine = api::VX_GetMyService();
    Q::Contact* contact = myHandleOf(mine);
    // Gives back only the service reference. The contact is returned without one, so a caller that
    // keeps it has to retain it, as setPContact does.
    api::VX_ReleaseService(mine);
    return contact;
}

void ChatLogItem_Message::updateContextMenuItems(std::vector<ContextMenuEntry>& menu) {
    Q::Contact* sender = nullptr;
    // A contact as source is the sender, and a missing source stands for the user. A group as
    // source leaves sender null, and the menu stays as it was.
    if (mdCache_.hSource != nullptr && !mdCache_.hSource->isGroup()) {
        sender = static_cast<Q::Contact*>(mdCache_.hSource);
    } else if (mdCache_.hSource == nullptr) {
        sender = myContact();
    }
    if (sender == nullptr) {
        return;
    }
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(sender, &record);
    QString title = text(record.szNickname);
    if (title.isEmpty()) {
        title = ui::LocalizedString("Contact");
    }
    // Both insertions go to the front, the separator first, so a menu holding only Copy becomes
    // sender, separator, Copy. An empty menu gets no separator.
    if (!menu.empty()) {
        menu.insert(menu.begin(), ContextMenuEntry{QString(), true, nullptr, nullptr});
    }
    menu.insert(menu.begin(), ContextMenuEntry{title, false, sender, conversationGroup()});
}

// ChatLogItem_BubbledMessage

ChatLogItem_BubbledMessage::ChatLogItem_BubbledMessage(Q::Message* message,
                                                       ChatLogView& chatLogView)
    : ChatLogItem_Message(message, chatLogView) {}

ChatLogItem_BubbledMessage::~ChatLogItem_BubbledMessage() {
    // The group callback reads contact_ through updateFlags, so it is ended before the contact is
    // released.
    hGroupSubscription_.reset();
    releaseContact();
}

void ChatLogItem_BubbledMessage::releaseContact() {
    if (contact_ != nullptr) {
        // The observer is removed while the reference is still held. Setting contact_ to null
        // afterwards makes a repeated call do nothing.
        contact_->removeObserver(this);
        api::VX_ReleaseContact(contact_);
        contact_ = nullptr;
    }
}

void ChatLogItem_BubbledMessage::awake() {
    ChatLogItem_Message::awake();
    // setPContact calls the overridable update, so this belongs in awake and not in the
    // constructor. A group as source sets no contact, which leaves the row without badges or an
    // avatar picture.
    Q::Contactable* source = mdCache().hSource;
    if (source != nullptr && !source->isGroup()) {
        setPContact(static_cast<Q::Contact*>(source));
    } else if (source == nullptr) {
        setPContact(myContact());
    }
    if (Q::Group* group = conversationGroup()) {
        hGroupSubscription_ = api::ScopedSubscription::Group(group, [this] {
            // Of the bubble's parts only the badges depend on the member's role in the group, so
            // the others are left alone. updateFlags does not notify the view itself.
            updateFlags();
            elementChanged();
        });
    }
}

void ChatLogItem_BubbledMessage::buildElement(ui::DomNode& element) {
    QString classes = bBright() ? QStringLiteral("message sender top bottom")
                                : QStringLiteral("message receiver top bottom");
    // The image element is made even when icons are switched off; updateAvatar checks the same
    // setting and then returns without giving it an address.
    if (api::VX_GetSettingInt("Display/IconsInChat", 1) == 0) {
        classes += QStringLiteral(" no-avatar");
    }
    element.setClassName(classes);
    ui::DomNode& avatar = element.appendChild(ui::DomNode::element(QStringLiteral("img")));
    avatar.setClassName(QStringLiteral("avatar"));
    ui::DomNode& bubble = element.appendChild(ui::DomNode::element(QStringLiteral("div")));
    // Has to be set before buildStandardBubble, which works through it. The pointers kept here and
    // in setBubbleParts rely on a child node staying at its address while siblings are added.
    bubble_ = &bubble;
    avatar_ = &avatar;
    buildStandardBubble();
}

void ChatLogItem_BubbledMessage::buildStandardBubble() {
    ui::DomNode& bubble = *bubble_;
    // Removes the parts of an earlier build, so the old part pointers are no longer usable until
    // setBubbleParts replaces all four below.
    bubble.removeAllChildren();
    ui::DomNode& line = bubble.appendChild(ui::DomNode::element(QStringLiteral("p")));
    ui::DomNode& nickname = line.appendChild(ui::DomNode::element(QStringLiteral("strong")));
    nickname.setClassName(QStringLiteral("nickname"));
    ui::DomNode& timestamp = line.appendChild(ui::DomNode::element(QStringLiteral("span")));
    timestamp.setClassName(QStringLiteral("timestamp"));
    ui::DomNode& flags = line.appendChild(ui::DomNode::element(QStringLiteral("span")));
    flags.setClassName(QStringLiteral("flags"));
    ui::DomNode& messageText = line.appendChild(ui::DomNode::element(QStringLiteral("span")));
    messageText.setClassName(QStringLiteral("messageText"));
    bubble.setClassName(QStringLiteral("std"));
    setBubbleParts(&nickname, &timestamp, &flags, &messageText);
}

// The nickname, timestamp and flags may be null: refreshBubble and updateFlags skip a part that is
// not there, so a different bubble layout can leave them out.
void ChatLogItem_BubbledMessage::setBubbleParts(ui::DomNode* nickname, ui::DomNode* timestamp,
                                                ui::DomNode* flags, ui::DomNode* messageText) {
    nickname_ = nickname;
    timestamp_ = timestamp;
    flags_ = flags;
    messageText_ = messageText;
}

QString ChatLogItem_BubbledMessage::senderName(bool* serviceOffline) const {
    const VX_MESSAGEDATA& record = mdCache();
    // The account of the conversation: its contact's, or the user's own for a group or when
    // the contact names none.
    ServiceHandle* service = nullptr;
    if (record.hTarget != nullptr && !record.hTarget->isGroup()) {
        // Retained so that it can be released at the end in the same way as the service from
        // VX_GetMyService.
        service = api::VX_RetainService(record.hTarget->service());
    }
    if (service == nullptr) {
        service = api::VX_GetMyService();
    }
    // Stays at its defaults when there is no service, so the conversation then counts as offline
    // and the account's name is empty.
    VX_SERVICEDATA serviceRecord{};
    if (service != nullptr) {
        api::VX_GetServiceInfo(service, &serviceRecord);
    }
    *serviceOffline = serviceRecord.nOnlineStatus == 0;

    QString name;
    if (record.hSource != nullptr && !record.hSource->isGroup()) {
        // The user's own contact (his messages read back from the history) is named as his
        // account is.
        const VX_CONTACTDATA contact =
            ui::listedContactInfo(static_cast<Q::Contact*>(record.hSource));
        // The first name that is not empty wins, in the order custom nickname, nickname, user
        // name. A contact with no custom nickname and the nickname "Ann" shows as "Ann".
        name = text(contact.szCustomNickname);
        if (name.isEmpty()) {
            name = text(contact.szNickname);
        }
        if (name.isEmpty()) {
            name = text(contact.szUsername);
        }
    } else {
        // Taken for a missing source and for a group as source alike: both show the account's
        // name.
        name = text(serviceRecord.szNickName);
        if (name.isEmpty()) {
            name = text(serviceRecord.szUserName);
        }
    }
    api::VX_ReleaseService(service);
    return name;
}

void ChatLogItem_BubbledMessage::refreshBubble() {
    // Called for its effect: it builds the element if nothing has asked for it yet, and the part
    // pointers below are set only by that build.
    DOMElement();
    bool offline = false;
    const QString name = senderName(&offline);
    if (nickname_ != nullptr) {
        nickname_->setInnerText(name);
    }
    const VX_MESSAGEDATA& record = mdCache();
    if (timestamp_ != nullptr) {
        timestamp_->setInnerText(bubbleStateText(record, offline, FormatTime(record.tvLocalTime)));
    }
    updateFlags();
}

void ChatLogItem_BubbledMessage::update() {
    refreshBubble();
    elementChanged();
}

void ChatLogItem_BubbledMessage::updateFlags() {
    DOMElement();
    if (flags_ == nullptr) {
        return;
    }
    flags_->removeAllChildren();
    // Tested after the old badges are removed, so a row that has lost its contact shows none.
    if (contact_ == nullptr) {
        return;
    }
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(contact_, &record);
    const auto privileges = static_cast<std::uint32_t>(record.privileges);
    std::vector<std::pair<QString, QString>> badges;
    if ((privileges & kStaff) != 0) {
        badges.emplace_back(QStringLiteral("flagStaff"), ui::LocalizedString("Staff"));
    }
    if (Q::Group* group = conversationGroup()) {
        std::uint32_t capability = 0;
        if (api::VX_GetGroupMemberCapability(group, contact_, &capability)) {
            // The capability is compared as a whole value, not as bits: 33 gives Owner only,
            // although its lowest bit is the 1 that alone means Admin. Other values add no badge.
            if (capability == 1) {
                badges.emplace_back(QStringLiteral("flagAdmin"), ui::LocalizedString("Admin"));
            } else if (capability == 2) {
                badges.emplace_back(QStringLiteral("flagMod"), ui::LocalizedString("Mod"));
            } else if (capability == 33) {
                badges.emplace_back(QStringLiteral("flagOwner"), ui::LocalizedString("Owner"));
            }
        }
    }
    if ((privileges & kVIP) != 0) {
        badges.emplace_back(QStringLiteral("flagVIP"), ui::LocalizedString("VIP"));
    }
    if ((privileges & kAgent) != 0) {
        badges.emplace_back(QStringLiteral("flagPCS"), QStringLiteral("Agent"));
    }
    // These are the viewer's own privileges, not the sender's. The Pest badge appears only to a
    // viewer who holds at least one bit of kStaff | kVIP, which is 0x201000.
    const auto mine = static_cast<std::uint32_t>(api::VX_GetVariableInt("my_profile/privileges"));
    if ((privileges & kPest) != 0 && (mine & (kStaff | kVIP)) != 0) {
        badges.emplace_back(QStringLiteral("flagPest"), ui::LocalizedString("Pest"));
    }
    // Badges appear in the order of the tests above, with a separator before each one but the
    // first: Staff and VIP read "Staff | VIP".
    for (std::size_t i = 0; i < badges.size(); ++i) {
        if (i > 0) {
            flags_->appendChild(ui::DomNode::text(QStringLiteral(" | ")));
        }
        ui::DomNode& badge = flags_->appendChild(ui::DomNode::element(QStringLiteral("span")));
        badge.setClassName(badges[i].first);
        badge.setInnerText(badges[i].second);
    }
}

void ChatLogItem_BubbledMessage::updateAvatar() {
    if (api::VX_GetSettingInt("Display/IconsInChat", 1) == 0) {
        return;
    }
    if (contact_ == nullptr) {
        qWarning("!!! pContact doesn't exist");
        return;
    }
    DOMElement();
    // The number after "#" makes every new picture a new address for the page.
    avatarPicture_ = chatLogView().avatarPicture(contact_);
    // Removing the address keeps the element from going on showing an earlier picture.
    if (avatarPicture_ == nullptr) {
        avatar_->removeAttribute(QStringLiteral("src"));
    } else {
        avatar_->setAttribute(QStringLiteral("src"), avatarPicture_->url() + u'#' +
                                                         QString::number(contactImageUniqueID_));
    }
    elementChanged();
}

void ChatLogItem_BubbledMessage::avatarPictureChanged() {
    // Raised before updateAvatar, which writes the number into the address. With the old number
    // the address could stay the same, and the page would have no reason to load the new picture.
    ++contactImageUniqueID_;
    updateAvatar();
}

void ChatLogItem_BubbledMessage::setPContact(Q::Contact* contact) {
    // A new contact is retained and observed before update runs, because updateFlags reads
    // contact_. The contact already held skips this block and only has its avatar refreshed. Null
    // drops the old contact and does nothing more.
    if (contact != contact_) {
        releaseContact();
        if (contact != nullptr) {
            contact_ = api::VX_RetainContact(contact);
            contact_->addObserver(this);
            update();
        }
    }
    if (contact != nullptr) {
        updateAvatar();
    }
}

void ChatLogItem_BubbledMessage::contactableDidChange(Q::Contactable* contactable) {
    ++contactImageUniqueID_;
    if (contactable != nullptr && !contactable->isGroup()) {
        // Comes before setPContact, whose updateAvatar asks the view for the picture again and
        // should not be given the old one.
        chatLogView().forgetAvatar(static_cast<Q::Contact*>(contactable));
        setPContact(static_cast<Q::Contact*>(contactable));
        // Name, state and badges follow the contact too.
        update();
    }
}

// ChatLogItem_TextMessage

void ChatLogItem_TextMessage::awake() {
    ChatLogItem_BubbledMessage::awake();
    // The base reaches update only when it sets a contact. This call fills in the text of a row
    // that has none, such as one whose source is a group.
    update();
}

void ChatLogItem_TextMessage::update() {
    // Used in place of the base update so that the view is told once, at the end, with the text in
    // place. It also comes before messageElement, because it makes sure the bubble has been built.
    refreshBubble();
    ui::DomNode& area = *messageElement();
    const VX_MESSAGEDATA& record = mdCache();
    // Read in place: a message may hold megabytes, of which the log shows the beginning.
    const ShownMessageText shown =
        shownMessageText(record.pData != nullptr ? std::string_view(record.pData, record.cbData)
                                                 : std::string_view());
    const QString& body = shown.text;
    // The prefix is four characters with its space, and mid(4) drops it: "/me waves" becomes "*
    // waves *". This text does not go through the parser, so links and emoticons in it stay plain.
    if (body.startsWith(QStringLiteral("/me "))) {
        area.setInnerText(QStringLiteral("* ") + body.mid(4) + QStringLiteral(" *"));
        area.setClassName(QStringLiteral("messageText me"));
    } else {
        area.removeAllChildren();
        area.setClassName(QStringLiteral("messageText"));
        VXStyledTextParser parser;
        parser.parseLineBreaks = true;
        parser.parseURLs = true;
        parser.parseEmoticons = true;
        parser.parseGroupNames = true;
        parser.smileySize = 16;
        // The parser writes the row's HTML itself, every piece of the message escaped; a
        // text with nothing styled in it stays one text node.
        QString html;
        if (parser.parseText(body, html)) {
            area.appendChild(ui::DomNode::trustedHTML(html));
        } else if (!body.isEmpty()) {
            area.appendChild(ui::DomNode::text(body));
        }
        groupNames_ = parser.groupNames();
    }
    // Added after either branch has replaced the area's content; put in earlier, the mark would be
    // wiped out with the old text.
    if (shown.cut) {
        ui::DomNode& mark = area.appendChild(ui::DomNode::element(QStringLiteral("span")));
        mark.setClassName(QStringLiteral("cutMark"));
        mark.setInnerText(
            ui::LocalizedString("\u2026 (this message is too long to show; the rest is left out)"));
    }
    elementChanged();
}

} // namespace chatlog
