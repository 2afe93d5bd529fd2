#pragma once

#include "ui/quorvane/lists/home/AwaitingContacts.h"

#include <QAbstractListModel>
#include <QListView>
#include <QWidget>

class QLabel;

namespace lists {

// The friend-request rows as a Qt list model; reset after each rebuild.
class AwaitingContactsModel final : public QAbstractListModel {
public:
    explicit AwaitingContactsModel(const AwaitingContactsDataSource& source,
                                   QObject* parent = nullptr);
    void reloadData();
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

private:
    const AwaitingContactsDataSource& source_;
};

// The table of friend requests: rows of 65 points, and the request menu on a right-click.
class AwaitingContactsTableView final : public QListView {
public:
    AwaitingContactsTableView(AwaitingContactsViewController& controller, QWidget* parent);

    // The menu for the row at the point (in the viewport), after making that row the
    // selection; null below the last row. Owned by the caller.
    [[nodiscard]] QMenu* menuForPosition(const QPoint& position);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    AwaitingContactsViewController& controller_;
};

// The friend-request page: its own title bar above the table.
class AwaitingContactsWidget final : public QWidget, public AwaitingContactsView {
public:
    AwaitingContactsWidget(AwaitingContactsViewController& controller, QWidget* parent = nullptr);
    ~AwaitingContactsWidget() override;
    AwaitingContactsWidget(const AwaitingContactsWidget&) = delete;
    AwaitingContactsWidget& operator=(const AwaitingContactsWidget&) = delete;

    void reloadData() override;
    void hideNavigationBar() override;

    [[nodiscard]] AwaitingContactsTableView* tableView() const { return tableView_; }
    [[nodiscard]] QWidget* navigationView() const { return navigationView_; }

private:
    AwaitingContactsViewController& controller_;
    AwaitingContactsModel* model_ = nullptr;
    QWidget* navigationView_ = nullptr;
    QLabel* navigationTitle_ = nullptr;
    AwaitingContactsTableView* tableView_ = nullptr;
};

} // namespace lists
