#pragma once

#include "ui/quorvane/lists/contacts/ContactListSection.h"

#include <QAbstractItemModel>

#include <optional>

namespace lists {

class ContactListSource;

// The contact list's data source as a two-level Qt item model: the shown sections at the
// top, their rows under them. Reset whenever the source rebuilds or is replaced.
class ContactListModel final : public QAbstractItemModel {
public:
    explicit ContactListModel(QObject* parent = nullptr);

    // The source to read (null: none); the model is reset.
    void setSource(ContactListSource* source);
    [[nodiscard]] ContactListSource* source() const { return source_; }
    // The source's rows changed.
    void reload();

    // The section of a top-level index (null for other indexes and for "FIXME").
    [[nodiscard]] ContactListSection* sectionAt(const QModelIndex& index) const;
    // The row of a second-level index.
    [[nodiscard]] std::optional<ContactListRow> rowAt(const QModelIndex& index) const;
    // The top-level index of a section, invalid when it is not shown.
    [[nodiscard]] QModelIndex indexOfSection(const ContactListSection& section) const;

    [[nodiscard]] QModelIndex index(int row, int column,
                                    const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QModelIndex parent(const QModelIndex& child) const override;
    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    ContactListSource* source_ = nullptr;
};

} // namespace lists
