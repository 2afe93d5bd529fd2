#include "ui/quorvane/shell/ShellApplication.h"

#include "ui/quorvane/shell/QtAlertPresenter.h"
#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/ShellHost.h"

#include "core/api/CommandRecords.h"
#include "core/quorvane/ConversationUnreadCount.h"
#include "platform/foundation/Locale.h"
#include "platform/web/UrlSchemes.h"
#include "session/ClientSession.h"
#include "ui/common/AvatarPictureCache.h"
#include "ui/common/DesktopLinks.h"
#include "ui/common/ServiceHosts.h"
#include "ui/common/map/HttpTileTransport.h"

#include <QApplication>
#include <QDir>

#include <memory>
#include <utility>

namespace shell {

void ShellApplication::registerUrlSchemes() {
    // The web engine reads the schemes' declarations when it starts: before the application
    // object exists.
    web::registerUrlSchemes();
}

QString ShellApplication::versionLine() {
    return QStringLiteral(QV_DISPLAY_NAME " " QV_APPLICATION_VERSION);
}

std::unique_ptr<QApplication> ShellApplication::createApplication(int& argc, char** argv) {
    registerUrlSchemes();
    // The web views need the contexts shared, and that is settled before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto app = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral(QV_PROGRAM_NAME));
    QApplication::setApplicationDisplayName(QStringLiteral(QV_DISPLAY_NAME));
    QApplication::setApplicationVersion(QStringLiteral(QV_APPLICATION_VERSION));
    // The installed desktop entry has the program's name: windows and notifications are the
    // entry's, with its name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(QV_PROGRAM_NAME));
    QApplication::setQuitOnLastWindowClosed(false);
    // The application object set the process locale from the environment.
    platform::useCNumericLocale();
    return app;
}

session::SessionOptions ShellApplication::sessionOptions(const CommandLineOptions& options,
                                                         session::SessionOptions base) {
    if (options.server) {
        // As the sign-in window's server field does: the current entry of the server list.
        base.server = session::SessionOptions::Server{options.server->host, options.server->port};
    }
    // Maps show tiles only from a tile server; the tile cache is made only for one.
    const QString tileHost =
        options.tileHost.isEmpty() ? ui::ServiceHosts::tileHost() : options.tileHost;
    if (!tileHost.isEmpty()) {
        base.parts = base.parts.with(session::CorePart::MapTileCache);
        base.tileTransport = [transport = std::make_shared<ui::HttpTileTransport>(tileHost)](
                                 api::TileRequest& request) { transport->send(request); };
    }
    if (!options.configDir.isEmpty()) {
        const QString root = QDir(options.configDir).absolutePath();
        QDir().mkpath(root);
        base.folderRoot = root.toStdString();
        base.settingsFile = (root + QStringLiteral("/config/quorvane/quorvane.ini")).toStdString();
    }
    return base;
}

ShellApplication::ShellApplication(const CommandLineOptions& options, Pieces pieces)
    : options_(options) {
    alerts_ = std::make_unique<QtAlertPresenter>();
    // Every window opens addresses through the one DesktopLinks; a refusal is said here.
    ui::DesktopLinks::shared().setAlerts(alerts_.get());
    session_ = std::make_unique<session::ClientSession>(
        sessionOptions(options_, std::move(pieces.session)));
    host_ = std::make_unique<ShellHost>(pieces.pages, pieces.presenceMenus, []() -> std::int64_t {
        return ConversationUnreadCount::HasInstance()
                   ? ConversationUnreadCount::Instance()->PrivateTotal()
                   : 0;
    });
    delegate_ =
        std::make_unique<QuorvaneAppDelegate>(*session_, pieces.parts, pieces.windows, *host_);
    host_->bind(*delegate_);
}

ShellApplication::~ShellApplication() {
    terminate();
    ui::DesktopLinks::shared().setAlerts(nullptr);
}

ui::AlertPresenter& ShellApplication::alerts() const {
    return *alerts_;
}

void ShellApplication::launch() {
    delegate_->applicationWillFinishLaunching();
    delegate_->applicationDidFinishLaunching();
}

void ShellApplication::terminate() {
    if (terminated_) {
        return;
    }
    terminated_ = true;
    delegate_->applicationWillTerminate();
    // Windows and their subscriptions go while the core still stands.
    delegate_.reset();
    host_.reset();
    session_->stop();
    // No window asks for pictures any more; the last decodes end while Qt's picture readers
    // still stand (the application goes right after).
    ui::AvatarPictureCache::shared().waitForDecodes();
}

} // namespace shell
