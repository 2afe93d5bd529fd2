/*
 * Shows the controller's notifications as a one-column table whose rows a delegate paints. The
 * model stores no items, only a row count, and fetches each item from the controller's data source
 * when asked. Scrolling to the end is reported to the controller, while reloadData and
 * rowsAppended bring the model and widgets up to date. Row heights are known only after drawing:
 * painting reports them to the controller, and noteHeightOfRowChanged resizes the row later from
 * the event loop. Until load() has built the widgets, the view's calls do nothing.
 */
#include "ui/quorvane/notifications/NotificationsWindow.h"

#include "platform/appkit/PlainText.h"
#include "ui/common/DesktopLinks.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/notifications/VXNotificationCellView.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

namespace notifications {

void DesktopLinkActions::openURL(const QUrl& url) {
    ui::openURLOnDesktop(url);
}

void DesktopLinkActions::showGroupPropertiesForGroup(Q::Group* group) {
    if (showGroupProperties_) {
        showGroupProperties_(group);
    }
}

void DesktopLinkActions::showWaiting(WaitingKind kind) {
    // The callable is optional and empty by default; calling an empty std::function would throw.
    if (showWaiting_) {
        showWaiting_(kind);
    }
}

// The table's rows: one per notification; the delegate draws each.
class NotificationsTableModel final : public QAbstractTableModel {
public:
    explicit NotificationsTableModel(VXNotificationsController& controller)
        : controller_(controller) {}

    [[nodiscard]] int rowCount(const QModelIndex& parent) const override {
        // A valid parent is a row, and rows have no children. The count is the one last announced,
        // not the data source's present one, because Qt wants it to change only between the begin
        // and end calls below.
        return parent.isValid() ? 0 : rows_;
    }
    [[nodiscard]] int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : 1;
    }
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        // No display text is given, since the delegate paints from the item itself; only
        // accessibility and the tooltip read the model.
        if (role != Qt::AccessibleTextRole && role != Qt::ToolTipRole) {
            return {};
        }
        const VXNotificationItem* const item =
            controller_.dataSource().objectValueForRow(index.row());
        if (item == nullptr) {
            return {};
        }
        // Qt renders a tooltip that looks like markup as rich text, so the tooltip takes a
        // different route from the accessible text.
        return role == Qt::ToolTipRole ? platform::appkit::plainToolTip(item->text())
                                       : item->text();
    }
    void reset() {
        beginResetModel();
        rows_ = controller_.dataSource().numberOfRows();
        endResetModel();
    }
    // The data source has these rows after the ones shown.
    void append(int first, int count) {
        // Qt takes the last row inclusively: first 20 and count 10 announce rows 20 to 29 and
        // leave rows_ at 30. So first must equal the present row count, and count must be at least
        // 1.
        beginInsertRows({}, first, first + count - 1);
        rows_ = first + count;
        endInsertRows();
    }

private:
    VXNotificationsController& controller_;
    // The rows as the views last heard of them.
    int rows_ = 0;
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
        // Filled before the cell draws, or the highlight would cover the text.
        if (selected) {
            painter->fillRect(option.rect, option.palette.highlight());
        }
        // Drawing and measuring are one pass, so a row's true height is learnt here. It is rounded
        // up because rows are whole pixels: 41.2 is reported as 42, and the last line is not cut.
        const double height =
            VXNotificationCellView(*item).drawInteriorWithFrame(*painter, option.rect, selected);
        controller_.cellDrawn(index.row(), std::ceil(height));
    }
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override {
        // Uses the same source and rounding as noteHeightOfRowChanged, so the hint and the height
        // set later agree.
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
    // Owns the widgets below through their Qt parents; the raw pointers are never deleted by hand.
    // The model and item delegate refer to controller_, which is declared before window_ and so is
    // destroyed after them.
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
    // setModel does not take ownership, so the table is made the parent to delete the model with
    // it.
    model_->setParent(table_);
    table_->setModel(model_);
    table_->setItemDelegate(new NotificationsItemDelegate(controller_, table_));
    emptyState_ = new QLabel(window_.get());
    emptyState_->setAlignment(Qt::AlignCenter);
    QPalette grey = emptyState_->palette();
    grey.setColor(QPalette::WindowText, Qt::gray);
    emptyState_->setPalette(grey);
    pages_ = new QStackedWidget(window_.get());
    pages_->addWidget(table_);
    pages_->addWidget(emptyState_);
    layout->addWidget(pages_);
    QScrollBar* const scrollBar = table_->verticalScrollBar();
    QObject::connect(scrollBar, &QScrollBar::valueChanged, table_, [this] { scrolled(); });
    // A table whose rows all fit cannot be scrolled: it asks as soon as it is laid out.
    QObject::connect(scrollBar, &QScrollBar::rangeChanged, table_, [this] { scrolled(); });
    clearAll_ = new QPushButton(window_.get());
    platform::appkit::setPlainTitle(*clearAll_, ui::LocalizedString("Clear All"));
    layout->addWidget(clearAll_, 0, Qt::AlignRight);
    QObject::connect(table_, &QTableView::doubleClicked, table_,
                     [this](const QModelIndex& index) { controller_.doubleClick(index.row()); });
    QObject::connect(clearAll_, &QPushButton::clicked, clearAll_,
                     [this] { controller_.clearAll(); });
    // Handed over only now, because the view's calls touch all the widgets made above.
    controller_.awakeFromNib(*this);
    reloadData();
}

void NotificationsWindow::reloadData() {
    // Stands for all the widgets: a call before load() is ignored, and load() reads the state
    // itself at its end.
    if (model_ == nullptr) {
        return;
    }
    // Goes first, so that the loop and the deferred resizing work with the new row count.
    model_->reset();
    for (int row = 0; row < model_->rowCount({}); ++row) {
        noteHeightOfRowChanged(row);
    }
    platform::appkit::setPlainText(*emptyState_, controller_.emptyStateText());
    // The cast gives both branches a common type; a QLabel pointer and a QTableView pointer have
    // none.
    pages_->setCurrentWidget(controller_.isEmpty() ? static_cast<QWidget*>(emptyState_) : table_);
    clearAll_->setEnabled(controller_.canClearAll());
}

void NotificationsWindow::rowsAppended(int first, int count) {
    if (model_ == nullptr) {
        return;
    }
    // The rows must be in the model before their heights are set, since the deferred resizing
    // skips rows the model does not have.
    model_->append(first, count);
    for (int row = first; row < first + count; ++row) {
        noteHeightOfRowChanged(row);
    }
}

void NotificationsWindow::scrolled() {
    const QScrollBar* const scrollBar = table_->verticalScrollBar();
    // When all rows fit, value and maximum are both 0, which counts as the end. At 120 of 300
    // nothing is asked. A range change can report the same end again.
    if (scrollBar->value() == scrollBar->maximum()) {
        controller_.scrolledToEnd();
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
        // The rows may have changed before the timer fires: a height noted for row 12 is dropped
        // if a reload has left only 5 rows.
        if (table != nullptr && row < table->model()->rowCount()) {
            table->setRowHeight(row, height);
        }
    });
}

void NotificationsWindow::close() {
    // Only hides the widget, as delete-on-close is not set; window_ still owns it, and
    // showWindow() can show it again.
    if (window_ != nullptr) {
        window_->close();
    }
}

} // namespace notifications
