#pragma once

#include "ui/quorvane/lists/common/VXSectionedDataSource.h"

#include <QAbstractItemModel>

namespace lists {

// A sectioned data source as a two-level Qt tree: sections at the top, their rows beneath.
// Display text is the data source's object value. The model reads the source on every call;
// after the source's arrays are replaced, reloadData() tells the views.
class VXSectionedItemModel final : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit VXSectionedItemModel(const VXSectionedDataSource& source, QObject* parent = nullptr);

    // The outline's reloadData: every view drops what it showed and asks again.
    void reloadData();

    // The entry behind an index: the top level for an invalid index.
    [[nodiscard]] VXOutlineItem itemForIndex(const QModelIndex& index) const;
    // The row object behind an index; null for a section or an invalid index.
    [[nodiscard]] VXSectionedItem* rowObject(const QModelIndex& index) const;
    // Whether the index is a section's title row.
    [[nodiscard]] bool isSection(const QModelIndex& index) const;

    [[nodiscard]] QModelIndex index(int row, int column,
                                    const QModelIndex& parent = {}) const override;
    [[nodiscard]] QModelIndex parent(const QModelIndex& child) const override;
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const VXSectionedDataSource& source_;
};

} // namespace lists
