#include "ui/quorvane/app/ScreenshotDriver.h"

#include "ui/quorvane/shell/MainWindow.h"
#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/ShellApplication.h"
#include "ui/quorvane/shell/ShellHost.h"
#include "ui/quorvane/shell/TrayTile.h"

#include "core/api/ApiVariables.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

constexpr int kPollMs = 100;
constexpr int kStepLimitMs = 20000;

QWidget* visibleWindowTitled(const QString& title) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowTitle() == title) {
            return window;
        }
    }
    return nullptr;
}

} // namespace

ScreenshotDriver::ScreenshotDriver(shell::ShellApplication& shell, const QString& folder)
    : shell_(shell), folder_(folder) {
    folder_.mkpath(QStringLiteral("."));
    const auto mainWindow = [this] { return shell_.host().mainWindow(); };
    steps_.push_back({QStringLiteral("main-window-offline"),
                      [this] { return shell_.delegate().startedUp(); },
                      [this, mainWindow] { save(mainWindow(), "main-window-offline"); }});
    steps_.push_back(
        {QStringLiteral("tile"), [this] { return shell_.host().trayTile() != nullptr; },
         [this] {
             shell_.host().trayTile()->image().save(folder_.filePath(QStringLiteral("tile.png")));
         }});
    steps_.push_back({QStringLiteral("preferences"), [] { return true; },
                      [this] { shell_.delegate().preferences(); }});
    steps_.push_back(
        {QStringLiteral("preferences-shown"),
         [] { return visibleWindowTitled(QStringLiteral("Preferences")) != nullptr; },
         [this] { save(visibleWindowTitled(QStringLiteral("Preferences")), "settings"); }});
}

void ScreenshotDriver::start() {
    QTimer::singleShot(kPollMs, this, [this] { next(); });
}

void ScreenshotDriver::save(QWidget* window, const QString& name) {
    if (window == nullptr) {
        std::fprintf(stderr, "screenshots: no window for %s\n", qPrintable(name));
        return;
    }
    const QString path = folder_.filePath(name + QStringLiteral(".png"));
    if (!window->grab().save(path)) {
        std::fprintf(stderr, "screenshots: could not write %s\n", qPrintable(path));
        return;
    }
    std::printf("screenshots: %s\n", qPrintable(path));
}

void ScreenshotDriver::next() {
    if (current_ >= steps_.size()) {
        QApplication::quit();
        return;
    }
    Step& step = steps_[current_];
    if (!step.ready()) {
        waitedMs_ += kPollMs;
        if (waitedMs_ > kStepLimitMs) {
            std::fprintf(stderr, "screenshots: gave up waiting for %s\n", qPrintable(step.name));
            QApplication::exit(1);
            return;
        }
        QTimer::singleShot(kPollMs, this, [this] { next(); });
        return;
    }
    waitedMs_ = 0;
    step.act();
    ++current_;
    // Lets the windows lay out and paint before the next picture.
    QTimer::singleShot(kPollMs * 3, this, [this] { next(); });
}
