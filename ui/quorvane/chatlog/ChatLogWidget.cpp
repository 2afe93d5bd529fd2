#include "ui/quorvane/chatlog/ChatLogWidget.h"

#include "platform/web/GuardedWebPage.h"
#include "ui/quorvane/chatlog/ChatLogController.h"
#include "ui/quorvane/chatlog/ChatLogEnvironment.h"
#include "ui/quorvane/chatlog/ChatLogSchemes.h"
#include "ui/quorvane/chatlog/ChatLogView.h"
#include "ui/quorvane/chatlog/WebChatLogPage.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QWebEngineProfile>

namespace chatlog {

ChatLogWidget::ChatLogWidget(QWidget* parent)
    : ChatLogWidget(SystemChatLogEnvironment::shared(), parent) {}

ChatLogWidget::ChatLogWidget(ChatLogEnvironment& environment, QWidget* parent)
    : QWebEngineView(parent) {
    QWebEngineProfile* profile = chatLogProfile();
    page_ = std::make_unique<WebChatLogPage>(profile, [&environment](const QUrl& url) {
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
    if (controller != nullptr && event->mimeData() != nullptr &&
        controller->prepareForDragOperation(*event->mimeData()) &&
        controller->performDragOperation(*event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void ChatLogWidget::contextMenuEvent(QContextMenuEvent* event) {
    // The page's own menu, without the entries that would load, save or open pictures,
    // links and frames elsewhere.
    QMenu* menu = createStandardContextMenu();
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
                                                      QWebEnginePage::InspectElement,
                                                      QWebEnginePage::CopyLinkToClipboard};
    for (const QWebEnginePage::WebAction action : dropped) {
        menu->removeAction(pageAction(action));
    }
    bool any = false;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            any = true;
        }
    }
    if (!any) {
        delete menu;
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose, true);
    menu->popup(event->globalPos());
}

} // namespace chatlog
