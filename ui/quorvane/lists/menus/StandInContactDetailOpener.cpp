/*
 * Shows a contact's name and a fixed note in a small top-level window. The name is read once,
 * while the window is built.
 */
#include "ui/quorvane/lists/menus/StandInContactDetailOpener.h"

#include "core/api/ApiContacts.h"
#include "core/api/Records.h"
#include "platform/appkit/PlainText.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/VXString.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace lists {

namespace {

// The name the user knows the contact by: the nickname they gave it, its own, its user name.
QString nameOf(Q::Contact* contact) {
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(contact, &record);
    // An empty name counts as missing, so the next one is tried; with none left the numeric id is
    // shown and the label is not blank.
    for (const char* name : {record.szCustomNickname, record.szNickname, record.szUsername}) {
        if (name != nullptr && *name != '\0') {
            return ui::VXString::stringWithOptionalUTF8String(name);
        }
    }
    return QString::number(record.contactId);
}

} // namespace

void StandInContactDetailOpener::showContactDetails(Q::Contact* contact) {
    if (contact == nullptr) {
        return;
    }
    auto* window = new QWidget(nullptr, Qt::Window);
    // The window has no parent to delete it, so closing it must free it, along with its labels and
    // layout.
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    window->setWindowTitle(ui::LocalizedString("Profile"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* name = new QLabel(window);
    // In its default format a QLabel would render a name that looks like HTML as rich text.
    platform::appkit::setPlainText(*name, nameOf(contact));
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    auto* note = new QLabel(window);
    platform::appkit::setPlainText(*note,
                                   ui::LocalizedString("This window arrives in a later version."));
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
    window->resize(360, 160);
    window->show();
    window->raise();
}

} // namespace lists
