#pragma once

#include "ui/quorvane/lists/contacts/ContactListController.h"
#include "ui/quorvane/lists/menus/MenuServices.h"

#include <QWidget>

class QLabel;
class QMenu;
class QToolButton;

namespace lists {

class ContactListOutlineView;

// The floating box that shows the search term: a rounded rectangle in black at half
// opacity.
class ContactSearchView final : public QWidget {
public:
    explicit ContactSearchView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The contact list on screen: a navigation bar (title and the drop-down of regular and
// blocked contacts), the outline, and the search box over it. Loads its controller's view
// when made; the controller must outlive it or be released first (releaseController).
class ContactListWidget final : public QWidget, public ContactListView {
public:
    ContactListWidget(ContactListController& controller, MenuServices menus,
                      QWidget* parent = nullptr);
    ~ContactListWidget() override;
    ContactListWidget(const ContactListWidget&) = delete;
    ContactListWidget& operator=(const ContactListWidget&) = delete;

    ContactListOutline& outline() override;
    void dataSourceChanged(ContactListSource* source) override;
    void setNavigationTitle(const QString& title) override;
    void hideNavigationBar() override;
    void setSearchViewHidden(bool hidden) override;
    void setSearchLabelText(const QString& text) override;
    [[nodiscard]] double widthOfSearchText(const QString& text) const override;
    [[nodiscard]] double viewWidth() const override;
    void setSearchViewGeometry(int x, int width, int height) override;
    void popUpDropDownMenu(const QString& title,
                           const std::vector<ContactListMenuItem>& items) override;

    // The controller goes first: its view is detached and no longer called.
    void releaseController();

    [[nodiscard]] ContactListOutlineView* outlineView() const { return outline_; }
    [[nodiscard]] QWidget* navigationView() const { return navigationView_; }
    [[nodiscard]] QLabel* navigationTitle() const { return navigationTitle_; }
    [[nodiscard]] ContactSearchView* searchView() const { return searchView_; }
    [[nodiscard]] QLabel* searchLabel() const { return searchLabel_; }
    // The drop-down menu last popped up (null before the first), kept for inspection.
    [[nodiscard]] QMenu* dropDownMenu() const { return dropDownMenu_; }

private:
    ContactListController* controller_ = nullptr;
    QWidget* navigationView_ = nullptr;
    QLabel* navigationTitle_ = nullptr;
    QToolButton* dropDownButton_ = nullptr;
    ContactListOutlineView* outline_ = nullptr;
    ContactSearchView* searchView_ = nullptr;
    QLabel* searchLabel_ = nullptr;
    QMenu* dropDownMenu_ = nullptr;
};

} // namespace lists
