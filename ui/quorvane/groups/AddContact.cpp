/*
 * Sends a request to add a contact and reports the outcome on the window that asked. A window
 * enters a shared table under its own number when constructed and leaves it when destroyed, and
 * the request carries that number instead of a pointer. addContact refuses unusable input with an
 * alert; otherwise it puts up the progress sheet and sends. The answer then looks the window up by
 * number, takes the sheet down and shows the text for its code. The table has no lock, so all of
 * this must stay on one thread.
 */
#include "ui/quorvane/groups/AddContact.h"

#include "core/api/ApiServices.h"
#include "core/api/CommandRecords.h"
#include "core/api/Commands.h"
#include "core/api/Records.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/groups/GroupJoinSheets.h"

#include <string>
#include <unordered_map>

namespace groups {

namespace {

// The windows that answers may still reach, by number.
std::unordered_map<std::uint64_t, AddContactWindow*>& liveWindows() {
    static std::unordered_map<std::uint64_t, AddContactWindow*> windows;
    return windows;
}

// Counts from 1 and does not reuse a number, so a late answer cannot reach a newer window that
// happens to sit at the same address.
std::uint64_t nextWindowNumber() {
    static std::uint64_t last = 0;
    return ++last;
}

AddContactWindow* windowNumbered(std::uint64_t number) {
    const auto found = liveWindows().find(number);
    return found != liveWindows().end() ? found->second : nullptr;
}

QString text(const char* key) {
    return ui::LocalizedString(key);
}

// A refusal before anything is sent: every text localised, one OK button, no end operation.
void refuse(AddContactWindow& window, const char* message, const char* informative) {
    ui::Alert alert;
    alert.message = text(message);
    alert.informativeText = text(informative);
    alert.buttons = {text("OK")};
    alert.sheetWindow = window.window();
    window.alerts().present(alert, nullptr);
}

// Reverses the cast made in addContact: the context is the window's number and is not to be
// dereferenced.
void answered(void* context, long long* response) {
    const auto number = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(context));
    AddContactWindow* const window = windowNumbered(number);
    if (window == nullptr || response == nullptr) {
        return;
    }
    // The progress sheet goes first, because the alert is a sheet on the same window.
    window->progressWindowController().endSheet();
    const long long code = *response;
    ui::Alert alert;
    alert.message = window->windowTitle();
    alert.informativeText = AddContact::messageForCode(code);
    alert.buttons = {QStringLiteral("OK")};
    alert.sheetWindow = window->window();
    ui::AlertPresenter::Completion done;
    if (code == AddContact::kAdded) {
        // Captures the number, not the window, since the window may be gone by the time the alert
        // is dismissed.
        done = [number](int button) {
            // The default button answers 1.
            if (AddContactWindow* const still = windowNumbered(number)) {
                // Turns the button's index into a return code: index 0, the only button, becomes
                // 1, and any other value becomes 0.
                still->onAddContactSuccessMessage(button == 0 ? 1 : 0);
            }
        };
    }
    window->alerts().present(alert, std::move(done));
}

} // namespace

AddContactWindow::AddContactWindow() : number_(nextWindowNumber()) {
    liveWindows().emplace(number_, this);
}

AddContactWindow::~AddContactWindow() {
    liveWindows().erase(number_);
}

// The checks run in a fixed order and the first that fails returns, so the user sees one alert and
// nothing is sent.
void AddContact::addContact(const QString& name, const QString& message, ServiceHandle* service,
                            AddContactWindow& windowController) {
    // Zeroed first, so a record that is not filled in reads as offline and is refused.
    VX_SERVICEDATA record{};
    api::VX_GetServiceInfo(service, &record);
    if (!api::exists<api::commands::AddContact>(service)) {
        refuse(windowController, "Unsupported", "This service does not support this function.");
        return;
    }
    if (record.nOnlineStatus == 0) {
        refuse(windowController, "Not Connected",
               "You are not currently connected to this service.");
        return;
    }
    if (name.isEmpty()) {
        refuse(windowController, "Add Contact", "You did not enter a contact username.");
        return;
    }
    if (message.isEmpty()) {
        refuse(windowController, "Add Contact", "You did not enter a message.");
        return;
    }
    // These strings own the bytes that the request points to, so they must live until the call
    // below has returned.
    const std::string target = name.toStdString();
    const std::string body = message.toStdString();
    api::AddContactRequest request;
    request.size = 40;
    request.target = target.c_str();
    request.message = body.c_str();
    request.callback = &answered;
    request.context = reinterpret_cast<void*>(
        static_cast<std::uintptr_t>(windowController.addContactWindowNumber()));
    // The sheet goes up first: a client that cannot send answers at once, and that answer
    // takes the sheet down.
    windowController.progressWindowController().beginSheetModalForWindow(windowController.window());
    if (api::call<api::commands::AddContact>(service, request) == 0) {
        // Nobody took the request: no answer will come to take the sheet down.
        long long disconnected = 100;
        // Takes the path of a real answer: code 100 ends the sheet and shows "You were
        // disconnected."
        answered(request.context, &disconnected);
    }
}

QString AddContact::messageForCode(long long code) {
    switch (static_cast<unsigned long long>(code)) {
    case 0:
        return text("This contact has now been added to your contact list.");
    case 2:
        return text("There is no such user.");
    case 12:
        return text("This contact already exists.");
    case 13:
        return text("You do not have permission to add this contact.");
    case 22:
        return text("Your contact list is either full, or you have too many contact add "
                    "requests awaiting approval.");
    case 34:
        return text("This contact has too many outstanding requests.");
    case 100:
        return text("You were disconnected.");
    default:
        // An answer without a text of its own still says what failed and what to do.
        return text("The contact could not be added (the server answered with code %d). "
                    "Check the name and try again.")
            .replace(QStringLiteral("%d"), QString::number(code));
    }
}

} // namespace groups
