#pragma once

#include "ui/quorvane/app/ProgramPositionSources.h"
#include "ui/quorvane/app/QuorvanePages.h"
#include "ui/quorvane/app/QuorvaneParts.h"
#include "ui/quorvane/app/QuorvaneWindows.h"
#include "ui/quorvane/shell/ShellApplication.h"

#include "ui/quorvane/notifications/NotificationsWindow.h"
#include "ui/quorvane/notifications/VXNotificationUI.h"

#include <memory>

namespace shell {
class HistoryWriteAlert;
} // namespace shell

namespace app {

// The program as main puts it together, with the real windows in the shell: made after the
// application object, launched once, terminated when the application quits. The end-to-end
// tests make the same.
class QuorvaneProgram final {
public:
    explicit QuorvaneProgram(const shell::CommandLineOptions& options,
                             session::SessionOptions session = {});
    ~QuorvaneProgram();
    QuorvaneProgram(const QuorvaneProgram&) = delete;
    QuorvaneProgram& operator=(const QuorvaneProgram&) = delete;

    // The command line's server goes to the server list first, so that a stored sign-in
    // goes there too.
    void launch();
    void terminate();
    // Replays the NMEA log as the device's position where the system has no location service.
    // Before the location plug-in first enters an automatic mode, which makes its source.
    void usePositionLog(QByteArray log);

    [[nodiscard]] shell::ShellApplication& shell() const { return *shell_; }

private:
    // The banner's button on the main window, once that stands.
    void mainWindowBuilt();

    QuorvaneWindowFactory windows_;
    QuorvaneShellParts parts_;
    QuorvanePageFactory pages_;
    std::unique_ptr<notifications::DesktopLinkActions> notificationLinks_;
    // The main window's notification button, as the banner shows and hides it.
    std::unique_ptr<notifications::NotificationButtonFunctions> notificationButton_;
    std::unique_ptr<notifications::VXNotificationBannerButton> bannerTitle_;
    std::unique_ptr<shell::HistoryWriteAlert> historyWriteAlert_;
    // Outlives the session, whose location plug-in makes sources from it.
    std::unique_ptr<ProgramPositionSources> positionSources_;
    std::unique_ptr<shell::ShellApplication> shell_;
};

} // namespace app
