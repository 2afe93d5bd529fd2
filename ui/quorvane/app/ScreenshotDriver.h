#pragma once

#include <QDir>
#include <QObject>
#include <QString>

#include "ui/common/AlertPresenter.h"
#include "ui/quorvane/app/FacebookConnectForwarder.h"
#include "ui/quorvane/app/ServerListEntry.h"
#include "ui/quorvane/chat/WindowManager.h"

#include <functional>
#include <memory>
#include <vector>

namespace account {
class AccountWindow;
} // namespace account

namespace shell {
class ShellApplication;
} // namespace shell

// The screenshot run (--screenshot-dir): once the program has started up, walks through its
// windows, signs in with the command line's account, and saves a PNG of each window into the
// folder; then quits. The pictures are for people to look at. The steps "reopen" are a second
// run on the first one's configuration: signed in again after the restart, the chat of the
// first run shows where its stored history ends, then what its history button brings back.
class ScreenshotDriver final : public QObject {
public:
    ScreenshotDriver(shell::ShellApplication& shell, const QString& folder,
                     const QString& steps = QStringLiteral("all"));
    ~ScreenshotDriver() override;
    ScreenshotDriver(const ScreenshotDriver&) = delete;
    ScreenshotDriver& operator=(const ScreenshotDriver&) = delete;

    void start();

private:
    // Xvfb has no window manager, and without one a window that asks to start minimised is
    // shown like any other. The run stands in for a desktop's: such a window goes to the dock
    // unseen (hidden, minimised) and comes back when the user clicks it there (showNormal).
    class Dock final : public chat::WindowManager {
    public:
        void showMinimised(QWidget& window) override;
    };

    struct Step {
        QString name;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    void addFirstRunSteps();
    void addChatSteps();
    void addProfileSteps();
    void addSignedOutSteps();
    // After registering: getting started, the suggested groups loading, failed, shown and
    // joined, and the closing alert.
    void addGettingStartedSteps();
    void addReopenSteps();
    // The home list's location row with its menu, the location settings window, and a chat's
    // location sheet with its map (ScreenshotLocationSteps.cpp).
    void addLocationSteps();
    // The Join Group window, its password sheet, the success message and the joined group's
    // chat (ScreenshotJoinSteps.cpp).
    void addJoinGroupSteps();
    // The Create Group window, the alert for a name too short and the completion sheet
    // (ScreenshotCreateGroupSteps.cpp).
    void addCreateGroupSteps();
    // The demo's hikers' group window with its statistics (ScreenshotGroupSteps.cpp).
    void addGroupStatisticsSteps();
    // Contact discovery: the terms, then the people found.
    void addContactDiscoverySteps();
    // Group discovery: the popular groups, a category paged on, a name that finds nothing and
    // a category list that failed (ScreenshotGroupDiscoverySteps.cpp).
    void addGroupDiscoverySteps();
    // A contact's details: the general, profile and location pages
    // (ScreenshotContactDetailsSteps.cpp).
    void addContactDetailsSteps();
    // The store's tabs, a purchase and its alerts (ScreenshotStoreSteps.cpp).
    void addStoreSteps();
    // A chat's message-pack panel: the packs, a pack's entries, the list failing and empty
    // (ScreenshotMessagePackSteps.cpp).
    void addMessagePackSteps();
    void step(const char* name, std::function<bool()> ready, std::function<void()> act);
    // True once it has been asked for `ms` worth of polls; lets late packets land.
    bool settle(int ms);
    void next();
    void save(QWidget* window, const QString& name);

    shell::ShellApplication& shell_;
    QDir folder_;
    std::vector<Step> steps_;
    std::size_t current_ = 0;
    int waitedMs_ = 0;
    int settledMs_ = 0;
    // The sign-in window's server as the command line gave it, while another is tried.
    QString server_;
    Dock dock_;
    // The signed-in user's account editor, made for the profile page's pictures: the
    // program's own account window began as the sign-in wizard and stays one.
    std::unique_ptr<account::AccountWindow> profileWindow_;
    ui::RecordingAlertPresenter profileAlerts_;
    app::ServerListEntry profileServers_;
    app::FacebookConnectForwarder profileFacebook_;
};
