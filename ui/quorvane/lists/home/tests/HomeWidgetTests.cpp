#include "ui/quorvane/lists/home/tests/HomeFixture.h"

#include "ui/quorvane/lists/home/AwaitingContactsWidget.h"
#include "ui/quorvane/lists/home/HomePage.h"
#include "ui/quorvane/lists/home/HomeWidget.h"
#include "ui/quorvane/lists/home/ServiceMenu.h"

#include "ui/quorvane/lists/common/VXSectionedItemModel.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "qv_ui_quorvane_lists_home_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

class HomeWidgetTest : public hometest::HomeFixture {
protected:
    HomeWidgetTest() { application(); }

    lists::HomePage& makePage() {
        page_ = std::make_unique<lists::HomePage>(homeParts(),
                                                  [this](ServiceHandle* service, QWidget* parent) {
                                                      return menus_.makeMenu(service, parent);
                                                  });
        widget_ = static_cast<lists::HomeWidget*>(page_->view());
        widget_->resize(320, 480);
        widget_->show();
        QApplication::processEvents();
        return *page_;
    }

    // The centre of a row of the outline, in its viewport.
    [[nodiscard]] QPoint centreOf(const QModelIndex& index) const {
        return widget_->outlineView()->visualRect(index).center();
    }

    ~HomeWidgetTest() override { page_.reset(); }

    lists::ServiceMenuFactory menus_{windows_};
    std::unique_ptr<lists::HomePage> page_;
    lists::HomeWidget* widget_ = nullptr;
};

TEST_F(HomeWidgetTest, RightClickGivesThePresenceMenuOnlyOnTheAccountRow) {
    setMyService(1, 2);
    makePage();
    lists::VXSectionedItemModel& model = *widget_->model();
    ASSERT_EQ(model.rowCount(), 1);
    const QModelIndex section = model.index(0, 0);
    EXPECT_EQ(model.data(section, Qt::DisplayRole).toString(), QStringLiteral("Services"));
    const QModelIndex account = model.index(0, 0, section);
    ASSERT_TRUE(account.isValid());

    lists::HomeOutlineView& outline = *widget_->outlineView();
    EXPECT_EQ(outline.menuForPosition(centreOf(section)), nullptr);
    EXPECT_EQ(outline.menuForPosition(QPoint(10, outline.viewport()->height() - 2)), nullptr);

    std::unique_ptr<QMenu> menu(outline.menuForPosition(centreOf(account)));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(outline.selectionModel()->isSelected(account));
    std::vector<QString> titles;
    QString checked;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            titles.push_back(QStringLiteral("-"));
            continue;
        }
        titles.push_back(action->text());
        if (action->isChecked()) {
            checked = action->text();
        }
    }
    EXPECT_EQ(titles, (std::vector<QString>{"Online", "-", "Away", "Busy", "Invisible", "-",
                                            "Offline", "-", "Edit Service..."}));
    EXPECT_EQ(checked, QStringLiteral("Away"));

    menu->actions().at(3)->trigger();
    ASSERT_EQ(presenceCalls_.size(), 1U);
    EXPECT_EQ(presenceCalls_[0].second, 5);
}

TEST_F(HomeWidgetTest, FriendRequestPageSlidesInAndGoesASecondAfterBack) {
    addRequest(31, "hello", "A&B");
    makePage();
    lists::VXSectionedItemModel& model = *widget_->model();
    const QModelIndex requests = model.index(0, 0, model.index(0, 0));
    ASSERT_TRUE(requests.isValid());
    emit widget_->outlineView()->doubleClicked(requests);
    EXPECT_EQ(widget_->navigationTitle()->text(), QStringLiteral("Friend Requests"));
    QPointer<lists::AwaitingContactsWidget> pageView = widget_->awaitingContactsWidget();
    ASSERT_NE(pageView, nullptr);
    EXPECT_TRUE(pageView->navigationView()->isHidden());
    EXPECT_FALSE(widget_->navigationBackButton()->isHidden());

    advanceMs(100);
    lists::AwaitingContactsTableView& table = *pageView->tableView();
    ASSERT_EQ(table.model()->rowCount(), 1);
    EXPECT_EQ(table.menuForPosition(QPoint(5, table.viewport()->height() - 2)), nullptr);
    {
        // The menu belongs to the table, which goes with the page.
        const std::unique_ptr<QMenu> menu(
            table.menuForPosition(table.visualRect(table.model()->index(0, 0)).center()));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->actions().size(), 3);
    }

    widget_->navigationBackButton()->click();
    EXPECT_EQ(widget_->navigationTitle()->text(), QStringLiteral("Services"));
    advanceMs(999);
    EXPECT_NE(pageView, nullptr);
    advanceMs(1);
    EXPECT_EQ(pageView, nullptr);
}

TEST_F(HomeWidgetTest, PageOutlivedByItsViewLeavesItHarmless) {
    makePage();
    QPointer<lists::HomeWidget> view = widget_;
    auto* owner = new QWidget;
    view->setParent(owner);
    page_.reset();
    ASSERT_NE(view, nullptr);
    // Redrawing and double-clicking a view without its controller is safe.
    view->repaint();
    emit view->outlineView()->doubleClicked(QModelIndex());
    delete owner;
    EXPECT_TRUE(windows_.calls.empty());
}

} // namespace
