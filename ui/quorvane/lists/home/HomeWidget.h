#pragma once

#include "ui/quorvane/lists/home/AwaitingContactsWidget.h"
#include "ui/quorvane/lists/home/HomeViewController.h"

#include <QPointer>
#include <QTreeView>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QTimer;

namespace lists {

class VXSectionedItemModel;

// Makes the presence menu of an account row (owned by the caller).
using ServiceMenuMaker = std::function<QMenu*(ServiceHandle* service, QWidget* parent)>;

// The home list's outline: opens the row's menu on a right-click (the account's presence
// menu, the location menu) and hands double-clicks to the controller.
class HomeOutlineView final : public QTreeView {
public:
    HomeOutlineView(HomeViewController& controller, VXSectionedItemModel& model,
                    ServiceMenuMaker serviceMenus, QWidget* parent);

    // The menu for the row at the point (in the viewport), after making that row the
    // selection; null for a section, another row, or no row. Owned by the caller.
    [[nodiscard]] QMenu* menuForPosition(const QPoint& position);
    void releaseController() { controller_ = nullptr; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    HomeViewController* controller_ = nullptr;
    VXSectionedItemModel& model_;
    ServiceMenuMaker serviceMenus_;
};

// The home page on screen: a title and a back button above the list, and the friend-request
// page that slides in over the list from the right.
class HomeWidget final : public QWidget, public HomeView {
public:
    HomeWidget(HomeViewController& controller, ServiceMenuMaker serviceMenus,
               QWidget* parent = nullptr);
    ~HomeWidget() override;
    HomeWidget(const HomeWidget&) = delete;
    HomeWidget& operator=(const HomeWidget&) = delete;

    // The controller is going: the widget stops calling it.
    void releaseController();

    void reloadOutline() override;
    void setNavigationTitle(const QString& title) override;
    void attachAwaitingContactsPage(AwaitingContactsViewController& page) override;
    void slideToAwaitingContactsPage() override;
    void slideBackToList() override;
    void detachAwaitingContactsPage(AwaitingContactsViewController& page) override;

    [[nodiscard]] HomeOutlineView* outlineView() const { return outlineView_; }
    [[nodiscard]] VXSectionedItemModel* model() const { return model_; }
    [[nodiscard]] QLabel* navigationTitle() const { return navigationTitle_; }
    [[nodiscard]] QPushButton* navigationBackButton() const { return navigationBackButton_; }
    [[nodiscard]] AwaitingContactsWidget* awaitingContactsWidget() const { return page_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void slide(QWidget* widget, const QRect& to);
    void placeContent();

    HomeViewController* controller_ = nullptr;
    ServiceMenuMaker serviceMenus_;
    VXSectionedItemModel* model_ = nullptr;
    QLabel* navigationTitle_ = nullptr;
    QPushButton* navigationBackButton_ = nullptr;
    QWidget* content_ = nullptr;
    HomeOutlineView* outlineView_ = nullptr;
    QPointer<AwaitingContactsWidget> page_;
    // Pages sliding out, removed by the controller a second later.
    std::vector<QPointer<AwaitingContactsWidget>> leaving_;
    bool pageShown_ = false;
    // Redraws the list while an account's light blinks.
    QTimer* blink_ = nullptr;
};

} // namespace lists
