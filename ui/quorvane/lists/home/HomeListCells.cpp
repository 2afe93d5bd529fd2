/*
 * Paints the rows of the home list and of the friend-request page. Both delegates first draw the
 * background through the style, then lay picture and text over it with the shared two-line
 * drawing, which takes its rectangles from the cell layout. The home delegate chooses the drawing
 * by the kind of the row's item and adds an icon at the right for account and location rows. Row
 * contents are fetched anew on each paint, so a repaint is enough to show a change.
 */
#include "ui/quorvane/lists/home/HomeListCells.h"

#include "ui/quorvane/lists/home/AwaitingContacts.h"
#include "ui/quorvane/lists/home/HomeCellLayout.h"
#include "ui/quorvane/lists/home/HomeListItems.h"
#include "ui/quorvane/lists/home/HomeViewController.h"
#include "ui/quorvane/lists/home/LocationListItem.h"
#include "ui/quorvane/lists/home/ServiceListItem.h"

#include "ui/common/ContactIcons.h"
#include "ui/common/ImageRounding.h"
#include "ui/common/ImageUtilities.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/ServiceIcons.h"
#include "ui/quorvane/lists/common/SectionTitle.h"
#include "ui/quorvane/lists/common/VXSectionedItemModel.h"
#include "ui/quorvane/location/LocationPluginPort.h"

#include <QApplication>
#include <QDateTime>
#include <QFontMetricsF>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyle>

namespace lists {

namespace {

constexpr int kTwoLineImageSize = 42;
constexpr int kServiceImageSize = 38;

QFont firstLineFont(const QFont& base) {
    QFont font = base;
    font.setFamily(QStringLiteral("Helvetica"));
    // A fixed pixel size replaces whatever size the base font had; its other settings carry over.
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

void drawLine(QPainter& painter, const QRectF& rect, const QFont& font, const QString& text,
              Qt::Alignment vertical) {
    // This also skips the second line of a one-line row, whose rectangle the layout leaves empty.
    if (rect.isEmpty() || text.isEmpty()) {
        return;
    }
    painter.setFont(font);
    // Text that does not fit is cut at the end; it is always drawn as plain text.
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, Qt::AlignLeft | vertical | Qt::TextSingleLine, shown);
}

// Selected rows have a dark background: their text is white.
void setTextColour(QPainter& painter, const QStyleOptionViewItem& option) {
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    painter.setPen(selected ? option.palette.color(QPalette::HighlightedText)
                            : option.palette.color(QPalette::Text));
}

void drawTwoLines(QPainter& painter, const QStyleOptionViewItem& option, const QImage& image,
                  const QSizeF& imageSize, const QString& first, const QString& second,
                  double rightInset) {
    // An empty second text selects the one-line layout, which centres the first line. The image
    // size passed in only places the square's centre; it doesn't scale the picture.
    const TwoLineCellGeometry geometry =
        layoutTwoLineCell(QRectF(option.rect), imageSize, !second.isEmpty(), rightInset);
    if (!image.isNull()) {
        // The picture at its own size, centred on its square.
        const QPointF centre = geometry.image.center();
        // A 40 x 40 picture in a 42-point place is therefore drawn 1 point in from each edge, and
        // a larger one spills over evenly on all sides.
        painter.drawImage(
            QPointF(centre.x() - image.width() / 2.0, centre.y() - image.height() / 2.0), image);
    }
    setTextColour(painter, option);
    drawLine(painter, geometry.firstLine, firstLineFont(option.font), first,
             second.isEmpty() ? Qt::AlignVCenter : Qt::AlignTop);
    drawLine(painter, geometry.secondLine, option.font, second, Qt::AlignTop);
}

// The row's background, selection and focus as the style draws them, without any text or
// icon: the cells draw their own. The option is not run through initStyleOption, whose
// reading of the model would bring the display text back (for an invalid index it even hands
// over the text of the previously painted row).
void drawRowBackground(QPainter& painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) {
    // The caller's option is const and is still needed for the text colour and font, so the
    // changes go into a copy.
    QStyleOptionViewItem background = option;
    background.index = index;
    background.text.clear();
    background.icon = QIcon();
    background.features &=
        ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
    const QWidget* widget = option.widget;
    // An option without a widget falls back to the application's style.
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, &painter, widget);
}

} // namespace

QImage locationAccessory(bool grey) {
    const QImage accessory(QStringLiteral(":/images/table_accessory_location@2x.png"));
    return grey ? ui::ImageUtilities::convertToGrayscale(accessory) : accessory;
}

HomeListItemDelegate::HomeListItemDelegate(const VXSectionedItemModel& model,
                                           std::function<void()> signingIn, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), signingIn_(std::move(signingIn)) {}

QSize HomeListItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Only the height is replaced; the width stays as the base class worked it out.
    size.setHeight(HomeListDelegate::heightOfRowByItem(model_.rowObject(index)));
    return size;
}

void HomeListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    VXSectionedItem* const row = model_.rowObject(index);
    // The kind decides the casts below, so dataCellForItem must give a kind only to items of the
    // matching class.
    const HomeCellKind kind = HomeListDelegate::dataCellForItem(row);
    // Plain rows are left wholly to the base class, background included; drawing the background
    // here as well would paint it twice.
    if (kind == HomeCellKind::Plain) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    drawRowBackground(*painter, option, index);
    if (kind == HomeCellKind::Section) {
        drawSectionTitle(*painter, option, model_.data(index, Qt::DisplayRole).toString());
        return;
    }
    // Saved only after the early returns, so each save meets its restore. The clip keeps oversized
    // pictures out of the neighbouring rows.
    painter->save();
    painter->setClipRect(option.rect);
    if (kind == HomeCellKind::TwoLineImage) {
        const auto* item = static_cast<const VXTwoLineImageItem*>(row);
        const QImage image(item->image());
        drawTwoLines(*painter, option, image, QSizeF(kTwoLineImageSize, kTwoLineImageSize),
                     item->firstLineText(), item->secondLineText(), 10.0);
    } else if (kind == HomeCellKind::Service) {
        const auto* item = static_cast<const ServiceListItem*>(row);
        // An item without a service gets no icon or text, but its state light is still drawn.
        if (item->hService() != nullptr) {
            const QImage icon = ui::ImageRounding::roundedService(
                ui::ServiceIcons::serviceIcon(item->hService(), kServiceImageSize));
            drawTwoLines(*painter, option, icon, QSizeF(kServiceImageSize, kServiceImageSize),
                         item->firstLineText(), item->secondLineText(), serviceTextRightInset());
        }
        // The light depends on the current second, so a blinking one changes only when the row is
        // painted again.
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        const QImage light(
            ServiceListItem::stateLightImage(ServiceListItem::stateLight(item, now)));
        painter->drawImage(stateLightRect(QRectF(option.rect)), light);
        // Each paint asks for just one more, so the blinking ends by itself once sign-in is over.
        // The callback may be empty, and calling an empty std::function throws.
        if (item->isSigningIn() && signingIn_) {
            signingIn_();
        }
    } else {
        const auto* item = static_cast<const LocationListItem*>(row);
        // Uses the account row's text inset because the accessory below takes the same place as
        // the state light.
        drawTwoLines(*painter, option, QImage(item->image()),
                     QSizeF(kTwoLineImageSize, kTwoLineImageSize), item->firstLineText(),
                     item->secondLineText(), serviceTextRightInset());
        painter->drawImage(stateLightRect(QRectF(option.rect)),
                           locationAccessory(item->pluginMode() == locationui::kModeDisabled));
    }
    painter->restore();
}

AwaitingContactListItemDelegate::AwaitingContactListItemDelegate(
    const AwaitingContactsDataSource& source, QObject* parent, ui::AvatarPictureCache& pictures)
    : QStyledItemDelegate(parent), source_(source), avatars_(parent, pictures) {}

QSize AwaitingContactListItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                                const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The same height for each row, which the table's uniform item sizes rely on.
    size.setHeight(AwaitingContactsViewController::kRowHeight);
    return size;
}

void AwaitingContactListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    drawRowBackground(*painter, option, index);
    // The background is already drawn by now, so a row the source no longer has shows up blank.
    const std::shared_ptr<AwaitingContactListItem> item = source_.objectValueForRow(index.row());
    if (item == nullptr) {
        return;
    }
    constexpr int kSize = AwaitingContactsViewController::kImageSize;
    // Only frame 0 of the icon is drawn. It is looked up through this delegate's own picture cache
    // on each paint, so a picture that arrives later appears at the next repaint.
    const QImage picture = ui::ImageRounding::roundedAvatar(
        ui::ContactIcons::contactIcon(item->pAwaitingContact().contact(), kSize, false,
                                      avatars_.pictures())
            .frame(0));
    painter->save();
    painter->setClipRect(option.rect);
    // No icon stands at the right here, so the text may run to 10 points before the edge.
    drawTwoLines(*painter, option, picture, QSizeF(kSize, kSize), item->firstLineText(),
                 item->secondLineText(), 10.0);
    painter->restore();
}

} // namespace lists
