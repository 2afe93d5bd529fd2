#pragma once

#include <QString>

#include <cstdint>

struct ServiceHandle;

namespace ui {
class AlertPresenter;
} // namespace ui

namespace groups {

class ModalSheet;

// A window from which the user adds contacts (contact discovery, contact details): where the
// flow shows its sheets and alerts, and what it tells when the success message is dismissed.
// A request holds its window only weakly: an answer that comes after the window has gone is
// dropped.
class AddContactWindow {
public:
    virtual ~AddContactWindow();
    AddContactWindow(const AddContactWindow&) = delete;
    AddContactWindow& operator=(const AddContactWindow&) = delete;

    [[nodiscard]] virtual const void* window() const = 0;
    [[nodiscard]] virtual QString windowTitle() const = 0;
    [[nodiscard]] virtual ui::AlertPresenter& alerts() = 0;
    virtual ModalSheet& progressWindowController() = 0;
    // The success message was dismissed with the button (1: OK).
    virtual void onAddContactSuccessMessage(int /*returnCode*/) {}

    // The number by which answers find this window while it exists.
    [[nodiscard]] std::uint64_t addContactWindowNumber() const { return number_; }

protected:
    AddContactWindow();

private:
    std::uint64_t number_ = 0;
};

// Asks the server to add a user to the contact list of one account, with a message for the
// person asked: the input is checked first, the window's progress sheet shows while the
// request is pending, and an alert tells the outcome. Main thread only.
class AddContact final {
public:
    AddContact() = delete;

    // `name` is a user name or a decimal user id. The service is not released.
    static void addContact(const QString& name, const QString& message, ServiceHandle* service,
                           AddContactWindow& windowController);

    // The text of the server's answer, by its response code.
    [[nodiscard]] static QString messageForCode(long long code);

    static constexpr long long kAdded = 0;
};

} // namespace groups
