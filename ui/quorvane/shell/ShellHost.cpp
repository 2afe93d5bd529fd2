#include "ui/quorvane/shell/ShellHost.h"

#include "ui/common/DesktopLinks.h"
#include "ui/quorvane/shell/ApplicationMenu.h"
#include "ui/quorvane/shell/MainWindow.h"
#include "ui/quorvane/shell/MainWindowController.h"
#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/TrayTile.h"

#include "platform/appkit/WindowCloseWatcher.h"
#include "platform/appkit/WindowKeys.h"
#include "platform/appkit/WindowPlacement.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSystemTrayIcon>
#include <QUrl>

#include <utility>

namespace shell {

namespace {

// Ctrl+Q for every window of the program. The menu bar's Quit key is the program's, yet Qt
// hears a menu bar's keys only while its window shows: once the main window is hidden in the
// tray, a chat window in front would take Ctrl+Q as nothing. A key the menu bar took never
// comes here as a key press.
class QuitKeyFilter final : public QObject {
public:
    explicit QuitKeyFilter(std::function<void()> quit) : quit_(std::move(quit)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
            const auto* const key = static_cast<const QKeyEvent*>(event);
            if (key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Q)) {
                quit_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> quit_;
};

} // namespace

ShellHost::ShellHost(MainWindowPageFactory& pages, PresenceMenuFactory& presenceMenus,
                     QuorvaneDockTileView::PrivateUnreadTotal privateUnreadTotal)
    : pages_(pages), presenceMenus_(presenceMenus),
      privateUnreadTotal_(std::move(privateUnreadTotal)),
      trayAvailable_([] { return QSystemTrayIcon::isSystemTrayAvailable(); }),
      quit_([] { QApplication::quit(); }),
      // The main window keeps Escape for its search field; every other window closes on it.
      windowKeys_(std::make_unique<platform::appkit::WindowKeys>(
          [this](const QWidget& window) { return &window == mainWindow_.get(); })) {}

ShellHost::~ShellHost() {
    quitKey_.reset();
    windowKeys_.reset();
    closeWatcher_.reset();
    placer_.reset();
    dockTileView_.reset();
    trayTile_.reset();
    if (mainWindow_ != nullptr) {
        mainWindow_->setController(nullptr);
    }
    mainController_.reset();
    mainWindow_.reset();
}

void ShellHost::installDockTile() {
    if (trayTile_ != nullptr || delegate_ == nullptr) {
        return;
    }
    trayTile_ = std::make_unique<TrayTile>(*delegate_, presenceMenus_);
    dockTileView_ = std::make_unique<QuorvaneDockTileView>(*trayTile_, privateUnreadTotal_);
}

void ShellHost::createInitialViews() {
    if (mainWindow_ != nullptr) {
        return;
    }
    placer_ = std::make_unique<platform::appkit::WindowPlacer>(
        [this]() -> QWidget* { return mainWindow_.get(); });
    mainWindow_ = std::make_unique<MainWindow>(presenceMenus_);
    mainController_ = std::make_unique<MainWindowController>(*mainWindow_, pages_);
    mainWindow_->setController(mainController_.get());
    if (delegate_ != nullptr) {
        QuorvaneAppDelegate* const delegate = delegate_;
        mainController_->setNotificationsOpener(
            [delegate] { delegate->showNotificationsWindow(); });
        ApplicationMenu::build(*mainWindow_->menuBar(), *delegate_, *mainController_);
        mainWindow_->setShouldClose([this, delegate] {
            return quitting_ ||
                   delegate->mainWindowShouldClose(mainWindow_.get(), trayAvailable_());
        });
        quitKey_ = std::make_unique<QuitKeyFilter>([delegate] { delegate->requestQuit(); });
    }
    mainController_->createInitialViews();
    if (mainWindowBuilt_) {
        mainWindowBuilt_();
    }
    mainWindow_->show();
}

void ShellHost::watchWindowsClosing(WindowClosed closed) {
    closeWatcher_ = std::make_unique<platform::appkit::WindowCloseWatcher>(
        [this, closed = std::move(closed)](const void* window) {
            if (closed) {
                closed(window);
            }
            // Without a delegate nobody asks: the main window closing is the program's end
            // where nothing can bring it back.
            if (window != nullptr && window == mainWindow_.get() && delegate_ == nullptr &&
                !trayAvailable_()) {
                quit_();
            }
        });
}

void ShellHost::showMainWindow() {
    if (mainWindow_ != nullptr) {
        mainWindow_->show();
        mainWindow_->raise();
        mainWindow_->activateWindow();
    }
}

void ShellHost::openURL(const QString& url) {
    ui::openURLOnDesktop(QUrl(url));
}

void ShellHost::quitApplication(bool askWindows) {
    if (askWindows) {
        // The windows are asked to close now: the main window goes without a question.
        quitting_ = true;
        quit_();
        quitting_ = false;
    } else {
        // Nobody is there to answer a window that would hold the quit up.
        QCoreApplication::exit(0);
    }
}

} // namespace shell
