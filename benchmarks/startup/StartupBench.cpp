// How long the program takes from launching to its main window on screen (the core made, the
// shell's objects, the tile, the main window with its pages and the sign-in window), against
// showing an empty window of the same toolkit: how much the program adds to what any window
// costs. The two are sampled in turn, each in a fresh throw-away configuration, and the
// medians are compared.

#include "ui/quorvane/app/QuorvaneProgram.h"
#include "ui/quorvane/shell/MainWindow.h"
#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/ShellApplication.h"
#include "ui/quorvane/shell/ShellHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kSamples = 15;

// Runs the event loop until the window is on screen.
bool waitShown(const std::function<QWidget*()>& window) {
    QElapsedTimer guard;
    guard.start();
    for (;;) {
        QWidget* shown = window();
        if (shown != nullptr && shown->isVisible() && shown->windowHandle() != nullptr &&
            shown->windowHandle()->isExposed()) {
            QCoreApplication::processEvents();
            return true;
        }
        if (guard.elapsed() > 30000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
}

double startupSeconds() {
    QTemporaryDir folder;
    shell::CommandLineOptions options;
    options.configDir = folder.path();
    const auto start = std::chrono::steady_clock::now();
    double seconds = 0;
    {
        app::QuorvaneProgram program(options);
        program.launch();
        if (!waitShown([&program] { return program.shell().host().mainWindow(); })) {
            std::fprintf(stderr, "startup: the main window never showed\n");
            std::exit(1);
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        program.terminate();
    }
    // The windows the program let go of are deleted before the next sample.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return seconds;
}

double emptyWindowSeconds() {
    const auto start = std::chrono::steady_clock::now();
    double seconds = 0;
    {
        QMainWindow window;
        window.resize(340, 600);
        window.show();
        if (!waitShown([&window] { return &window; })) {
            std::fprintf(stderr, "startup: the empty window never showed\n");
            std::exit(1);
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    QCoreApplication::processEvents();
    return seconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const std::unique_ptr<QApplication> app =
        shell::ShellApplication::createApplication(argc, argv);
    // Warm both up: fonts, styles and plug-ins load on first use.
    (void)startupSeconds();
    (void)emptyWindowSeconds();
    std::vector<double> startup;
    std::vector<double> empty;
    for (int i = 0; i < kSamples; ++i) {
        if (i % 2 == 0) {
            startup.push_back(startupSeconds());
            empty.push_back(emptyWindowSeconds());
        } else {
            empty.push_back(emptyWindowSeconds());
            startup.push_back(startupSeconds());
        }
    }
    const double startupMedian = median(startup);
    const double emptyMedian = median(empty);
    std::printf("start-up to main window: %8.2f ms\n", startupMedian * 1e3);
    std::printf("empty window shown:      %8.2f ms\n", emptyMedian * 1e3);
    // The empty window's time as a share of the start-up's: 1 would mean start-up costs
    // nothing beyond showing a window.
    std::printf("ratio startup_vs_empty_window = %.4f (goal >= 0)\n",
                startupMedian > 0 ? emptyMedian / startupMedian : 0.0);
    return 0;
}
