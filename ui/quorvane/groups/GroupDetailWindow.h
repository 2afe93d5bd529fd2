#pragma once

#include "ui/common/AvatarPictureCache.h"
#include "ui/quorvane/groups/GroupDetailView.h"
#include "ui/quorvane/groups/GroupStatisticsController.h"

#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QTabWidget;
class QWebEnginePage;

namespace ui {
class AlertPresenter;
} // namespace ui

namespace groups {

class GroupDetailController;
class GroupStatisticsView;
class VXGroupPasswordWindowController;
class VXProgressWindowController;

// The group page on screen: the avatar with the Mute and Join/Leave buttons beside the tabs
// General, Location and Statistics. The general and location pages are web pages whose form
// is replaced in one script call per update; the statistics tab is the statistics view,
// loaded when the tab is chosen. It forwards the input to its controller.
class GroupDetailWindow final : public QWidget, public GroupDetailView {
    Q_OBJECT

public:
    GroupDetailWindow(ui::AlertPresenter& alerts, GroupStatsTop25Item::ContactNameLookup lookup,
                      ui::AvatarPictureCache& pictures = ui::AvatarPictureCache::shared());
    ~GroupDetailWindow() override;
    GroupDetailWindow(const GroupDetailWindow&) = delete;
    GroupDetailWindow& operator=(const GroupDetailWindow&) = delete;

    [[nodiscard]] GroupDetailController& controller() { return *controller_; }
    [[nodiscard]] QTabWidget& tabs() const { return *tabs_; }
    [[nodiscard]] QPushButton& muteButton() const { return *muteButton_; }
    [[nodiscard]] QPushButton& joinLeaveButton() const { return *joinLeaveButton_; }
    [[nodiscard]] QLabel& avatarView() const { return *avatar_; }
    [[nodiscard]] GroupStatisticsView& statisticsView() const { return *stats_; }
    // The web page of the general (0) or location (1) tab.
    [[nodiscard]] QWebEnginePage* page(int index) const;
    // Whether the page of that tab shows the content last given to it.
    [[nodiscard]] bool pageIsCurrent(int index) const;

    // GroupDetailView.
    [[nodiscard]] const void* window() const override { return this; }
    void showTitle(const QString& title) override;
    void showGeneral(const ui::DomNode& form) override;
    void showLocation(const ui::DomNode& form) override;
    void showButtons(const GroupDetailButtons& buttons) override;
    void showAvatar(Q::Group* group, const QString& avatarFile) override;
    void loadStats(std::int64_t groupId) override;
    GroupPasswordSheet& passwordSheet() override;
    ModalSheet& progressSheet() override;

signals:
    // A page's content was replaced by the latest.
    void pageShown(int index);

private:
    ui::AvatarPictureCache& pictures_;
    // While the avatar is being decoded: it is shown once it is ready.
    ui::AvatarPictureCache::Listening avatarReady_;
    class FormPage;

    QLabel* avatar_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    std::unique_ptr<FormPage> pages_[2];
    GroupStatisticsView* stats_ = nullptr;
    QPushButton* muteButton_ = nullptr;
    QPushButton* joinLeaveButton_ = nullptr;
    int joinLeaveTag_ = 1;
    std::unique_ptr<VXGroupPasswordWindowController> password_;
    std::unique_ptr<VXProgressWindowController> progress_;
    std::unique_ptr<GroupDetailController> controller_;
};

} // namespace groups
