#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QLocalServer;

namespace shell {

// One program per configuration. The first start on a configuration holds a lock on the file
// "quorvane.lock" in its data folder (released by the system however the program ends) and
// listens on the local socket "quorvane.socket" beside it; a later start on the same
// configuration finds the lock taken, asks the running program over the socket to show its
// main window, and ends without reading or writing the configuration's other files. The data
// folder is the user's own (0700), so only the user reaches the socket.
class SingleInstance final : public QObject {
public:
    static constexpr const char* kLockName = "quorvane.lock";
    static constexpr const char* kSocketName = "quorvane.socket";
    // A connection that has not said its line by then is closed: a later start says it at
    // once, and nothing else may hold the socket's connections open.
    static constexpr std::uint32_t kSilenceMs = 3000;

    // The configuration's data folder: "<configDir>/data/quorvane" for a --config-dir, else
    // the user's.
    [[nodiscard]] static QString dataFolder(const QString& configDir);

    explicit SingleInstance(QString folder);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Outcome {
        // This program runs the configuration; it listens for later starts from now on.
        First,
        // Another program runs it, and showed its main window when asked.
        RunningRaised,
        // Another program runs it, but did not answer in time.
        Running,
        // The lock could not be taken (the folder cannot be made or opened): this program
        // runs without the guard.
        Unguarded,
    };
    Outcome acquire();

    // Called on the main thread when a later start asks for the main window.
    void onShowRequested(std::function<void()> show) { show_ = std::move(show); }
    // The program is quitting: later starts are no longer answered (the lock is held until
    // the process ends).
    void stopAnswering();

private:
    void listen();
    void answer();

    QString folder_;
    int lock_ = -1;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> show_;
};

} // namespace shell
