#pragma once

#include "ui/common/LanguageDataSource.h"

#include <QAbstractListModel>

namespace ui {

// The data source as a list model, for a combo box (QComboBox::setModel): one row per
// language, its name as the text and its id under Qt::UserRole. Starts over whenever the
// data source changes.
class LanguageComboModel final : public QAbstractListModel {
public:
    // The data source must outlive the model.
    explicit LanguageComboModel(LanguageDataSource& source, QObject* parent = nullptr);
    ~LanguageComboModel() override;

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

private:
    LanguageDataSource& source_;
};

} // namespace ui
