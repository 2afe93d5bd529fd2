#pragma once

#include "ui/quorvane/groups/GroupStatisticsController.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class QStackedWidget;
class QWebEnginePage;
class QWebEngineView;

namespace web {
class GuardedWebPage;
class VXURLProtocol;
} // namespace web

namespace groups {

// A group's statistics as a page in the web engine, with a loading view while they load;
// the group page hosts it as its statistics tab. loadStats loads them afresh from the
// statistics scheme; the page's content is set in one script call per update.
class GroupStatisticsView final : public QWidget {
    Q_OBJECT

public:
    explicit GroupStatisticsView(GroupStatsTop25Item::ContactNameLookup lookup = {},
                                 QWidget* parent = nullptr);
    ~GroupStatisticsView() override;
    GroupStatisticsView(const GroupStatisticsView&) = delete;
    GroupStatisticsView& operator=(const GroupStatisticsView&) = delete;

    void setGroupId(std::int64_t groupId) { controller_.setGroupId(groupId); }
    // Shows the loading view and loads the group's statistics; the page shows them (or keeps
    // what it showed) when the load ends.
    void loadStats();

    [[nodiscard]] const GroupStatisticsController& controller() const { return controller_; }
    [[nodiscard]] QWebEnginePage* page() const;
    // Whether the loading view is up.
    [[nodiscard]] bool isShowingLoadingView() const;

signals:
    // The page's content was replaced by that of the latest statistics.
    void contentShown();

private:
    class Load;

    void loadEnded();
    void rebuildStats();

    GroupStatisticsController controller_;
    QStackedWidget* stack_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QWebEngineView* webView_ = nullptr;
    web::GuardedWebPage* page_ = nullptr;
    // Content set before the page loaded is set again once it has.
    bool pageLoaded_ = false;
    std::unique_ptr<Load> load_;
};

} // namespace groups
