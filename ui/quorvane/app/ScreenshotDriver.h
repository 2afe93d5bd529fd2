#pragma once

#include <QDir>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace shell {
class ShellApplication;
} // namespace shell

// The screenshot run (--screenshot-dir): once the program has started up, walks through its
// windows, signs in with the command line's account, and saves a PNG of each window into the
// folder; then quits. The pictures are for people to look at.
class ScreenshotDriver final : public QObject {
public:
    ScreenshotDriver(shell::ShellApplication& shell, const QString& folder);

    void start();

private:
    struct Step {
        QString name;
        std::function<bool()> ready;
        std::function<void()> act;
    };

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
};
