#pragma once

#include "ui/quorvane/lists/contacts/ContactListOutline.h"
#include "ui/quorvane/lists/menus/MenuServices.h"

#include <QTreeView>

namespace lists {

class ContactListController;
class ContactListModel;

// The contact list's outline: sections with their rows, drawn by ContactListDelegate. Every
// key goes to the controller (type-to-search), so the arrows do not move the selection; a
// double-click opens the row's chat; a right-click selects the row and shows its menu.
class ContactListOutlineView final : public QTreeView, public ContactListOutline {
public:
    ContactListOutlineView(ContactListController& controller, MenuServices menus,
                           QWidget* parent = nullptr);
    ~ContactListOutlineView() override;
    ContactListOutlineView(const ContactListOutlineView&) = delete;
    ContactListOutlineView& operator=(const ContactListOutlineView&) = delete;

    [[nodiscard]] ContactListModel& listModel() const { return *model_; }

    void reloadData() override;
    void expandSection(const ContactListSection& section) override;
    void setNeedsDisplay() override;

    // The menu for the row at the point (in the viewport), after making it the selection
    // when it was not selected; null for no row or a section row. The caller owns it.
    [[nodiscard]] QMenu* menuForPoint(const QPoint& point);

    // The controller goes before the view: the view stops calling it.
    void releaseController() { controller_ = nullptr; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void rememberExpansion(const QModelIndex& index, bool collapsed);

    ContactListController* controller_ = nullptr;
    MenuServices menus_;
    ContactListModel* model_ = nullptr;
};

} // namespace lists
