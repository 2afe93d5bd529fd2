/*
 * Adapts the group page's widget to the window interface the shell works with. The constructor
 * makes the widget, later calls pass through the guarded pointer to the widget or its controller,
 * and the destructor hides it and leaves its deletion to the event loop. The pointer turns null
 * when the widget is destroyed elsewhere, so setting a group or showing the window after that does
 * nothing.
 */
#include "ui/quorvane/app/GroupPropertiesWindow.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/Records.h"
#include "core/client/VexilonClient.h"
#include "ui/quorvane/groups/GroupDetailController.h"
#include "ui/quorvane/groups/GroupDetailWindow.h"

namespace app {

namespace {

// The contact's nickname, else its user name; empty for a contact the client does not know.
QString knownContactName(std::int64_t contactId) {
    VexilonClient* client = VexilonClient::Instance();
    Q::Contact* contact = client != nullptr ? client->GetContact(contactId, false) : nullptr;
    if (contact == nullptr) {
        return {};
    }
    VX_CONTACTDATA record{};
    // Zeroed so that both name pointers start null; one still null after the call counts as an
    // empty name.
    record.uFlags = VX_CONTACTDATA::kNickname | VX_CONTACTDATA::kUsername;
    api::VX_GetContactInfo(contact, &record);
    const QString nickname =
        QString::fromUtf8(record.szNickname != nullptr ? record.szNickname : "");
    return nickname.isEmpty()
               ? QString::fromUtf8(record.szUsername != nullptr ? record.szUsername : "")
               : nickname;
}

} // namespace

GroupPropertiesWindow::GroupPropertiesWindow(ui::AlertPresenter& alerts)
    : window_(new groups::GroupDetailWindow(alerts, &knownContactName)) {}

GroupPropertiesWindow::~GroupPropertiesWindow() {
    // Later: the window may be in the middle of its own close.
    if (window_ != nullptr) {
        window_->hide();
        window_->deleteLater();
    }
}

const void* GroupPropertiesWindow::windowHandle() const {
    // Converted to QWidget before it becomes a void pointer, so that a caller casting it back to
    // QWidget gets the right address.
    return static_cast<const QWidget*>(window_.data());
}

void GroupPropertiesWindow::setGroupWithHandle(Q::Group* group) {
    if (window_ != nullptr) {
        window_->controller().setGroupWithHandle(group);
    }
}

void GroupPropertiesWindow::showWindow() {
    if (window_ == nullptr) {
        return;
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

} // namespace app
