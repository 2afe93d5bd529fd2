/*
 * Draws a conversation row in layers: the selection background, the avatar, the unread badge, then
 * the name, preview and strapline. The item comes from the model under kItemRole, and a
 * ChatListItemCell made for the call supplies its texts and measures. The badge has to be drawn
 * before the text, because its left edge goes into the geometry of the text lines. The clock and
 * the date helpers live as long as the delegate and serve the strapline of every row.
 */
#include "ui/quorvane/lists/conversations/ChatListDelegate.h"

#include "core/api/Contact.h"
#include "core/api/Contactable.h"
#include "core/api/Group.h"
#include "platform/foundation/Clock.h"
#include "support/dates/DateHelpers.h"
#include "ui/common/ContactIcons.h"
#include "ui/common/GroupIcons.h"
#include "ui/common/ImageRounding.h"
#include "ui/common/RelativeTime.h"
#include "ui/common/VXBadge.h"
#include "ui/quorvane/lists/common/ElidedLine.h"
#include "ui/quorvane/lists/conversations/ChatListItem.h"
#include "ui/quorvane/lists/conversations/ChatListItemCell.h"
#include "ui/quorvane/lists/conversations/ChatListModel.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <optional>

namespace lists {

namespace {

// A contact's icon can have several frames; a row shows the first one as a still picture.
QImage AvatarOf(Q::Contactable* partner, int size, ui::AvatarPictureCache& pictures) {
    if (partner == nullptr) {
        return {};
    }
    const QImage picture =
        partner->isGroup()
            ? ui::GroupIcons::groupIcon(static_cast<Q::Group*>(partner), size, pictures)
            : ui::ContactIcons::contactIcon(static_cast<Q::Contact*>(partner), size, false,
                                            pictures)
                  .frame(0);
    // A null picture is passed on without rounding, and paint then leaves the avatar out.
    return picture.isNull() ? picture : ui::ImageRounding::roundedAvatar(picture);
}

} // namespace

// The date helpers are made from clock_, so clock_ must stay declared before dateHelpers_: members
// are initialised in the order of their declaration.
ChatListDelegate::ChatListDelegate(QObject* parent, ui::AvatarPictureCache& pictures)
    : QStyledItemDelegate(parent), clock_(platform::clock()),
      dateHelpers_(ui::VXDate::makeDateHelpers(clock_)), avatars_(parent, pictures) {}

ChatListDelegate::~ChatListDelegate() = default;

// Sizes are in pixels, not points, so that the text keeps its proportion to the fixed row height.
QFont ChatListDelegate::nameFont() {
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

QFont ChatListDelegate::textFont() {
    QFont font = QApplication::font();
    font.setPixelSize(12);
    return font;
}

void ChatListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const auto item = index.data(ChatListModel::kItemRole).value<std::shared_ptr<ChatListItem>>();
    // Returns before save, so the painter is left untouched and no restore is owed.
    if (item == nullptr) {
        return;
    }
    // The steps below change the painter's font and pen; the restore at the end keeps them from
    // reaching the next row. A return added in between must restore first.
    painter->save();
    // The selection's background from the style, and nothing else of the default drawing.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    const bool highlighted = (option.state & QStyle::State_Selected) != 0;
    // On a selected row all the text turns white, since dark grey and black would be hard to read
    // on the highlight.
    const QColor textColour = highlighted ? QColor(Qt::white) : QColor(Qt::darkGray);
    const QColor nameColour = highlighted ? QColor(Qt::white) : QColor(Qt::black);

    const ChatListItemCell cell(item);
    const ChatListItemCell::Content content = cell.content();
    const QRectF frame = option.rect;

    const QImage avatar =
        AvatarOf(item->pTarget(), static_cast<int>(cell.imageSize()), avatars_.pictures());
    if (!avatar.isNull()) {
        // The size is in layout units, not pixels: an image 96 pixels wide with a pixel ratio of 2
        // counts as 48. The origin would be wrong on dense screens if it used the pixel width.
        const QSizeF size = avatar.deviceIndependentSize();
        painter->drawImage(ChatListItemCell::avatarOrigin(frame, size), avatar);
    }

    // Stays empty when nothing is unread, which tells the geometry that no badge takes up room.
    std::optional<double> badgeLeft;
    if (content.unreadCount != 0) {
        ui::VXBadge badge;
        badge.setBadgeCircleBufferRight(ChatListItemCell::kBadgeCircleBufferRight);
        // The muted flag counts only for groups; a contact's badge keeps its normal colour.
        if (content.isGroup && content.muted) {
            badge.setBackgroundColor(ChatListItemCell::mutedBadgeColor());
        }
        badgeLeft =
            badge.drawWithFrame(*painter, frame, QString::number(content.unreadCount), highlighted);
    }

    const ChatListItemCell::Geometry geometry = ChatListItemCell::geometry(frame, badgeLeft);
    drawElidedLine(*painter, geometry.name, content.name, nameFont(), nameColour);
    drawElidedLine(*painter, geometry.preview, content.preview, textFont(), textColour);

    // A narrow row or a wide badge can leave the strapline no width, and then it is not drawn.
    if (geometry.strapline.width() > 0) {
        VXStrapline strapline = cell.makeStrapline(clock_, *dateHelpers_);
        VXStraplineAttributes attributes;
        // A copy of the font of the lower lines, one pixel smaller at 11 instead of 12.
        attributes.font = textFont();
        attributes.font.setPixelSize(11);
        attributes.color = textColour;
        painter->setFont(attributes.font);
        painter->setPen(textColour);
        strapline.drawWithFrame(*painter, geometry.strapline, attributes);
    }
    painter->restore();
}

QSize ChatListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& /*index*/) const {
    // The height does not depend on the row's content, so a new message never changes the layout
    // of the list.
    return {option.rect.width(), ChatListItemCell::kRowHeight};
}

} // namespace lists
