/*
 * Draws the rows of the contact and group lists, and supplies the two texts of a group row. Both
 * row methods read the record behind the item, choose colours by the selection state, take the
 * shared geometry from ContactListItemCell and draw avatar, name, second line and strapline in it.
 * Neither draws the background, so paintBackground() has to run before them. They leave the
 * painter's font and pen changed, so the caller saves and restores the painter around them.
 */
#include "ui/quorvane/lists/contacts/ListRowPainter.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "ui/common/ContactIcons.h"
#include "ui/common/GroupIcons.h"
#include "ui/common/ImageRounding.h"
#include "ui/common/ListedContact.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/VXString.h"
#include "ui/quorvane/lists/common/ElidedLine.h"
#include "ui/quorvane/lists/common/StraplineGenerator.h"
#include "ui/quorvane/lists/common/VXStrapline.h"
#include "ui/quorvane/lists/contacts/ContactListItem.h"
#include "ui/quorvane/lists/contacts/ContactListItemCell.h"
#include "ui/quorvane/lists/contacts/GroupListItemCell.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

namespace lists {

QString GroupListItemCell::name(const VX_GROUPDATA& record) {
    return ui::VXString::stringWithOptionalUTF8String(record.szName);
}

QString GroupListItemCell::secondLine(const VX_GROUPDATA& record) {
    const QString description = ui::VXString::stringWithOptionalUTF8String(record.szDescription);
    return description.isEmpty() ? ui::LocalizedString("Group Chat") : description;
}

namespace {

// Sizes here and in textFont() are in pixels, not points, so the text does not grow with the
// screen's dots per inch.
QFont nameFont() {
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

QFont textFont() {
    QFont font = QApplication::font();
    font.setPixelSize(12);
    return font;
}

void drawAvatar(QPainter& painter, const QRectF& frame, const QImage& picture) {
    // Without a picture the avatar's place stays empty; the texts do not move, as their geometry
    // comes from the frame alone.
    if (picture.isNull()) {
        return;
    }
    const QImage avatar = ui::ImageRounding::roundedAvatar(picture);
    // The origin is worked out from the size in device-independent units: an image of 104 pixels
    // with a device pixel ratio of 2 counts as 52. Its raw pixel size would misplace it on a
    // high-density screen.
    painter.drawImage(ContactListItemCell::avatarOrigin(frame, avatar.deviceIndependentSize()),
                      avatar);
}

void drawStrapline(QPainter& painter, const QRectF& rect, Q::Contactable* contactable, int context,
                   const QColor& colour) {
    // A row too narrow to leave any width for the strapline also skips the work of generating its
    // text.
    if (rect.width() <= 0) {
        return;
    }
    VXStrapline strapline;
    StraplineGenerator::appendContactableInfo(contactable, strapline, context);
    VXStraplineAttributes attributes;
    attributes.font = textFont();
    // One pixel smaller than the second line, which uses textFont() as it is at 12.
    attributes.font.setPixelSize(11);
    attributes.color = colour;
    painter.setFont(attributes.font);
    painter.setPen(colour);
    strapline.drawWithFrame(painter, rect, attributes);
}

struct Colours {
    QColor text;
    QColor name;
};

// A selected row has its name and texts in white, to stand out from the selection's background.
// Otherwise the name is black and the other lines dark grey.
Colours coloursOf(const QStyleOptionViewItem& option) {
    const bool highlighted = (option.state & QStyle::State_Selected) != 0;
    return {highlighted ? QColor(Qt::white) : QColor(Qt::darkGray),
            highlighted ? QColor(Qt::white) : QColor(Qt::black)};
}

} // namespace

void ListRowPainter::paintBackground(QPainter& painter, const QStyleOptionViewItem& option) {
    QStyleOptionViewItem background = option;
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = option.widget;
    // The view's own style comes first, so that a style set on the widget also applies to its
    // rows; the application's style serves an option that carries no widget.
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, &painter, widget);
}

void ListRowPainter::paintContactRow(QPainter& painter, const QStyleOptionViewItem& option,
                                     const ContactListItem& item,
                                     ui::AvatarPictureCache& pictures) {
    const VX_CONTACTDATA record = ui::listedContactInfo(item.pContact());
    const Colours colours = coloursOf(option);
    const QRectF frame = option.rect;
    const ContactListItemCell::Geometry geometry = ContactListItemCell::geometry(frame);

    drawAvatar(painter, frame,
               ui::ContactIcons::contactIcon(item.pContact(),
                                             static_cast<int>(ContactListItemCell::kImageSize),
                                             item.context() == 2, pictures)
                   .frame(0));

    // A copy, because the role tags take part of the line's width before the name is drawn.
    QRectF nameLine = geometry.name;
    const std::vector<ContactTag> tags =
        ContactListItemCell::roleTags(record, item.gmd().capability);
    if (!tags.empty()) {
        const QFont font = textFont();
        const QFontMetricsF metrics(font);
        // Filled in by placeTags() with the width the tags take up, and subtracted from the name's
        // line below.
        int used = 0;
        const auto placed = ContactListItemCell::placeTags(
            tags, nameLine.width(),
            [&](const QString& text) { return metrics.horizontalAdvance(text); }, used);
        painter.setFont(font);
        for (const PlacedTag& tag : placed) {
            painter.setPen(tag.color);
            // drawText() with a point takes the baseline, so the ascent is added to the top of the
            // line.
            painter.drawText(QPointF(nameLine.x() + tag.x, nameLine.y() + metrics.ascent()),
                             tag.text);
        }
        nameLine.setWidth(nameLine.width() - used - 5);
    }
    drawElidedLine(painter, nameLine, ContactListItemCell::displayName(record), nameFont(),
                   colours.name);
    drawElidedLine(painter, geometry.status,
                   ContactListItemCell::statusLine(record, item.gmd().capability), textFont(),
                   colours.text);
    drawStrapline(painter, geometry.strapline, item.pContact(),
                  ContactListItemCell::straplineContext(item.context()), colours.text);
}

void ListRowPainter::paintGroupRow(QPainter& painter, const QStyleOptionViewItem& option,
                                   const GroupListItem& item, ui::AvatarPictureCache& pictures) {
    // Zeroed first, so that a field the call does not fill holds zero instead of an undefined
    // value.
    VX_GROUPDATA record{};
    api::VX_GetGroupInfo(item.pGroup(), &record);
    const Colours colours = coloursOf(option);
    const QRectF frame = option.rect;
    // The same geometry as a contact row, which is why the lines of both lists fall in the same
    // places.
    const ContactListItemCell::Geometry geometry = ContactListItemCell::geometry(frame);
    drawAvatar(painter, frame,
               ui::GroupIcons::groupIcon(
                   item.pGroup(), static_cast<int>(GroupListItemCell::kImageSize), pictures));
    drawElidedLine(painter, geometry.name, GroupListItemCell::name(record), nameFont(),
                   colours.name);
    drawElidedLine(painter, geometry.status, GroupListItemCell::secondLine(record), textFont(),
                   colours.text);
    // Group rows use one fixed context, while contact rows derive theirs from the item.
    drawStrapline(painter, geometry.strapline, item.pGroup(), strapline_context::kGroupList,
                  colours.text);
}

} // namespace lists
