/*
 * Makes a small placeholder window for each kind of secondary window the factory is asked for.
 * Each controller holds a StandInWindowView, which builds its Qt window at once but leaves it
 * hidden until showWindow() reaches show(). The view follows the window through a QPointer and
 * takes it down in its destructor, so the window does not outlive its controller for long.
 */
#include "ui/quorvane/shell/StandInWindows.h"

#include "platform/appkit/PlainText.h"
#include "ui/common/LocalizedStrings.h"

#include <QLabel>
#include <QVBoxLayout>

namespace shell {

StandInWindowView::StandInWindowView(const QString& title) {
    // Without a parent no other widget deletes it, so that is left to the destructor. No
    // delete-on-close attribute is set here either: a plain close hides the window, and show() can
    // bring the same one back.
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* note = new QLabel(window);
    platform::appkit::setPlainText(*note,
                                   ui::LocalizedString("This window arrives in a later version."));
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
    window->resize(360, 160);
    window_ = window;
}

StandInWindowView::~StandInWindowView() {
    // Later: the window may be in the middle of its own close.
    if (window_ != nullptr) {
        // Hidden now, because deleteLater() acts only when control is back in the event loop and
        // the window would stay on screen until then.
        window_->hide();
        window_->deleteLater();
    }
}

void StandInWindowView::show() {
    if (window_ != nullptr) {
        // show() alone changes nothing for a window already visible behind others: raise() lifts
        // it and activateWindow() asks for the keyboard focus. If the window is already gone,
        // nothing happens.
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
}

std::unique_ptr<ShellWindow> StandInWindowFactory::makeSettingsWindow() {
    return std::make_unique<StandInWindow<ShellWindow>>(ui::LocalizedString("Preferences"));
}

std::unique_ptr<ServiceEditWindow> StandInWindowFactory::makeServiceEditWindow() {
    return std::make_unique<StandInServiceEditWindow>(ui::LocalizedString("Account"));
}

std::unique_ptr<ServiceEditWindow> StandInWindowFactory::makeServiceEditWindowForPrimaryService() {
    return std::make_unique<StandInServiceEditWindow>(ui::LocalizedString("Account"));
}

std::unique_ptr<ContactDiscoveryWindow> StandInWindowFactory::makeContactDiscoveryWindow() {
    return std::make_unique<StandInContactDiscoveryWindow>(ui::LocalizedString("Find Contacts"));
}

std::unique_ptr<ShellWindow> StandInWindowFactory::makeGroupDiscoveryWindow() {
    return std::make_unique<StandInWindow<ShellWindow>>(ui::LocalizedString("Discover Groups"));
}

std::unique_ptr<ShellWindow> StandInWindowFactory::makeJoinGroupWindow() {
    return std::make_unique<StandInWindow<ShellWindow>>(ui::LocalizedString("Join Group"));
}

std::unique_ptr<ShellWindow> StandInWindowFactory::makeCreateGroupWindow() {
    return std::make_unique<StandInWindow<ShellWindow>>(ui::LocalizedString("Create Group"));
}

std::unique_ptr<ShellWindow> StandInWindowFactory::makeStoreWindow() {
    return std::make_unique<StandInWindow<ShellWindow>>(ui::LocalizedString("Store"));
}

std::unique_ptr<ShellWindow> StandInWindowFactory::makeNotificationsWindow() {
    return std::make_unique<StandInWindow<ShellWindow>>(ui::LocalizedString("Notifications"));
}

std::unique_ptr<ShellWindow> StandInWindowFactory::makeLocationWindow() {
    return std::make_unique<StandInWindow<ShellWindow>>(ui::LocalizedString("Location"));
}

// The group passed later to setGroupWithHandle() is ignored, so the title stays the general
// "Group".
std::unique_ptr<GroupDetailWindow> StandInWindowFactory::makeGroupDetailWindow() {
    return std::make_unique<StandInGroupDetailWindow>(ui::LocalizedString("Group"));
}

} // namespace shell
