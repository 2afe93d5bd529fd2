/*
 * Holds one message as a row of the conversation list and derives its partner, time and one-line
 * preview. setMessage exchanges the message and then calls update, which works out the preview and
 * the partner once and stores them. pTarget returns the stored partner, while targetIsGroup and
 * timestamp read the message's record at each call. The preview depends on the message's type, and
 * its text is cut at the first line break.
 */
#include "ui/quorvane/lists/conversations/ChatListItem.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiMessages.h"
#include "core/api/Contact.h"
#include "core/api/Contactable.h"
#include "core/api/Message.h"
#include "core/api/Records.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/VXString.h"

#include <cstring>
#include <string_view>

namespace lists {

namespace {

// The line-break characters that end a preview.
bool IsNewline(char16_t ch) {
    // A Windows line end is cut at its carriage return, so that character does not stay behind at
    // the end of the preview.
    return ch == u'\n' || ch == u'\v' || ch == u'\f' || ch == u'\r' || ch == 0x0085 ||
           ch == 0x2028 || ch == 0x2029;
}

QString NicknameOf(Q::Contactable* sender) {
    // The downcast below is valid only for a contact, so a group is sent back with an empty name,
    // as a missing sender is.
    if (sender == nullptr || sender->isGroup()) {
        return {};
    }
    VX_CONTACTDATA contact{};
    api::VX_GetContactInfo(static_cast<Q::Contact*>(sender), &contact);
    return ui::VXString::stringWithOptionalUTF8String(contact.szNickname);
}

// The payload as text; it ends at its first NUL byte, as the C text it was.
QString PayloadText(std::string_view payload) {
    // The view need not end in a NUL, so it is copied to a string before c_str is used. If there
    // is no NUL, find gives npos and substr takes the whole payload.
    const std::string text(payload.substr(0, payload.find('\0')));
    return ui::VXString::stringWithOptionalUTF8String(text.c_str());
}

// The whole preview of group traffic: who, then what happened by the payload's first byte.
QString GroupTrafficText(Q::Contactable* sender, std::string_view payload) {
    QString text =
        sender != nullptr ? NicknameOf(sender) + QLatin1Char(' ') : QStringLiteral("--- ");
    // An empty payload has no code: it says who and nothing more.
    if (payload.empty()) {
        return text;
    }
    // Read as unsigned, so a byte above 127 does not turn negative. A code other than 0, 1 or 2
    // adds nothing and leaves only the sender.
    switch (static_cast<unsigned char>(payload.front())) {
    case 0:
        text += ui::LocalizedString("joined the group");
        break;
    case 1:
        text += ui::LocalizedString("left the group");
        break;
    case 2:
        text += QStringLiteral("is banned");
        break;
    default:
        break;
    }
    return text;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    // substr stops at the end of a shorter text, so "/m" against "/me " compares unequal and never
    // reads past the end.
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

// The id alone does not tell partners apart: contact 5 and group 5 differ, and so do equal ids on
// two services. Two null pointers count as the same partner, null and a real one do not.
bool SameConversationPartner(const Q::Contactable* a, const Q::Contactable* b) {
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return a->id == b->id && a->service() == b->service() && a->isGroup() == b->isGroup();
}

ChatListItem::ChatListItem(Q::Message* message, bool parseEmoticons)
    : parseEmoticons_(parseEmoticons) {
    setMessage(message);
}

ChatListItem::~ChatListItem() {
    // Gives back the reference that setMessage took; each retain needs exactly one release.
    api::VX_ReleaseMessage(message_);
}

void ChatListItem::setMessage(Q::Message* message) {
    // Retained first, so that setting the same message again keeps it alive.
    Q::Message* const previous = message_;
    // update has to come after the exchange, since it reads message_.
    message_ = api::VX_RetainMessage(message);
    api::VX_ReleaseMessage(previous);
    update();
}

void ChatListItem::update() {
    messagePreview_ = previewOf(message_);
    // Asked of every row whenever a message arrives: worked out once per message.
    partner_ = api::partnerOf(message_);
}

bool ChatListItem::targetIsGroup() const {
    if (message_ == nullptr) {
        return false;
    }
    VX_MESSAGEDATA record{};
    api::VX_GetMessageInfo(message_, &record);
    return record.hTarget != nullptr && record.hTarget->isGroup();
}

Q::Contactable* ChatListItem::pTarget() const {
    // May be null, so callers test it before use.
    return partner_;
}

QDateTime ChatListItem::timestamp() const {
    if (message_ == nullptr) {
        // Without a message the time is the start of the epoch, which puts the row before any real
        // message. Below, only whole seconds are kept.
        return QDateTime::fromSecsSinceEpoch(0);
    }
    VX_MESSAGEDATA record{};
    api::VX_GetMessageInfo(message_, &record);
    return QDateTime::fromSecsSinceEpoch(record.tvLocalTime.tv_sec);
}

QString ChatListItem::previewOf(const Q::Message* message) {
    QString preview;
    if (message == nullptr) {
        return preview;
    }
    VX_MESSAGEDATA record{};
    api::VX_GetMessageInfo(message, &record);
    const std::string_view type = record.szType != nullptr ? record.szType : "";
    // The length comes from cbData, not from a terminator, and a null pointer becomes an empty
    // payload.
    const std::string_view payload = record.pData != nullptr
                                         ? std::string_view(record.pData, record.cbData)
                                         : std::string_view();
    const bool group = record.hTarget != nullptr && record.hTarget->isGroup();

    // In a group the preview names its sender, as in "ann: hello". A delivery type of 0 gets no
    // name.
    if (group && record.hSource != nullptr && record.deliveryType != 0) {
        preview = NicknameOf(record.hSource) + QStringLiteral(": ");
    }

    // Tested before the type, so an advertisement is shown as one whatever it contains. It assigns
    // instead of appending and so drops the sender's name; group traffic does the same because its
    // text names the sender itself.
    if (record.szAdvertURL != nullptr && *record.szAdvertURL != '\0') {
        preview = ui::LocalizedString("Quorvane Advertisement");
    } else if (type == "text/plain") {
        // "/me waves" becomes "* waves *", or "ann: * waves *" in a group. The space belongs to
        // the prefix, so "/mewaves" stays ordinary text.
        constexpr std::string_view kMe = "/me ";
        if (StartsWith(payload, kMe)) {
            preview += QStringLiteral("* ") + PayloadText(payload.substr(kMe.size())) +
                       QStringLiteral(" *");
        } else {
            preview += PayloadText(payload);
        }
    } else if (type == "image/jpeghtml") {
        // This exact type must be tested before the "image/" prefix, which it also matches;
        // otherwise it would be shown as a photo.
        preview += ui::LocalizedString("Rich Message");
    } else if (type == "text/image_link" || StartsWith(type, "image/")) {
        preview += ui::LocalizedString("Photo Message");
    } else if (StartsWith(type, "audio/")) {
        preview += ui::LocalizedString("Voice Message");
    } else if (type == "text/loc_link") {
        preview += ui::LocalizedString("Location Message");
    } else if (type == "quorvane/x-group") {
        preview = GroupTrafficText(record.hSource, payload);
    } else if (type == "quorvane/x-admin") {
        preview += ui::LocalizedString("Admin Action");
    } else if (type == "quorvane/x-gmissed") {
        preview += ui::LocalizedString("History Available");
    } else {
        // An unknown type shows its payload as text.
        preview += PayloadText(payload);
    }

    // Runs after the sender's name was added, so "ann: hi" followed by a second line is cut to
    // "ann: hi". Text that starts with a line break leaves an empty preview.
    for (qsizetype i = 0; i < preview.size(); ++i) {
        if (IsNewline(preview.at(i).unicode())) {
            preview.truncate(i);
            break;
        }
    }
    return preview;
}

} // namespace lists
