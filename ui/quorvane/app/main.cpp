#include "platform/location/NmeaLogPositionSource.h"
#include "ui/common/ServiceHosts.h"
#include "ui/quorvane/app/QuorvaneProgram.h"
#include "ui/quorvane/app/ScreenshotDriver.h"
#include "ui/quorvane/shell/CommandLine.h"
#include "ui/quorvane/shell/ShellApplication.h"

#include <QApplication>
#include <QLoggingCategory>

#include <cstdio>
#include <memory>
#include <optional>

int main(int argc, char** argv) {
    // The web engine prints its graphics set-up at start as information; its warnings and
    // errors still show. QT_LOGGING_RULES wins over this for whoever wants the set-up back.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    // Makes the application object (which takes the toolkit's own arguments out of argv).
    const std::unique_ptr<QApplication> application =
        shell::ShellApplication::createApplication(argc, argv);
    const shell::CommandLineOptions options =
        shell::CommandLineOptions::parse(QApplication::arguments().mid(1));
    if (options.help) {
        std::fputs(qPrintable(shell::CommandLineOptions::usage()), stdout);
        return 0;
    }
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "quorvane: %s\n%s", qPrintable(options.error),
                     qPrintable(shell::CommandLineOptions::usage()));
        return 2;
    }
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
    QObject::connect(application.get(), &QApplication::aboutToQuit,
                     [&program] { program.terminate(); });
    program.launch();
    std::unique_ptr<ScreenshotDriver> screenshots;
    if (!options.screenshotDir.isEmpty()) {
        screenshots = std::make_unique<ScreenshotDriver>(program.shell(), options.screenshotDir,
                                                         options.screenshotSteps);
        screenshots->start();
    }
    return QApplication::exec();
}
