/*
 * Shows one group's statistics in a plain top-level window that holds a single view. The group's
 * id goes to the view first, and the figures are asked for only when the window is shown, so a
 * caller sets the group before showing. The view belongs to the window, which this object owns
 * through a guarded pointer.
 */
#include "ui/quorvane/app/GroupStatisticsWindow.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/Records.h"
#include "core/client/VexilonClient.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/groups/GroupStatisticsView.h"

#include <QVBoxLayout>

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
    record.uFlags = VX_CONTACTDATA::kNickname | VX_CONTACTDATA::kUsername;
    api::VX_GetContactInfo(contact, &record);
    const QString nickname =
        QString::fromUtf8(record.szNickname != nullptr ? record.szNickname : "");
    return nickname.isEmpty()
               ? QString::fromUtf8(record.szUsername != nullptr ? record.szUsername : "")
               : nickname;
}

} // namespace

GroupStatisticsWindow::GroupStatisticsWindow() {
    // Without a parent, no other widget deletes this window, so the destructor has to.
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setWindowTitle(ui::LocalizedString("Group"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new groups::GroupStatisticsView(&knownContactName, window);
    layout->addWidget(view_);
    window->resize(380, 520);
    window_ = window;
}

GroupStatisticsWindow::~GroupStatisticsWindow() {
    // Later: the window may be in the middle of its own close.
    if (window_ != nullptr) {
        window_->hide();
        window_->deleteLater();
    }
}

void GroupStatisticsWindow::setGroupWithHandle(Q::Group* group) {
    if (group == nullptr) {
        return;
    }
    // The view gets the group's id, not its handle, and loads nothing yet; showWindow does that.
    view_->setGroupId(api::VX_GetGroupId(group));
    VX_GROUPDATA record{};
    record.uFlags = VX_GROUPDATA::kName;
    api::VX_GetGroupInfo(group, &record);
    // A group without a name leaves the title as it was, "Group" on first use.
    if (record.szName != nullptr && *record.szName != '\0') {
        window_->setWindowTitle(QString::fromUtf8(record.szName));
    }
}

void GroupStatisticsWindow::showWindow() {
    if (window_ == nullptr) {
        return;
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
    view_->loadStats();
}

} // namespace app
