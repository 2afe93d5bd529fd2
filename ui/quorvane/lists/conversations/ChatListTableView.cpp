/*
 * Turns clicks on the conversation list into calls on the controller. A double click passes its
 * row number on. A context click settles which row is meant, asks the controller for that row's
 * menu model, builds a QMenu from it and hands the chosen entry back through perform. No menu
 * state is kept between clicks.
 */
#include "ui/quorvane/lists/conversations/ChatListTableView.h"

#include "platform/appkit/PlainText.h"
#include "ui/quorvane/lists/conversations/ChatListController.h"
#include "ui/quorvane/lists/conversations/ChatListMenu.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QMenu>

namespace lists {

ChatListTableView::ChatListTableView(ChatListController& controller, QWidget* parent)
    : QListView(parent), controller_(controller) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { controller_.doubleClick(index.row()); });
}

void ChatListTableView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid()) {
        return;
    }
    // A click on a row outside the selection replaces the selection with that row; a click inside
    // a multiple selection leaves it whole. NoUpdate then moves the current index without touching
    // what was just selected.
    if (selectionModel() != nullptr && !selectionModel()->isSelected(index)) {
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
    const std::optional<ChatListMenu> model = controller_.menuForRow(index.row());
    if (!model) {
        return;
    }
    QMenu menu(this);
    menu.setTitle(model->title);
    for (const ChatListMenu::Entry& entry : model->entries) {
        if (entry.separator) {
            menu.addSeparator();
            continue;
        }
        QAction* const action = platform::appkit::addPlainAction(menu, entry.title);
        action->setCheckable(entry.action == ChatListMenu::Action::Mute);
        action->setChecked(entry.checked);
        const ChatListMenu::Action kind = entry.action;
        // The lambda holds its own copy of the model, so the controller is given the menu as it
        // was shown, whatever the rows have done since.
        connect(action, &QAction::triggered, this,
                [this, menuModel = *model, kind] { controller_.perform(menuModel, kind); });
    }
    menu.exec(event->globalPos());
}

} // namespace lists
