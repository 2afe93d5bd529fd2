/*
 * Builds the discovery window and turns its input into calls on the controller, which drives the
 * window back through the GroupDiscoveryView methods. Each outline row carries the address of its
 * node, and rows and nodes are matched by that address. A selection goes to the outline's delegate
 * and typed text straight to the controller; reloadResults then reads the groups found back from
 * the controller. The outline's signals are blocked where the code changes rows or selection
 * without wanting a search. The controller is held by reference and must outlive the window.
 */
#include "ui/quorvane/groups/GroupDiscoveryWidget.h"

#include "platform/appkit/ProgressSpinner.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/groups/GroupCollectionView.h"
#include "ui/quorvane/groups/GroupItemView.h"
#include "ui/quorvane/groups/VXGroupPasswordWindowController.h"
#include "ui/quorvane/groups/VXProgressWindowController.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace groups {

namespace {

QString text(const char* key) {
    return ui::LocalizedString(key);
}

// Reads back the address that addOutlineRows stored under Qt::UserRole. A null row gives null, and
// so does a row without that data, since the conversion then yields 0.
const DiscoveryNode* nodeOf(const QTreeWidgetItem* row) {
    return row == nullptr ? nullptr
                          : reinterpret_cast<const DiscoveryNode*>( // NOLINT: our own pointer
                                row->data(0, Qt::UserRole).value<quintptr>());
}

} // namespace

GroupDiscoveryWidget::GroupDiscoveryWidget(GroupDiscoveryController& controller,
                                           PropertiesAction properties)
    : QWidget(nullptr, Qt::Window), controller_(controller), properties_(std::move(properties)) {
    setObjectName(QStringLiteral("GroupDiscovery"));
    setWindowTitle(text("Discover Groups"));

    outline_ = new QTreeWidget(this);
    outline_->setObjectName(QStringLiteral("categoriesOutlineView"));
    outline_->setHeaderHidden(true);
    outline_->setRootIsDecorated(false);
    outline_->setIndentation(12);
    outline_->setSelectionMode(QAbstractItemView::SingleSelection);
    outline_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // This stops only the user from folding rows; addOutlineRows and reloadCategories can still
    // expand them.
    outline_->setItemsExpandable(false);
    outline_->setMinimumWidth(150);
    connect(outline_, &QTreeWidget::itemSelectionChanged, this,
            [this] { outlineSelectionChanged(); });

    searchField_ = new QLineEdit(this);
    searchField_->setObjectName(QStringLiteral("searchField"));
    searchField_->setPlaceholderText(text("Search by group name"));
    searchField_->setClearButtonEnabled(true);
    // Every change of the text searches: the controller holds back what arrives while one
    // search runs.
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& typed) {
        // A name search has no category: the outline chooses none, so that a click on the
        // category shown before searches it again.
        if (!typed.isEmpty()) {
            // Blocks the selection signal for this block only; it is live again before the
            // controller is called.
            const QSignalBlocker quiet(outline_);
            outline_->clearSelection();
            // The current row has to go as well as the selection: reloadCategories restores the
            // current row, and would otherwise choose the old category again during a name search.
            outline_->setCurrentItem(nullptr);
        }
        controller_.searchTermUpdated(typed);
    });

    results_ = new GroupCollectionView(nullptr, 2);
    results_->setObjectName(QStringLiteral("resultsCollectionView"));
    results_->setPropertiesAction([this](Q::Group* group) {
        // The action is optional, and calling an empty std::function would throw.
        if (properties_) {
            properties_(group);
        }
    });
    results_->setJoinAction([this](std::size_t index) { controller_.joinGroup(index); });
    // Created without a parent: setWidget below hands it to the scroll area, and the layout makes
    // the grid its child.
    auto* document = new QWidget;
    auto* documentLayout = new QVBoxLayout(document);
    documentLayout->setContentsMargins(10, 10, 10, 10);
    documentLayout->addWidget(results_);
    // Takes up the spare height, so that a few results stay at the top.
    documentLayout->addStretch(1);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("resultsScrollView"));
    // The document follows the width of the scroll area, which is why no horizontal scroll bar is
    // needed.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(document);

    spinner_ = new platform::appkit::ProgressSpinner(this);
    spinner_->setObjectName(QStringLiteral("progressIndicator"));
    spinner_->setColor(palette().color(QPalette::WindowText));
    spinner_->setFixedSize(18, 18);
    spinner_->hide();
    noResults_ = new QLabel(text("No groups were found."), this);
    noResults_->setObjectName(QStringLiteral("noResultsLabel"));
    noResults_->setTextFormat(Qt::PlainText);
    noResults_->hide();
    moreButton_ = new QPushButton(text("More"), this);
    moreButton_->setObjectName(QStringLiteral("moreButton"));
    moreButton_->setAutoDefault(false);
    // Stays disabled until a search has found something.
    moreButton_->setEnabled(false);
    connect(moreButton_, &QPushButton::clicked, this, [this] { controller_.onMoreButton(); });

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->addWidget(spinner_);
    footer->addWidget(noResults_);
    footer->addStretch(1);
    footer->addWidget(moreButton_);

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(8);
    rightLayout->addWidget(searchField_);
    rightLayout->addWidget(scroll_, 1);
    rightLayout->addLayout(footer);

    splitView_ = new QSplitter(Qt::Horizontal, this);
    splitView_->setObjectName(QStringLiteral("splitView"));
    splitView_->setChildrenCollapsible(false);
    splitView_->addWidget(outline_);
    splitView_->addWidget(right);
    // A window resize changes only the width of the results.
    splitView_->setStretchFactor(0, 0);
    splitView_->setStretchFactor(1, 1);
    // These act as proportions: the 800 wide window leaves 776 inside its margins of 12, less the
    // splitter's handle, and the splitter shares that out.
    splitView_->setSizes({180, 600});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(splitView_);
    resize(800, 540);
}

// Defined here because the header only declares the two sheet controllers, and their unique_ptr
// members need the complete types to be destroyed. The controller's view is not cleared here, so
// setView(nullptr) has to come before, while passwordSheet() can still be called.
GroupDiscoveryWidget::~GroupDiscoveryWidget() = default;

// Adds the children of the item below the parent row and calls itself for each expandable child;
// null for both means the top level. The data source must exist, which reloadCategories checks
// before the first call.
void GroupDiscoveryWidget::addOutlineRows(QTreeWidgetItem* parent, const DiscoveryNode* item) {
    const GroupCategoriesDataSource* source = controller_.categoriesDataSource();
    const int count = source->numberOfChildrenOfItem(item);
    for (int index = 0; index < count; ++index) {
        const DiscoveryNode* child = source->child(index, item);
        if (child == nullptr) {
            continue;
        }
        auto* row = new QTreeWidgetItem;
        // Item texts are drawn as plain text.
        row->setText(0, source->objectValueForItem(child));
        row->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(child)));
        const int height = static_cast<int>(GroupCategoriesDelegate::heightOfRowByItem(child));
        row->setSizeHint(0, QSize(0, height));
        // Replaces the default flags, so rows cannot be dragged or edited. A row that may not be
        // selected stays enabled, and therefore is not greyed out by the style.
        Qt::ItemFlags flags = Qt::ItemIsEnabled;
        if (GroupCategoriesDelegate::shouldSelectItem(child)) {
            flags |= Qt::ItemIsSelectable;
        }
        row->setFlags(flags);
        if (GroupCategoriesDelegate::isGroupItem(child)) {
            QFont heading = row->font(0);
            heading.setBold(true);
            row->setFont(0, heading);
            row->setForeground(0, palette().color(QPalette::PlaceholderText));
        }
        // The row joins the tree before its children are added, because setExpanded has an effect
        // only on an item that is already in a tree.
        if (parent == nullptr) {
            outline_->addTopLevelItem(row);
        } else {
            parent->addChild(row);
        }
        if (source->isItemExpandable(child)) {
            addOutlineRows(row, child);
            row->setExpanded(true);
        }
    }
}

void GroupDiscoveryWidget::reloadCategories() {
    // Read before clear() destroys the rows. Only the node's address is kept, and it is compared,
    // not followed, when looking for the new row.
    const DiscoveryNode* selected = nodeOf(outline_->currentItem());
    const QSignalBlocker quiet(outline_);
    outline_->clear();
    if (controller_.categoriesDataSource() == nullptr) {
        return;
    }
    addOutlineRows(nullptr, nullptr);
    outline_->expandAll();
    // The nodes outlive a reload: the row chosen stays chosen, without a new search.
    if (selected != nullptr) {
        if (QTreeWidgetItem* row = rowOf(*selected)) {
            outline_->setCurrentItem(row);
        }
    }
}

// Walks the whole tree, nested rows included, and compares addresses, so an equal node at another
// address does not match.
QTreeWidgetItem* GroupDiscoveryWidget::rowOf(const DiscoveryNode& item) const {
    for (QTreeWidgetItemIterator it(outline_); *it != nullptr; ++it) {
        if (nodeOf(*it) == &item) {
            return *it;
        }
    }
    return nullptr;
}

void GroupDiscoveryWidget::selectOutlineItem(const DiscoveryNode& item) {
    QTreeWidgetItem* row = rowOf(item);
    if (row == nullptr) {
        return;
    }
    // Clearing first makes the selection change even when the row was already chosen, so the
    // signal is sent and the search starts. The empty selection in between is ignored by
    // outlineSelectionChanged.
    outline_->clearSelection();
    outline_->setCurrentItem(row);
    row->setSelected(true);
}

void GroupDiscoveryWidget::outlineSelectionChanged() {
    const QList<QTreeWidgetItem*> chosen = outline_->selectedItems();
    if (chosen.isEmpty()) {
        return;
    }
    // The delegate is null until the controller has set up the outline.
    const GroupCategoriesDelegate* delegate = controller_.categoriesDelegate();
    if (delegate != nullptr) {
        delegate->outlineViewSelectionDidChange(nodeOf(chosen.front()));
    }
}

void GroupDiscoveryWidget::reloadResults() {
    // An item shown inside a visible grid has the grid laid out again at once, every item of
    // it: with the grid hidden meanwhile, a thousand results are laid out once, not a thousand
    // times. Nothing is drawn before it shows again.
    const bool shown = results_->isVisible();
    if (shown) {
        results_->hide();
    }
    // The grid's items and the controller's groups share one index, which the join action,
    // isJoined and showJoined all rely on. The controller replaces its groups before calling this.
    results_->setContent(controller_.groups());
    for (std::size_t index = 0; index < results_->count(); ++index) {
        GroupItemView* const item = results_->item(index);
        // Shown now rather than on the next turn, so that the grid lays them out at once.
        item->show();
        item->setJoined(controller_.isJoined(index));
    }
    if (shown) {
        results_->show();
    }
}

void GroupDiscoveryWidget::scrollToResult(std::size_t index) {
    // The new items take their places when the scroll area next lays its document out.
    QTimer::singleShot(0, this, [this, index] {
        const GroupItemView* item = results_->item(index);
        QWidget* document = scroll_->widget();
        // The item with the document's margin above it, as the first row stands.
        const int margin = document->layout()->contentsMargins().top();
        // With the margin of 10, an item at 410 in the document scrolls to 400, and one in the
        // first row at 10 scrolls to 0. A missing item also gives 0.
        const int y = item == nullptr ? 0 : item->mapTo(document, QPoint(0, 0)).y() - margin;
        scroll_->verticalScrollBar()->setValue(std::max(0, y));
    });
}

void GroupDiscoveryWidget::setMoreEnabled(bool enabled) {
    moreButton_->setEnabled(enabled);
}

void GroupDiscoveryWidget::setNoResultsVisible(bool visible) {
    noResults_->setVisible(visible);
}

void GroupDiscoveryWidget::setLoading(bool loading) {
    spinner_->setVisible(loading);
    if (loading) {
        spinner_->startAnimation();
    } else {
        spinner_->stopAnimation();
    }
}

void GroupDiscoveryWidget::showJoined(std::size_t index, bool joined) {
    // The grid may hold no item at that index; then there is nothing to update.
    if (GroupItemView* item = results_->item(index)) {
        item->setJoined(joined);
    }
}

// Built on the first request and then kept, so later calls return the same sheet along with the
// delegate set on it.
GroupPasswordSheet& GroupDiscoveryWidget::passwordSheet() {
    if (password_ == nullptr) {
        password_ = std::make_unique<VXGroupPasswordWindowController>(this);
    }
    return *password_;
}

// Created on first use like the password sheet, and owned by the window.
ModalSheet& GroupDiscoveryWidget::progressSheet() {
    if (progress_ == nullptr) {
        progress_ = std::make_unique<VXProgressWindowController>(this);
    }
    return *progress_;
}

} // namespace groups
