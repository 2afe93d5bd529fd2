/*
 * Builds a contact row out of real widgets and keeps it in step with one contact. setObject swaps
 * the row object and moves the observer registration along with it, then update fills the name,
 * status line, strapline and avatar from the contact's current data. Later contact changes arrive
 * through the observer methods and decoded pictures through the cache's callback, and both end in
 * the same refresh code. The base class creates the parts and arranges them in a grid, which is
 * rebuilt when a label beside the name is set.
 */
#include "ui/quorvane/lists/contacts/ContactListCellView.h"

#include "core/api/ApiContacts.h"
#include "core/api/Contact.h"
#include "core/api/Records.h"
#include "platform/appkit/PlainText.h"
#include "ui/common/ContactIcons.h"
#include "ui/common/ListedContact.h"
#include "ui/quorvane/lists/common/StraplineGenerator.h"
#include "ui/quorvane/lists/common/VXStraplineView.h"
#include "ui/quorvane/lists/contacts/ContactListItem.h"
#include "ui/quorvane/lists/contacts/ContactListItemCell.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

#include <utility>

namespace lists {

VXTableStraplineItemCell::VXTableStraplineItemCell(QWidget* parent) : QWidget(parent) {}

VXTableStraplineItemCell::~VXTableStraplineItemCell() = default;

// Plain text keeps markup in a name or status from being rendered. The Ignored width policy takes
// the text's own width out of the layout, so a long name cannot widen the row.
QLabel* VXTableStraplineItemCell::makeTextLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setMinimumWidth(0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// Made with this cell as parent, so Qt deletes the label with the cell and the member is just a
// cached pointer.
QLabel* VXTableStraplineItemCell::textLabel() {
    if (textLabel_ == nullptr) {
        textLabel_ = makeTextLabel(this);
        textLabel_->setObjectName(QStringLiteral("textLabel"));
    }
    return textLabel_;
}

QLabel* VXTableStraplineItemCell::detailTextLabel() {
    if (detailTextLabel_ == nullptr) {
        detailTextLabel_ = makeTextLabel(this);
        detailTextLabel_->setObjectName(QStringLiteral("detailTextLabel"));
    }
    return detailTextLabel_;
}

VXStraplineView* VXTableStraplineItemCell::straplineView() {
    if (straplineView_ == nullptr) {
        straplineView_ = new VXStraplineView(this);
        straplineView_->setObjectName(QStringLiteral("straplineView"));
    }
    return straplineView_;
}

QLabel* VXTableStraplineItemCell::imageView() {
    if (imageView_ == nullptr) {
        imageView_ = new QLabel(this);
        imageView_->setObjectName(QStringLiteral("imageView"));
    }
    return imageView_;
}

void VXTableStraplineItemCell::updateConstraints(QWidget* trailing) {
    // A widget holds one layout at a time, so the old one must go before the new grid is
    // installed. Deleting it leaves the labels and picture alive with their contents, because they
    // are children of the widget.
    delete layout();
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(5, 5, 5, 5);
    grid->setVerticalSpacing(0);
    const int side = static_cast<int>(imageSize());
    imageView()->setFixedSize(side, side);
    grid->addWidget(imageView(), 0, 0, 3, 1, Qt::AlignVCenter);
    if (trailing != nullptr) {
        auto* nameLine = new QHBoxLayout;
        nameLine->setSpacing(0);
        // The stretch of 1 gives the name all the width that the trailing label does not need.
        nameLine->addWidget(textLabel(), 1);
        nameLine->addWidget(trailing);
        grid->addLayout(nameLine, 0, 1);
    } else {
        grid->addWidget(textLabel(), 0, 1);
    }
    grid->addWidget(detailTextLabel(), 1, 1);
    grid->addWidget(straplineView(), 2, 1);
    grid->setColumnStretch(1, 1);
}

// The picture callback may come before a row object is set; updateAvatar then returns without
// doing anything.
ContactListCellView::ContactListCellView(QWidget* parent, ui::AvatarPictureCache& pictures)
    : VXTableStraplineItemCell(parent), pictures_(pictures),
      picturesReady_(pictures.onPictureReady([this] { updateAvatar(); })) {
    updateConstraints(nullptr);
}

ContactListCellView::~ContactListCellView() {
    // Takes this view off the contact's observers before it goes, or the contact would keep a
    // pointer to a dead view.
    setObject(nullptr);
}

void ContactListCellView::setObject(std::shared_ptr<ContactListItem> object) {
    if (object == object_) {
        return;
    }
    // The removal comes before object_ is replaced: object_ may be the last owner of the row, and
    // the row's reference may be what keeps the contact alive.
    if (object_ != nullptr && object_->pContact() != nullptr) {
        object_->pContact()->removeObserver(this);
    }
    object_ = std::move(object);
    if (object_ != nullptr && object_->pContact() != nullptr) {
        object_->pContact()->addObserver(this);
    }
    update();
}

// Hides QWidget::update, so a call through a QWidget pointer repaints instead of reloading the
// contact's data.
void ContactListCellView::update() {
    if (object_ == nullptr) {
        return;
    }
    const VX_CONTACTDATA record = ui::listedContactInfo(object_->pContact());
    platform::appkit::setPlainText(*textLabel(), ContactListItemCell::displayName(record));
    platform::appkit::setPlainText(
        *detailTextLabel(), ContactListItemCell::statusLine(record, object_->gmd().capability));
    // Each refresh fills a new strapline, so nothing from the previous one is carried over.
    auto strapline = std::make_shared<VXStrapline>();
    StraplineGenerator::appendContactableInfo(
        object_->pContact(), *strapline,
        ContactListItemCell::cellViewStraplineContext(object_->context()));
    straplineView()->setStrapline(strapline);
    updateAvatar();
    updateAccessoryView();
}

void ContactListCellView::updateAvatar() {
    if (object_ == nullptr) {
        return;
    }
    const int side = static_cast<int>(imageSize());
    const QImage picture =
        ui::ContactIcons::contactIcon(object_->pContact(), side, false, pictures_).frame(0);
    imageView()->setPixmap(QPixmap::fromImage(picture));
}

bool ContactListCellView::shouldDimAvatar() const {
    return object_ == nullptr || object_->context() != 2;
}

// The label becomes a child of this cell, which then owns it; null lays the row out with the name
// alone.
void ContactListCellView::setPrivilegesLabel(QLabel* label) {
    privilegesLabel_ = label;
    if (label != nullptr) {
        label->setParent(this);
        label->setTextFormat(Qt::PlainText);
    }
    updateConstraints(label);
}

void ContactListCellView::contactableDidChange(Q::Contactable* /*contactable*/) {
    update();
}

void ContactListCellView::contactableDidChangeAvatar(Q::Contactable* /*contactable*/) {
    updateAvatar();
}

} // namespace lists
