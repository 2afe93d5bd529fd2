/*
 * Shows one item widget per group model in a fixed number of equally stretched columns and marks
 * the pressed one as selected. setContent deletes the old items and builds new ones, each wired to
 * the view's actions and watched by its event filter. Set the join action before setContent, since
 * its presence is tested while an item is built; the properties action is looked up when an item
 * calls it, so it may be set later.
 */
#include "ui/quorvane/groups/GroupCollectionView.h"

#include "ui/quorvane/groups/GroupItemView.h"
#include "ui/quorvane/groups/GroupModel.h"

#include <QEvent>
#include <QGridLayout>

namespace groups {

// A column count below 1 becomes 1, because setContent divides by it.
GroupCollectionView::GroupCollectionView(QWidget* parent, int columns)
    : QWidget(parent), columns_(columns > 0 ? columns : 1) {
    setObjectName(QStringLiteral("GroupCollectionView"));
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(10);
    grid_->setVerticalSpacing(10);
    grid_->setAlignment(Qt::AlignTop);
    for (int column = 0; column < columns_; ++column) {
        grid_->setColumnStretch(column, 1);
    }
}

void GroupCollectionView::setContent(const std::vector<std::shared_ptr<GroupModel>>& models) {
    for (GroupItemView* item : items_) {
        grid_->removeWidget(item);
        delete item;
    }
    items_.clear();
    for (std::size_t index = 0; index < models.size(); ++index) {
        GroupItemView* const item = newItemForRepresentedObject(models[index], index);
        const int place = static_cast<int>(index);
        // Fills row by row: with 2 columns, index 3 lands in row 1, column 1.
        grid_->addWidget(item, place / columns_, place % columns_);
        items_.push_back(item);
    }
}

GroupItemView* GroupCollectionView::item(std::size_t index) const {
    return index < items_.size() ? items_[index] : nullptr;
}

GroupItemView* GroupCollectionView::newItemForRepresentedObject(std::shared_ptr<GroupModel> model,
                                                                std::size_t index) {
    auto* item = new GroupItemView(this);
    item->setGroupItem(std::move(model));
    item->setPropertiesAction([this](Q::Group* group) {
        if (properties_) {
            properties_(group);
        }
    });
    if (join_) {
        item->setJoinAction([this, index] {
            // A copy: joining may replace the grid's content.
            const JoinAction join = join_;
            join(index);
        });
    }
    // Selection follows the press on any item.
    item->installEventFilter(this);
    return item;
}

bool GroupCollectionView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        select(dynamic_cast<GroupItemView*>(watched));
    }
    // The base filter returns false, so the press still reaches the item after the selection has
    // moved.
    return QWidget::eventFilter(watched, event);
}

// Visits every item, so the earlier selection is cleared in the same pass; a null choice clears
// them all.
void GroupCollectionView::select(const GroupItemView* chosen) {
    for (GroupItemView* item : items_) {
        item->setSelected(item == chosen);
    }
}

} // namespace groups
