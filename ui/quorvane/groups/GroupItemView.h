#pragma once

#include <QFrame>

#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QPushButton;

namespace platform::appkit {
class ElidedLabel;
} // namespace platform::appkit

namespace Q {
class Group;
} // namespace Q

namespace groups {

class GroupModel;

// One group of a results grid: the round avatar, the name, the description (two lines at
// most, cut with an ellipsis) and the member count of its model, drawn again whenever the
// model changes; its tool tip gives the whole name and description. Its context menu opens the
// group's page; a grid that offers joining gives it a Join button and menu item too. A double
// click does nothing.
class GroupItemView final : public QFrame {
public:
    using PropertiesAction = std::function<void(Q::Group* group)>;
    using JoinAction = std::function<void()>;

    explicit GroupItemView(QWidget* parent = nullptr);
    ~GroupItemView() override;

    void setGroupItem(std::shared_ptr<GroupModel> model);
    [[nodiscard]] const std::shared_ptr<GroupModel>& groupItem() const { return groupItem_; }

    // What "Properties" does with the shown group.
    void setPropertiesAction(PropertiesAction action) { properties_ = std::move(action); }
    // Offers joining: the Join button shows, and the menu gets "Join".
    void setJoinAction(JoinAction action);
    // The shown group has been joined: Join is offered no more.
    void setJoined(bool joined);
    [[nodiscard]] bool joined() const { return joined_; }

    void setSelected(bool selected);
    [[nodiscard]] bool selected() const { return selected_; }

    // The item's context menu, titled "Group Item Menu"; the caller owns it.
    [[nodiscard]] QMenu* menuForEvent();
    void onGroupMenuProperties();

    [[nodiscard]] QPushButton& joinButton() const { return *joinButton_; }
    [[nodiscard]] const QLabel& avatarView() const { return *avatar_; }
    [[nodiscard]] const platform::appkit::ElidedLabel& nameView() const { return *name_; }
    [[nodiscard]] const platform::appkit::ElidedLabel& descriptionView() const {
        return *description_;
    }
    [[nodiscard]] const QLabel& membersView() const { return *members_; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void join();
    void updateJoinButton();

    std::shared_ptr<GroupModel> groupItem_;
    PropertiesAction properties_;
    JoinAction join_;
    bool joined_ = false;
    bool selected_ = false;
    QLabel* avatar_ = nullptr;
    platform::appkit::ElidedLabel* name_ = nullptr;
    platform::appkit::ElidedLabel* description_ = nullptr;
    QLabel* members_ = nullptr;
    QPushButton* joinButton_ = nullptr;
};

} // namespace groups
