/*
 * Shows the contact list as a tree and passes the user's input on to the ContactListController.
 * The source drives it through reloadData, expandSection and setNeedsDisplay, which act on the
 * model or the viewport. In the other direction, keys, double-clicks on rows and menu requests go
 * to the controller until releaseController clears the pointer. Opening or closing a section is
 * recorded in the section itself, so the choice outlasts a model reset.
 */
#include "ui/quorvane/lists/contacts/ContactListOutlineView.h"

#include "ui/quorvane/lists/contacts/ContactListController.h"
#include "ui/quorvane/lists/contacts/ContactListDelegate.h"
#include "ui/quorvane/lists/contacts/ContactListModel.h"
#include "ui/quorvane/lists/menus/MnuContact.h"
#include "ui/quorvane/lists/menus/MnuGroup.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace lists {

ContactListOutlineView::ContactListOutlineView(ContactListController& controller,
                                               MenuServices menus, QWidget* parent)
    : QTreeView(parent), controller_(&controller), menus_(menus),
      model_(new ContactListModel(this)) {
    setObjectName(QStringLiteral("contactListOutline"));
    setModel(model_);
    setItemDelegate(new ContactListDelegate(this));
    setHeaderHidden(true);
    setIndentation(1);
    setRootIsDecorated(false);
    setUniformRowHeights(false);
    setExpandsOnDoubleClick(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // These signals also fire when expandSection opens a section from code. That is harmless for
    // autoExpand, which opens sections whose bCollapsed is already false.
    connect(this, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { rememberExpansion(index, false); });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { rememberExpansion(index, true); });
}

ContactListOutlineView::~ContactListOutlineView() = default;

void ContactListOutlineView::reloadData() {
    model_->reload();
}

void ContactListOutlineView::expandSection(const ContactListSection& section) {
    const QModelIndex index = model_->indexOfSection(section);
    if (index.isValid()) {
        expand(index);
    }
}

void ContactListOutlineView::setNeedsDisplay() {
    // Painting reads the data afresh, so new unread counts need no model reset, which would close
    // the sections and lose the selection.
    viewport()->update();
}

void ContactListOutlineView::rememberExpansion(const QModelIndex& index, bool collapsed) {
    // sectionAt is null for a contact or group row, so only section rows record a state.
    if (ContactListSection* section = model_->sectionAt(index)) {
        section->bCollapsed = collapsed;
    }
}

void ContactListOutlineView::keyPressEvent(QKeyEvent* event) {
    if (controller_ == nullptr) {
        QTreeView::keyPressEvent(event);
        return;
    }
    shell::KeyInput key;
    key.command = (event->modifiers() & Qt::ControlModifier) != 0;
    key.key = event->key();
    key.text = event->text();
    controller_->keyDown(key);
    // Accepting the event keeps Qt from offering the same key to the parent widget as well.
    event->accept();
}

QMenu* ContactListOutlineView::menuForPoint(const QPoint& point) {
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || controller_ == nullptr) {
        return nullptr;
    }
    // A right-click inside a multiple selection leaves that selection alone; a click outside it
    // selects just the clicked row. NoUpdate then moves the current index without touching the
    // selection again.
    if (!selectionModel()->isSelected(index)) {
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
    const std::optional<ContactListRow> row = model_->rowAt(index);
    // A section row has no ContactListRow, so the controller receives null for it.
    const ContactListMenuRequest request = controller_->menuRequestForRow(row ? &*row : nullptr);
    switch (request.kind) {
    case ContactListMenuRequest::Kind::Contact:
        return new MnuContact(request.contact, request.group, menus_, this);
    case ContactListMenuRequest::Kind::Group:
        return new MnuGroup(request.group, menus_, this);
    case ContactListMenuRequest::Kind::None:
        break;
    }
    return nullptr;
}

void ContactListOutlineView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = menuForPoint(event->pos());
    if (menu == nullptr) {
        return;
    }
    // popup returns at once, so the menu cannot be deleted here; it deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void ContactListOutlineView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    const std::optional<ContactListRow> row = model_->rowAt(index);
    // Section rows and empty space give no row and fall through to QTreeView, which opens or
    // closes a section on a double-click.
    if (row && controller_ != nullptr) {
        controller_->doubleClick(*row);
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

} // namespace lists
