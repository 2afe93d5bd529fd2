/*
 * Shows the chat log's page in a web view and connects it to the log's model and controller. Drag
 * events go to the controller, whose answer decides whether the drag is accepted; without a
 * controller it is ignored. A context menu is put together in two steps: contextMenuEvent() trims
 * the page's standard menu and asks the page which row lies under the pointer, and
 * showContextMenu() builds the final menu once the reply arrives. The widget may be gone by then,
 * so replies_ guards that callback.
 */
#include "ui/quorvane/chatlog/ChatLogWidget.h"

#include "platform/web/GuardedWebPage.h"
#include "ui/quorvane/chatlog/ChatLogController.h"
#include "ui/quorvane/chatlog/ChatLogEnvironment.h"
#include "ui/quorvane/chatlog/ChatLogItem.h"
#include "ui/quorvane/chatlog/ChatLogSchemes.h"
#include "ui/quorvane/chatlog/ChatLogView.h"
#include "ui/quorvane/chatlog/WebChatLogPage.h"
#include "ui/quorvane/peercontent/PeerContentRoom.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineScript>

namespace chatlog {

ChatLogWidget::ChatLogWidget(QWidget* parent)
    : ChatLogWidget(SystemChatLogEnvironment::shared(), parent) {}

// The page is made first because the log keeps working on it. Both the link callback and the log
// are given the environment by reference, so it must outlive this widget.
ChatLogWidget::ChatLogWidget(ChatLogEnvironment& environment, QWidget* parent)
    : QWebEngineView(parent) {
    QWebEngineProfile* profile = chatLogProfile();
    page_ = std::make_unique<WebChatLogPage>(profile, environment.peerContent().programCosts(),
                                             [&environment](const QUrl& url) {
                                                 // Addresses that fail this test are dropped without
                                                 // any notice to the user.
                                                 if (isOpenableLink(url)) {
                                                     environment.openURL(url);
                                                 }
                                             });
    setPage(&page_->webPage());
    setAcceptDrops(true);
    log_ = std::make_unique<ChatLogView>(*page_, environment);
}

ChatLogWidget::~ChatLogWidget() {
    // The log's items go before the page they live in.
    log_.reset();
    // The base view is destroyed after the members, so it lets go of the page before page_ deletes
    // it.
    setPage(nullptr);
}

void ChatLogWidget::dragEnterEvent(QDragEnterEvent* event) {
    ChatLogController* controller = log_->controller();
    if (controller != nullptr && event->mimeData() != nullptr &&
        controller->draggingEntered(*event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void ChatLogWidget::dragMoveEvent(QDragMoveEvent* event) {
    // Asked again on each move, so the controller can change its answer while the drag is still
    // over the log.
    ChatLogController* controller = log_->controller();
    if (controller != nullptr && event->mimeData() != nullptr &&
        controller->draggingUpdated(*event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void ChatLogWidget::dragLeaveEvent(QDragLeaveEvent* event) {
    if (ChatLogController* controller = log_->controller()) {
        controller->draggingExited();
    }
    event->accept();
}

void ChatLogWidget::dropEvent(QDropEvent* event) {
    ChatLogController* controller = log_->controller();
    // The order matters: performDragOperation() runs only after prepareForDragOperation() has
    // agreed to the same data.
    if (controller != nullptr && event->mimeData() != nullptr &&
        controller->prepareForDragOperation(*event->mimeData()) &&
        controller->performDragOperation(*event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

namespace {

ChatLogWidget::ContactMenuFactory& contactMenuFactory() {
    // One factory serves all the log widgets. It starts empty and is looked up each time a menu is
    // built, so a new one counts from the next menu on.
    static ChatLogWidget::ContactMenuFactory factory;
    return factory;
}

} // namespace

void ChatLogWidget::setContactMenuFactory(ContactMenuFactory factory) {
    contactMenuFactory() = std::move(factory);
}

void ChatLogWidget::contextMenuEvent(QContextMenuEvent* event) {
    // The page's own menu, without the entries that would load, save or open pictures,
    // links and frames elsewhere, or reload the page.
    QMenu* standard = createStandardContextMenu();
    const QList<QWebEnginePage::WebAction> dropped = {QWebEnginePage::DownloadLinkToDisk,
                                                      QWebEnginePage::OpenLinkInNewWindow,
                                                      QWebEnginePage::OpenLinkInNewTab,
                                                      QWebEnginePage::OpenLinkInNewBackgroundTab,
                                                      QWebEnginePage::OpenLinkInThisWindow,
                                                      QWebEnginePage::DownloadImageToDisk,
                                                      QWebEnginePage::CopyImageToClipboard,
                                                      QWebEnginePage::CopyImageUrlToClipboard,
                                                      QWebEnginePage::DownloadMediaToDisk,
                                                      QWebEnginePage::Stop,
                                                      QWebEnginePage::Reload,
                                                      QWebEnginePage::ReloadAndBypassCache,
                                                      QWebEnginePage::Back,
                                                      QWebEnginePage::Forward,
                                                      QWebEnginePage::SavePage,
                                                      QWebEnginePage::ViewSource,
                                                      QWebEnginePage::InspectElement};
    // removeAction() takes the action out of this menu only; the page keeps it.
    for (const QWebEnginePage::WebAction action : dropped) {
        standard->removeAction(pageAction(action));
    }
    // Separators can be left over after the removal. A menu holding nothing else counts as empty
    // and is deleted instead of being offered as a blank submenu.
    bool any = false;
    for (QAction* action : standard->actions()) {
        any = any || !action->isSeparator();
    }
    QMenu* selection = nullptr;
    if (any) {
        selection = standard;
        selection->setTitle(QStringLiteral("Selection"));
    } else {
        delete standard;
    }
    // The row under the pointer, asked of the page.
    const QPoint position = event->pos();
    // Saved now because the event no longer exists when the page replies.
    const QPoint global = event->globalPos();
    // Climbs from the element at the pointer to the nearest one with a chatlogitem attribute. A
    // click on text inside the row numbered 12 gives 12; a click outside the rows gives 0, which
    // showContextMenu() takes as no row.
    const QString script = QStringLiteral("(function(){var e=document.elementFromPoint(%1,%2);"
                                          "var r=e&&e.closest?e.closest('[chatlogitem]'):null;"
                                          "return r?Number(r.getAttribute('chatlogitem')):0;})()")
                               .arg(position.x())
                               .arg(position.y());
    // The standard menu may be deleted before the reply comes; the QPointer then turns null and
    // the menu is built without it.
    QPointer<QMenu> held(selection);
    page()->runJavaScript(
        script, QWebEngineScript::ApplicationWorld,
        [alive = replies_.watch(), this, held, global, selection](const QVariant& row) {
            // Must be tested before anything of this widget is touched, as the reply can come
            // while or after it is destroyed.
            if (alive.expired()) {
                return;
            }
            showContextMenu(held ? selection : nullptr, global, row.toDouble());
        });
}

void ChatLogWidget::showContextMenu(QMenu* selection, const QPoint& globalPosition, double rowId) {
    std::vector<ContextMenuEntry> entries;
    if (selection != nullptr) {
        entries.push_back(
            ContextMenuEntry{QStringLiteral("Selection"), false, nullptr, nullptr, true});
    }
    // A reply that is not a number also reads as 0, so it ends up here as no row. An item removed
    // since the click is simply not found.
    if (rowId >= 1) {
        if (ChatLogItem* item = log_->chatLogItemForId(static_cast<ItemId>(rowId))) {
            item->updateContextMenuItems(entries);
        }
    }
    // Nothing leaks here: a selection menu would have added an entry above, so selection is null.
    if (entries.empty()) {
        return;
    }
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose, true);
    for (const ContextMenuEntry& entry : entries) {
        if (entry.separator) {
            menu->addSeparator();
        } else if (entry.selection) {
            // The new parent makes the submenu go with the menu. The flags are passed along
            // because setParent() without them would clear the popup window type.
            selection->setParent(menu, selection->windowFlags());
            menu->addMenu(selection);
        } else if (contactMenuFactory()) {
            // Names are plain text: "&" would otherwise mark a shortcut.
            QString title = entry.title;
            title.replace(u'&', QStringLiteral("&&"));
            QMenu* contactMenu = contactMenuFactory()(entry.contact, entry.group, menu);
            contactMenu->setTitle(title);
            menu->addMenu(contactMenu);
        }
    }
    menu->popup(globalPosition);
}

} // namespace chatlog
