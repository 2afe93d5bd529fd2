#include "platform/foundation/TerminationSignals.h"
#include "platform/location/NmeaLogPositionSource.h"
#include "support/logging/VxLog.h"
#include "ui/common/InstanceFolders.h"
#include "ui/common/ServiceHosts.h"
#include "ui/quorvane/app/QuorvaneProgram.h"
#include "ui/quorvane/app/ScreenshotDriver.h"
#include "ui/quorvane/shell/CommandLine.h"
#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/ShellApplication.h"
#include "ui/quorvane/shell/SingleInstance.h"

#include <QApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QProcessEnvironment>

#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

namespace {

// With QUORVANE_EXIT_AFTER_FIRST_PAINT set, the program says "first paint" on its standard
// output and quits once a window has been painted: the start-up benchmark times the whole
// program to that point. Off by default.
class ExitAfterFirstPaint final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!painted_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
            painted_ = true;
            // On the next turn: the painted window has then been put on screen.
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::fputs("first paint\n", stdout);
                    std::fflush(stdout);
                    // Not quit(): that asks the windows to close, and the main window of a
                    // desktop without a tray answers with a question nobody is there to answer.
                    QCoreApplication::exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool painted_ = false;
};

// Fontconfig reads its configuration and the list of fonts the first time a text is
// measured: several milliseconds that the first window would wait for. A helper thread has it
// do that while the toolkit sets up its OpenGL context, which takes far longer. The toolkit
// links fontconfig, so its function is looked up in the process rather than linked again; the
// thread is joined when main returns.
std::jthread warmUpFonts() {
    using Init = int (*)();
    const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"));
    if (init == nullptr) {
        return {};
    }
    try {
        return std::jthread(init);
    } catch (const std::system_error&) {
        return {}; // no thread to be had: the first text measured does it
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::jthread fonts = warmUpFonts();
    // The web engine prints its graphics set-up at start as information; its warnings and
    // errors still show. QT_LOGGING_RULES wins over this for whoever wants the set-up back.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    // --help and --version answer on a terminal, where there may be no display to start on.
    {
        QStringList arguments;
        for (int i = 1; i < argc; ++i) {
            arguments << QString::fromLocal8Bit(argv[i]);
        }
        const shell::CommandLineOptions early =
            shell::CommandLineOptions::parse(arguments, QProcessEnvironment::systemEnvironment());
        if (early.error.isEmpty() && early.help) {
            std::fputs(qPrintable(shell::CommandLineOptions::usage()), stdout);
            return 0;
        }
        if (early.error.isEmpty() && early.version) {
            std::printf("%s\n", qPrintable(shell::ShellApplication::versionLine()));
            return 0;
        }
    }
    // Makes the application object (which takes the toolkit's own arguments out of argv).
    const std::unique_ptr<QApplication> application =
        shell::ShellApplication::createApplication(argc, argv);
    const shell::CommandLineOptions options = shell::CommandLineOptions::parse(
        QApplication::arguments().mid(1), QProcessEnvironment::systemEnvironment());
    // Read once; the browsers and helpers the program starts need not inherit it.
    qunsetenv(shell::CommandLineOptions::kPasswordVariable);
    if (options.help) {
        std::fputs(qPrintable(shell::CommandLineOptions::usage()), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s\n", qPrintable(shell::ShellApplication::versionLine()));
        return 0;
    }
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "quorvane: %s\n%s", qPrintable(options.error),
                     qPrintable(shell::CommandLineOptions::usage()));
        return 2;
    }
    // One program per configuration: a later start shows the running program's window and
    // ends before it reads or writes anything of the configuration's.
    shell::SingleInstance instance(shell::SingleInstance::dataFolder(options.configDir));
    switch (instance.acquire()) {
    case shell::SingleInstance::Outcome::RunningRaised:
        std::puts("quorvane: already running with this configuration; its window is shown");
        return 0;
    case shell::SingleInstance::Outcome::Running:
        std::puts("quorvane: already running with this configuration");
        return 0;
    case shell::SingleInstance::Outcome::First:
    case shell::SingleInstance::Outcome::Unguarded:
        break;
    }
    std::fflush(stdout);
    // The temporary folders that crashed or killed instances left behind, pictures and all.
    ui::InstanceFolders::sweepLeftovers();
    std::optional<QByteArray> positionLog;
    if (!options.positionLog.isEmpty()) {
        QString error;
        positionLog =
            platform::location::NmeaLogPositionSources::readLog(options.positionLog, &error);
        if (!positionLog) {
            std::fprintf(stderr, "quorvane: %s\n", qPrintable(error));
            return 2;
        }
    }
    // Before any window calls the web API or shows a map.
    ui::ServiceHosts::setWebHostOverride(options.webHost);
    ui::ServiceHosts::setStaticMapHostOverride(options.staticMapHost);
    ui::ServiceHosts::setTileHostOverride(options.tileHost);
    app::QuorvaneProgram program(options);
    if (positionLog) {
        program.usePositionLog(std::move(*positionLog));
    }
    instance.onShowRequested([&program] { program.shell().delegate().showMainWindow(); });
    QObject::connect(application.get(), &QApplication::aboutToQuit, [&program, &instance] {
        // The windows go with the program: a later start is no longer shown one.
        instance.stopAnswering();
        program.terminate();
    });
    // The desktop ending the session (SIGTERM), or Ctrl+C: the same orderly quit as the
    // application menu's, without a question that nobody would answer.
    const platform::TerminationSignals terminationSignals([&program](int signal) {
        VX_LOG(logging::kLogInfo, "Quitting on signal %d", signal);
        program.shell().delegate().quitWithoutAsking();
    });
    if (!qEnvironmentVariableIsEmpty("QUORVANE_EXIT_AFTER_FIRST_PAINT")) {
        application->installEventFilter(new ExitAfterFirstPaint(application.get()));
    }
    program.launch();
    std::unique_ptr<ScreenshotDriver> screenshots;
    if (!options.screenshotDir.isEmpty()) {
        screenshots = std::make_unique<ScreenshotDriver>(program.shell(), options.screenshotDir,
                                                         options.screenshotSteps);
        screenshots->start();
    }
    return QApplication::exec();
}
