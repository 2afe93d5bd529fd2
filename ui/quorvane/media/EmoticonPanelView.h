#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <vector>

namespace media {

class EmoticonPanelController;

// The emoticon panel's entries as a list model: the picture as decoration, the code as text
// and tool tip.
class EmoticonListModel final : public QAbstractListModel {
public:
    explicit EmoticonListModel(const EmoticonPanelController& controller,
                               QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

private:
    const EmoticonPanelController& controller_;
    std::vector<QImage> images_;
};

// Draws an entry's picture centred in its cell, or its code where it has no picture.
class EmoticonItemDelegate final : public QStyledItemDelegate {
public:
    static constexpr int kCellSize = 32;
    static constexpr int kImageSize = 24;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;
};

// The panel: a grid of the entries; a click hands the entry to the controller, and the
// selection is cleared again so that the same emoticon can be picked twice in a row.
class EmoticonPanelView final : public QListView {
public:
    explicit EmoticonPanelView(EmoticonPanelController& controller, QWidget* parent = nullptr);

private:
    EmoticonPanelController& controller_;
};

} // namespace media
