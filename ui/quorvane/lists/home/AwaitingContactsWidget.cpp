/*
 * Shows the friend requests as a table under a title bar, reading the rows live from the
 * controller's data source. When the controller calls reloadData, the widget has the model reset,
 * and the table asks for its rows again. The row painter reads the same source by row number, so
 * the model hands out only tooltip and accessibility text. A right-click goes the other way: the
 * table gets the row's menu from the controller and turns its entries into actions.
 */
#include "ui/quorvane/lists/home/AwaitingContactsWidget.h"

#include "ui/quorvane/lists/home/HomeListCells.h"

#include "platform/appkit/PlainText.h"
#include "ui/common/LocalizedStrings.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <memory>

namespace lists {

AwaitingContactsModel::AwaitingContactsModel(const AwaitingContactsDataSource& source,
                                             QObject* parent)
    : QAbstractListModel(parent), source_(source) {}

void AwaitingContactsModel::reloadData() {
    // Nothing happens between begin and end because the rows live in the source; the reset alone
    // makes the views drop their old indexes and count again.
    beginResetModel();
    endResetModel();
}

int AwaitingContactsModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : source_.numberOfRows();
}

QVariant AwaitingContactsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::AccessibleTextRole && role != Qt::ToolTipRole) {
        return {};
    }
    const std::shared_ptr<AwaitingContactListItem> item = source_.objectValueForRow(index.row());
    if (item == nullptr) {
        return {};
    }
    return role == Qt::ToolTipRole ? platform::appkit::plainToolTip(item->firstLineText())
                                   : item->firstLineText();
}

AwaitingContactsTableView::AwaitingContactsTableView(AwaitingContactsViewController& controller,
                                                     QWidget* parent)
    : QListView(parent), controller_(controller) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QMenu* AwaitingContactsTableView::menuForPosition(const QPoint& position) {
    const QModelIndex index = indexAt(position);
    if (!index.isValid()) {
        return nullptr;
    }
    if (!selectionModel()->isSelected(index)) {
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        setCurrentIndex(index);
    }
    // Shared because each action's handler holds it, which keeps it alive with the menu after this
    // function returns.
    std::shared_ptr<MnuAwaitingContact> model = controller_.menuForRow(index.row());
    if (model == nullptr) {
        return nullptr;
    }
    auto* menu = new QMenu(this);
    menu->setTitle(model->title());
    for (const MnuAwaitingContact::Entry& entry : model->items()) {
        QAction* action = platform::appkit::addPlainAction(*menu, entry.title);
        QObject::connect(action, &QAction::triggered, menu,
                         [model, choice = entry.action] { model->perform(choice); });
    }
    return menu;
}

void AwaitingContactsTableView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = menuForPosition(viewport()->mapFrom(this, event->pos()));
    if (menu == nullptr) {
        return;
    }
    // popup returns at once, so the menu has to free itself on hiding. The deletion waits for the
    // event loop, so the chosen action can still trigger after the hide.
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(event->globalPos());
}

AwaitingContactsWidget::AwaitingContactsWidget(AwaitingContactsViewController& controller,
                                               QWidget* parent)
    : QWidget(parent), controller_(controller) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    navigationView_ = new QWidget(this);
    auto* navigationLayout = new QHBoxLayout(navigationView_);
    navigationTitle_ = new QLabel(navigationView_);
    platform::appkit::setPlainText(*navigationTitle_, ui::LocalizedString("Friend Requests"));
    navigationTitle_->setAlignment(Qt::AlignCenter);
    navigationLayout->addWidget(navigationTitle_);
    layout->addWidget(navigationView_);
    tableView_ = new AwaitingContactsTableView(controller_, this);
    model_ = new AwaitingContactsModel(controller_.dataSource(), tableView_);
    tableView_->setModel(model_);
    // Neither setter takes ownership; the model and the delegate are children of the table and go
    // with it.
    tableView_->setItemDelegate(
        new AwaitingContactListItemDelegate(controller_.dataSource(), tableView_));
    layout->addWidget(tableView_, 1);
    // Comes last: the controller's calls use the model and the title bar made above.
    controller_.setView(this);
}

AwaitingContactsWidget::~AwaitingContactsWidget() {
    // Another view may have been set since, and it must stay.
    if (controller_.view() == this) {
        controller_.setView(nullptr);
    }
}

void AwaitingContactsWidget::reloadData() {
    model_->reloadData();
}

void AwaitingContactsWidget::hideNavigationBar() {
    // The layout gives the bar's height to the table.
    navigationView_->hide();
}

} // namespace lists
