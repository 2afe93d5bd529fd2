#pragma once

#include "ui/quorvane/lists/conversations/ChatListTable.h"

#include <QAbstractListModel>

#include <memory>

namespace lists {

class ChatListItem;
class ChatListSource;

// The conversation rows as a Qt item model: one row per item of the data source, which it
// becomes the table of while it lives. Row changes arrive bracketed, so views keep their
// selection across moves.
class ChatListModel final : public QAbstractListModel, public ChatListTable {
    Q_OBJECT
public:
    // The row's ChatListItem, for the delegate and the view.
    static constexpr int kItemRole = Qt::UserRole + 1;

    explicit ChatListModel(ChatListSource& source, QObject* parent = nullptr);
    ~ChatListModel() override;
    ChatListModel(const ChatListModel&) = delete;
    ChatListModel& operator=(const ChatListModel&) = delete;

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display: the partner's name; tool tip: the preview; kItemRole: the item.
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

    [[nodiscard]] std::shared_ptr<ChatListItem> itemAt(int row) const;

    // ChatListTable
    [[nodiscard]] bool animatesUpdates() const override { return true; }
    void willMoveRowToTop(int from) override;
    void didMoveRowToTop() override;
    void willInsertTopRow() override;
    void didInsertTopRow() override;
    void rowChanged(int row) override;
    void reloadData() override;
    void setNeedsDisplay() override;

private:
    ChatListSource& source_;
};

} // namespace lists

Q_DECLARE_METATYPE(std::shared_ptr<lists::ChatListItem>)
