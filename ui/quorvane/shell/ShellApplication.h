#pragma once

#include "ui/quorvane/shell/CommandLine.h"

#include "session/SessionOptions.h"

#include <memory>

class QApplication;

namespace session {
class ClientSession;
} // namespace session

namespace ui {
class AlertPresenter;
} // namespace ui

namespace shell {

class MainWindowPageFactory;
class PresenceMenuFactory;
class QtAlertPresenter;
class QuorvaneAppDelegate;
class ShellHost;
class ShellParts;
class ShellWindowFactory;

// The program put together: the session on the Qt event loop, the shell's parts, the
// secondary windows, the main window and the tile, and the application delegate over them.
// The program's main and the end-to-end tests make one after the application object.
class ShellApplication final {
public:
    // What the program (or a test) puts the shell together from. The parts and factories
    // must outlive the shell.
    struct Pieces {
        ShellParts& parts;
        ShellWindowFactory& windows;
        MainWindowPageFactory& pages;
        PresenceMenuFactory& presenceMenus;
        // Taken as the session's options, with the command line's folder and server on top.
        session::SessionOptions session;
    };

    ShellApplication(const CommandLineOptions& options, Pieces pieces);
    ~ShellApplication();
    ShellApplication(const ShellApplication&) = delete;
    ShellApplication& operator=(const ShellApplication&) = delete;

    // Launching: the delegate is told that launching finished and starts up on the next turn
    // of the event loop (the session applies the command line's server to the server list).
    void launch();
    // Quitting: the delegate's own steps, then the windows, then the session in reverse.
    void terminate();

    [[nodiscard]] QuorvaneAppDelegate& delegate() const { return *delegate_; }
    [[nodiscard]] ShellHost& host() const { return *host_; }
    [[nodiscard]] session::ClientSession& session() const { return *session_; }
    [[nodiscard]] const CommandLineOptions& options() const { return options_; }
    [[nodiscard]] ui::AlertPresenter& alerts() const;

    // The application object, after the web views' URL schemes are registered (they must be
    // before it exists), with numbers formatted the C way afterwards.
    [[nodiscard]] static std::unique_ptr<QApplication> createApplication(int& argc, char** argv);
    static void registerUrlSchemes();
    // "Name version", as --version prints it.
    [[nodiscard]] static QString versionLine();

    // The session's options for the command line's folder (settings, data, caches and logs
    // under it) and server.
    [[nodiscard]] static session::SessionOptions sessionOptions(const CommandLineOptions& options,
                                                                session::SessionOptions base = {});

private:
    CommandLineOptions options_;
    std::unique_ptr<QtAlertPresenter> alerts_;
    std::unique_ptr<session::ClientSession> session_;
    std::unique_ptr<ShellHost> host_;
    std::unique_ptr<QuorvaneAppDelegate> delegate_;
    bool terminated_ = false;
};

} // namespace shell
