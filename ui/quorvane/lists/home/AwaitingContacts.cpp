/*
 * Turns the pending contact requests into table rows and carries out the menu actions on them. A
 * change of "Connection/AwaitingContacts" calls update(), which only marks the delayed updater;
 * its callback realUpdate() rebuilds the rows and then tells the controller, which passes the
 * reload to its view. Rows and menus each hold their own copy of a request, so a rebuild does not
 * disturb an open menu. The menu's answers go out as commands on the account that received the
 * request.
 */
#include "ui/quorvane/lists/home/AwaitingContacts.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/AwaitingContact.h"
#include "core/api/AwaitingContactsUI.h"
#include "core/api/CommandRecords.h"
#include "core/api/Commands.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/VXDelayedUpdater.h"

#include <string>

namespace lists {

namespace {

constexpr double kUpdateDelaySeconds = 0.1;

// The account that a contact belongs to.
ServiceHandle* serviceOf(const Q::Contact* contact) {
    if (contact == nullptr) {
        return nullptr;
    }
    // The record starts zeroed, so the account is null if the call fills nothing in.
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(contact, &record);
    return record.hService;
}

// The request is identified by its number on its own account; accepting and declining differ only
// in the flag. The command's result is dropped.
void answer(const AwaitingContactRecord& record, bool accepted) {
    api::AcceptContactRequest request{record.requestId(), accepted};
    (void)api::call<api::commands::AcceptContact>(record.service(), request);
}

} // namespace

QString AwaitingContactListItem::firstLineText() const {
    VX_CONTACTDATA record{};
    if (pAwaitingContact_.contact() != nullptr) {
        api::VX_GetContactInfo(pAwaitingContact_.contact(), &record);
    }
    // The zeroed record makes a request without a contact end up here too, with a null nickname.
    // The null test has to come before the pointer is read.
    if (record.szNickname == nullptr || *record.szNickname == '\0') {
        return ui::LocalizedString("Friend Request");
    }
    return QString::fromUtf8(record.szNickname);
}

QString AwaitingContactListItem::secondLineText() const {
    const std::string& message = pAwaitingContact_.message();
    if (message.empty()) {
        return ui::LocalizedString("I'd like to add you to my contact list.");
    }
    // The length is passed along, so the text does not end early at a zero byte inside the
    // message.
    return QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
}

AwaitingContactsDataSource::AwaitingContactsDataSource(AwaitingContactsViewController& controller,
                                                       platform::TimerService& timers)
    : controller_(controller), delayedUpdater_(std::make_unique<ui::VXDelayedUpdater>(
                                   [this] { realUpdate(); }, kUpdateDelaySeconds, timers)) {
    // The updater is already built at this point, which matters because a notification calls
    // update(), and that uses the updater.
    subscription_ =
        api::ScopedSubscription::Variable("Connection/AwaitingContacts", [this] { update(); });
    update();
}

AwaitingContactsDataSource::~AwaitingContactsDataSource() {
    // The subscription goes first so that no notification can mark the updater again. The updater
    // is then suspended, because its callback reaches items_ and controller_ through this object.
    subscription_.reset();
    delayedUpdater_->setSuspended(true);
}

void AwaitingContactsDataSource::update() {
    delayedUpdater_->setNeedsUpdate(true);
}

void AwaitingContactsDataSource::realUpdate() {
    // The rows must be new before the controller hears of it, since a reload makes the view read
    // them again.
    rebuildItems();
    controller_.reloadData();
}

void AwaitingContactsDataSource::rebuildItems() {
    // The new rows are built aside and swapped in at the end, so items_ is never half filled. Null
    // records are skipped: three records with a null in the middle give rows 0 and 1, so a row
    // number is not an index into records(). Anyone still holding an old row keeps it alive
    // through its shared pointer.
    std::vector<std::shared_ptr<AwaitingContactListItem>> rows;
    for (AwaitingContact* record : AwaitingContactsUI::Instance()->records()) {
        if (record != nullptr) {
            rows.push_back(std::make_shared<AwaitingContactListItem>(*record));
        }
    }
    items_.swap(rows);
}

std::shared_ptr<AwaitingContactListItem>
AwaitingContactsDataSource::objectValueForRow(int row) const {
    // With two rows, both -1 and 2 give null. The sign is tested before the cast, which would turn
    // -1 into a huge index.
    if (row < 0 || row >= numberOfRows()) {
        return nullptr;
    }
    return items_[static_cast<std::size_t>(row)];
}

MnuAwaitingContact::MnuAwaitingContact(const AwaitingContactRecord& record,
                                       const MenuServices& services)
    : pAwaitingContact_(record), services_(services) {
    // Each entry carries its own action, so perform() does not depend on the order or the wording
    // of the titles.
    items_ = {{ui::LocalizedString("Accept Contact"), Action::Accept},
              {ui::LocalizedString("Decline Contact"), Action::Decline},
              {ui::LocalizedString("View Profile"), Action::Profile}};
}

QString MnuAwaitingContact::title() const {
    return ui::LocalizedString("Awaiting Contact");
}

void MnuAwaitingContact::perform(Action action) {
    switch (action) {
    case Action::Accept:
        accept();
        break;
    case Action::Decline:
        decline();
        break;
    case Action::Profile:
        profile();
        break;
    }
}

void MnuAwaitingContact::accept() {
    // The group is needed only for the membership test, so its reference is given back before any
    // alert is shown.
    Q::Group* const contactList = api::VX_GetGroup(0, true);
    const bool isContact = api::VX_IsGroupMember(contactList, pAwaitingContact_.contact());
    api::VX_ReleaseGroup(contactList);
    // This condition decides only whether the question about adding the asker is shown. The
    // request is accepted in either case.
    if (!isContact && services_.alerts != nullptr) {
        ui::Alert alert;
        alert.message = ui::LocalizedString("Contact Accepted");
        alert.informativeText =
            ui::LocalizedString("This contact will now be able to see your online status. "
                                "Would you like to add this contact to your contact list?");
        alert.buttons = {ui::LocalizedString("Yes"), ui::LocalizedString("No")};
        alert.sheetWindow = services_.mainWindow;
        // The sheet keeps its own copy of the request, so the menu may go before it ends.
        auto record = std::make_shared<AwaitingContactRecord>(pAwaitingContact_);
        // The callback captures the shared record and not the menu, which is why alertDidEnd() is
        // static and gets all it needs as arguments.
        services_.alerts->present(alert, [record](int button) {
            // The first button is the default one, which answers 1.
            alertDidEnd(*record, button == 0 ? 1 : 0);
        });
    }
    // The answer goes at once, without waiting for the sheet.
    answer(pAwaitingContact_, true);
}

void MnuAwaitingContact::alertDidEnd(const AwaitingContactRecord& record, int returnCode) {
    // "No" is button 1 and arrives here as 0, so nothing is sent. Without a contact there is no
    // number to address the new request to.
    if (returnCode != 1 || record.contact() == nullptr) {
        return;
    }
    // Both strings are named locals because the request holds only bare pointers into them; a
    // temporary would be gone before the command is called. A contact with the number 25 gives the
    // target "25".
    const std::string target = std::to_string(api::VX_GetContactId(record.contact()));
    const std::string message =
        ui::LocalizedString("You just added me - I'd like to add you too.").toStdString();
    api::AddContactRequest request;
    request.size = 40;
    request.target = target.c_str();
    request.message = message.c_str();
    (void)api::call<api::commands::AddContact>(serviceOf(record.contact()), request);
}

void MnuAwaitingContact::decline() {
    answer(pAwaitingContact_, false);
}

void MnuAwaitingContact::profile() {
    // Does nothing when there is no details service or the request carries no contact.
    if (services_.contactDetails != nullptr && pAwaitingContact_.contact() != nullptr) {
        services_.contactDetails->showContactDetails(pAwaitingContact_.contact());
    }
}

// The data source gets a reference to this controller while it is still being built. view_ is
// declared before dataSource_, so it is already null by then, and a reload that came early would
// simply find no view.
AwaitingContactsViewController::AwaitingContactsViewController(const MenuServices& services,
                                                               platform::TimerService& timers)
    : services_(services),
      dataSource_(std::make_unique<AwaitingContactsDataSource>(*this, timers)) {}

AwaitingContactsViewController::~AwaitingContactsViewController() {
    // The data source refers back to this controller, so it is destroyed while the other members
    // are still there.
    dataSource_.reset();
}

void AwaitingContactsViewController::hideNavigationBar() {
    if (view_ != nullptr) {
        view_->hideNavigationBar();
    }
}

void AwaitingContactsViewController::reloadData() {
    // Without a view the reload is dropped, but the rows stay in the data source for a view that
    // is set later.
    if (view_ != nullptr) {
        view_->reloadData();
    }
}

std::unique_ptr<MnuAwaitingContact> AwaitingContactsViewController::menuForRow(int row) const {
    const std::shared_ptr<AwaitingContactListItem> item = dataSource_->objectValueForRow(row);
    if (item == nullptr) {
        return nullptr;
    }
    // The menu copies the row's request, so it keeps acting on the same asker even if the rows are
    // rebuilt and this row number comes to mean another request.
    return std::make_unique<MnuAwaitingContact>(item->pAwaitingContact(), services_);
}

} // namespace lists
