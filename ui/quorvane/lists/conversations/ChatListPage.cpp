/*
 * Makes the conversations page on request and ties three lifetimes together: the controller with
 * its data source, the Qt model on that source, and the widgets, which the main window may destroy
 * on its own. The widgets are therefore held by QPointer, which turns null when they go, and
 * view() builds a new set if it finds none. Show and Hide events of the page widget reach the data
 * source through an event filter, which starts and stops its redraw timer.
 */
#include "ui/quorvane/lists/conversations/ChatListPage.h"

#include "platform/appkit/PlainText.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/lists/conversations/ChatListDelegate.h"
#include "ui/quorvane/lists/conversations/ChatListModel.h"
#include "ui/quorvane/lists/conversations/ChatListTableView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <utility>

namespace lists {

namespace {

// Reports the Show and Hide events of the object it watches.
class VisibilityWatch final : public QObject {
public:
    // A child of the watched widget, so it is destroyed with it if nobody deletes it earlier.
    VisibilityWatch(QWidget& watched, std::function<void(bool)> changed)
        : QObject(&watched), changed_(std::move(changed)) {
        watched.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() &&
            (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
            changed_(event->type() == QEvent::Show);
        }
        // False lets the event go on to the widget; the watch just listens.
        return false;
    }

private:
    std::function<void(bool)> changed_;
};

} // namespace

ChatListPage::ChatListPage(ContactRoster& roster, ChatListWindows& windows,
                           ui::AlertPresenter& alerts)
    : controller_(roster, windows, alerts, [this]() -> const void* {
          return view_ != nullptr ? view_->window() : nullptr;
      }) {}

ChatListPage::~ChatListPage() {
    // The view may outlive the page; it must not report to it any more.
    delete visibilityWatch_.data();
    // The model answers to the data source, which goes with the controller after this.
    if (model_ != nullptr) {
        // The table view is already gone if the main window destroyed the page widget first;
        // otherwise it must let go of the model before the model is deleted.
        if (tableView_ != nullptr) {
            tableView_->setModel(nullptr);
        }
        delete model_;
        model_ = nullptr;
    }
    // The main window owns the view once it has placed it; a view never placed goes here.
    if (view_ != nullptr && view_->parent() == nullptr) {
        delete view_.data();
    }
}

QWidget* ChatListPage::view() {
    if (view_ == nullptr) {
        auto* const page = new QWidget;
        page->setObjectName(QStringLiteral("page-chats"));
        auto* const layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);

        tableView_ = new ChatListTableView(controller_, page);
        tableView_->setObjectName(QStringLiteral("chat-list"));
        // A model left here belonged to a view that was destroyed; it has no parent, so it stayed.
        // It must go before the new one is made: its destructor sets the source's table to null
        // and would otherwise unhook the new model.
        delete model_;
        model_ = new ChatListModel(controller_.dataSource());
        tableView_->setModel(model_);
        tableView_->setItemDelegate(new ChatListDelegate(tableView_));
        layout->addWidget(tableView_, 1);

        auto* const bar = new QHBoxLayout;
        bar->setContentsMargins(6, 4, 6, 4);
        auto* const markRead = new QPushButton(page);
        markRead->setObjectName(QStringLiteral("mark-all-read"));
        platform::appkit::setPlainTitle(*markRead, ui::LocalizedString("Mark All Read"));
        QObject::connect(markRead, &QPushButton::clicked, page,
                         [this] { controller_.markAllRead(); });
        auto* const deleteAll = new QPushButton(page);
        deleteAll->setObjectName(QStringLiteral("delete-all"));
        platform::appkit::setPlainTitle(*deleteAll, ui::LocalizedString("Delete Messages"));
        QObject::connect(deleteAll, &QPushButton::clicked, page,
                         [this] { controller_.deleteAll(); });
        bar->addWidget(markRead);
        bar->addStretch(1);
        bar->addWidget(deleteAll);
        layout->addLayout(bar);
        view_ = page;
        visibilityWatch_ = new VisibilityWatch(
            *page, [this](bool shown) { controller_.dataSource().setShown(shown); });
        // The new page has not been shown yet, so this passes false and stops a redraw timer still
        // running from an earlier view. The Show event starts it again.
        controller_.dataSource().setShown(page->isVisible());
    }
    return view_;
}

} // namespace lists
