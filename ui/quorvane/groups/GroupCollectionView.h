#pragma once

#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class QGridLayout;

namespace Q {
class Group;
} // namespace Q

namespace groups {

class GroupItemView;
class GroupModel;

// A grid of groups, one GroupItemView per model, in the models' order, row by row; one item
// is selected at a time.
class GroupCollectionView final : public QWidget {
public:
    using PropertiesAction = std::function<void(Q::Group* group)>;
    // Joining the group at that place of the grid; none: the items offer no joining.
    using JoinAction = std::function<void(std::size_t index)>;

    explicit GroupCollectionView(QWidget* parent = nullptr, int columns = 2);

    void setPropertiesAction(PropertiesAction action) { properties_ = std::move(action); }
    void setJoinAction(JoinAction action) { join_ = std::move(action); }

    // Replaces the items with one per model.
    void setContent(const std::vector<std::shared_ptr<GroupModel>>& models);
    [[nodiscard]] std::size_t count() const { return items_.size(); }
    // Null past the end.
    [[nodiscard]] GroupItemView* item(std::size_t index) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A new item showing the model.
    [[nodiscard]] GroupItemView* newItemForRepresentedObject(std::shared_ptr<GroupModel> model,
                                                             std::size_t index);
    void select(const GroupItemView* chosen);

    int columns_ = 2;
    QGridLayout* grid_ = nullptr;
    std::vector<GroupItemView*> items_;
    PropertiesAction properties_;
    JoinAction join_;
};

} // namespace groups
