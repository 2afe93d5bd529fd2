#include "ui/quorvane/notifications/NotificationsWindow.h"

#include "platform/appkit/PlainText.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/notifications/VXNotificationCellView.h"

#include <QAbstractTableModel>
#include <QDesktopServices>
#include <QHeaderView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

namespace notifications {

void DesktopLinkActions::openURL(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

void DesktopLinkActions::showGroupPropertiesForGroup(Q::Group* group) {
    if (showGroupProperties_) {
        showGroupProperties_(group);
    }
}

// The table's rows: one per notification; the delegate draws each.
class NotificationsTableModel final : public QAbstractTableModel {
public:
    explicit NotificationsTableModel(VXNotificationsController& controller)
        : controller_(controller) {}

    [[nodiscard]] int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : controller_.dataSource().numberOfRows();
    }
    [[nodiscard]] int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : 1;
    }
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::AccessibleTextRole && role != Qt::ToolTipRole) {
            return {};
        }
        const VXNotificationItem* const item =
            controller_.dataSource().objectValueForRow(index.row());
        return item != nullptr ? QVariant(item->text()) : QVariant();
    }
    void reset() {
        beginResetModel();
        endResetModel();
    }

private:
    VXNotificationsController& controller_;
};

namespace {

// Draws the rows and tells the controller how tall each came out.
class NotificationsItemDelegate final : public QStyledItemDelegate {
public:
    NotificationsItemDelegate(VXNotificationsController& controller, QObject* parent)
        : QStyledItemDelegate(parent), controller_(controller) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const VXNotificationItem* const item =
            controller_.dataSource().objectValueForRow(index.row());
        if (item == nullptr) {
            return;
        }
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        if (selected) {
            painter->fillRect(option.rect, option.palette.highlight());
        }
        const double height =
            VXNotificationCellView(*item).drawInteriorWithFrame(*painter, option.rect, selected);
        controller_.cellDrawn(index.row(), std::ceil(height));
    }
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override {
        return {option.rect.width(),
                static_cast<int>(std::ceil(controller_.delegate().heightOfRow(index.row())))};
    }

private:
    VXNotificationsController& controller_;
};

} // namespace

NotificationsWindow::NotificationsWindow(UserNotificationStore& store,
                                         NotificationLinkActions& actions, VXNotificationUI* banner)
    : controller_(store, actions, banner) {}

NotificationsWindow::~NotificationsWindow() = default;

QWidget* NotificationsWindow::window() const {
    return window_.get();
}

const void* NotificationsWindow::windowHandle() const {
    return window_.get();
}

void NotificationsWindow::showWindow() {
    if (window_ == nullptr) {
        load();
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void NotificationsWindow::load() {
    window_ = std::make_unique<QWidget>();
    window_->setWindowTitle(ui::LocalizedString("Notifications"));
    window_->resize(360, 420);
    auto* const layout = new QVBoxLayout(window_.get());
    table_ = new QTableView(window_.get());
    table_->horizontalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setShowGrid(false);
    model_ = new NotificationsTableModel(controller_);
    model_->setParent(table_);
    table_->setModel(model_);
    table_->setItemDelegate(new NotificationsItemDelegate(controller_, table_));
    layout->addWidget(table_);
    clearAll_ = new QPushButton(window_.get());
    platform::appkit::setPlainTitle(*clearAll_, ui::LocalizedString("Clear All"));
    layout->addWidget(clearAll_, 0, Qt::AlignRight);
    QObject::connect(table_, &QTableView::doubleClicked, table_,
                     [this](const QModelIndex& index) { controller_.doubleClick(index.row()); });
    QObject::connect(clearAll_, &QPushButton::clicked, clearAll_,
                     [this] { controller_.clearAll(); });
    controller_.awakeFromNib(*this);
    reloadData();
}

void NotificationsWindow::reloadData() {
    if (model_ == nullptr) {
        return;
    }
    model_->reset();
    for (int row = 0; row < model_->rowCount({}); ++row) {
        noteHeightOfRowChanged(row);
    }
}

void NotificationsWindow::noteHeightOfRowChanged(int row) {
    if (table_ == nullptr) {
        return;
    }
    // Heights are learnt while painting: the table is laid out again after the paint.
    QPointer<QTableView> table = table_;
    const int height = static_cast<int>(std::ceil(controller_.delegate().heightOfRow(row)));
    QTimer::singleShot(0, table_, [table, row, height] {
        if (table != nullptr && row < table->model()->rowCount()) {
            table->setRowHeight(row, height);
        }
    });
}

void NotificationsWindow::close() {
    if (window_ != nullptr) {
        window_->close();
    }
}

} // namespace notifications
