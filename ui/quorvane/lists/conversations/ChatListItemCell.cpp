/*
 * Turns a conversation item into the values a row painter needs, without painting anything itself.
 * Text and unread state are looked up through the item's partner on each call, while the preview
 * is the string the item already holds. The layout functions are static and work from the frame
 * and sizes passed in, so they need no item. The cell keeps no results between calls, and its item
 * may be null.
 */
#include "ui/quorvane/lists/conversations/ChatListItemCell.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/Contact.h"
#include "core/api/Contactable.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/api/UnreadCountKeeper.h"
#include "ui/common/ImageUtilities.h"
#include "ui/common/RelativeTime.h"
#include "ui/common/VXString.h"
#include "ui/quorvane/lists/common/StraplineGenerator.h"
#include "ui/quorvane/lists/conversations/ChatListItem.h"

#include <cmath>
#include <utility>

namespace lists {

namespace {

constexpr double kLineHeight = 20.0;
constexpr double kRightMargin = 10.0;
constexpr double kBadgeClearance = 2 * 10.0;
constexpr int kAgeImportance = 1000;

} // namespace

ChatListItemCell::ChatListItemCell(std::shared_ptr<ChatListItem> item) : item_(std::move(item)) {}

ChatListItemCell::Content ChatListItemCell::content() const {
    Content content;
    // Without an item everything stays at its default; with an item but no partner, only the
    // preview is filled.
    if (item_ == nullptr) {
        return content;
    }
    content.preview = item_->messagePreview();
    Q::Contactable* const partner = item_->pTarget();
    if (partner == nullptr) {
        return content;
    }
    // This flag also decides which static_cast below is valid, so it has to come from the partner
    // itself.
    content.isGroup = partner->isGroup();
    content.unreadCount = api::VX_GetUnreadCount(partner, content.isGroup);
    if (content.isGroup) {
        VX_GROUPDATA group{};
        api::VX_GetGroupInfo(static_cast<Q::Group*>(partner), &group);
        content.name = ui::VXString::stringWithOptionalUTF8String(group.szName);
        // Bit 0 of the user settings is the muted flag; the other bits are ignored here.
        content.muted = (group.uUserSettings & 1U) != 0;
    } else {
        VX_CONTACTDATA contact{};
        api::VX_GetContactInfo(static_cast<Q::Contact*>(partner), &contact);
        content.name = ui::VXString::stringWithOptionalUTF8String(contact.szNickname);
        if (content.name.isEmpty()) {
            content.name = ui::VXString::stringWithOptionalUTF8String(contact.szUsername);
        }
    }
    return content;
}

// For a frame at 0,0 of 300 by 64, the text starts at 70 and is 220 wide; a badge at 260 cuts the
// lower two lines to 170, while the name keeps its full width.
ChatListItemCell::Geometry ChatListItemCell::geometry(const QRectF& frame,
                                                      std::optional<double> badgeLeft) {
    Geometry geometry;
    const double x = frame.x();
    const double y = frame.y();
    geometry.textLeft = 6 + frame.height();
    geometry.textWidth = x + frame.width() - geometry.textLeft - kRightMargin;
    geometry.name = QRectF(geometry.textLeft, y + 3, geometry.textWidth, kLineHeight);
    const double lowerWidth =
        badgeLeft ? *badgeLeft - kBadgeClearance - geometry.textLeft : geometry.textWidth;
    geometry.preview = QRectF(geometry.textLeft, y + 23, lowerWidth, kLineHeight);
    geometry.strapline = QRectF(geometry.textLeft, y + 41, lowerWidth, kLineHeight);
    return geometry;
}

QPointF ChatListItemCell::avatarOrigin(const QRectF& frame, const QSizeF& image) {
    // Rounding down keeps the avatar on whole points relative to the frame: a 52-point image in a
    // 64-point row gets a margin of 6, and one of 51 also gets 6, not 6.5.
    const double margin = std::floor((frame.height() - image.height()) / 2);
    return {margin, frame.y() + margin};
}

QColor ChatListItemCell::mutedBadgeColor() {
    return QColor::fromRgbF(0.796078431372549F, 0.8274509803921568F, 0.8901960784313725F, 1.0F);
}

VXStrapline ChatListItemCell::makeStrapline(const platform::Clock& clock,
                                            dates::DateHelpers& dateHelpers) const {
    VXStrapline strapline;
    if (item_ == nullptr) {
        return strapline;
    }
    VXStraplineItem age(ui::VXDate::VXformatRelativeTime(item_->timestamp(), clock, dateHelpers),
                        ui::ImageUtilities::imageNamed(QStringLiteral("inline_time"), true),
                        kAgeImportance);
    // The age goes in before the partner's items are appended, which keeps it first in the list.
    strapline.items.push_back(std::move(age));
    StraplineGenerator::appendContactableInfo(item_->pTarget(), strapline,
                                              strapline_context::kConversationList);
    return strapline;
}

} // namespace lists
