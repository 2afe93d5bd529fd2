// Cost of a log call that the level filters out, and lines per second written to a log file,
// by our logging library and by spdlog with the same line format.

#include "platform/dispatch/SerialQueue.h"
#include "support/logging/LgFileLogger.h"
#include "support/logging/LgLog.h"
#include "support/logging/LgLogFileManagerDefault.h"
#include "support/logging/LgLogMessage.h"
#include "support/logging/VxLog.h"

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// The line format of our file logger: "yyyy/MM/dd HH:mm:ss:SSS", two blanks, the message.
constexpr const char* kSpdlogPattern = "%Y/%m/%d %H:%M:%S:%e  %v";
constexpr std::size_t kMaximumFileSize = 1024 * 1024;
constexpr std::size_t kMaximumFiles = 7;

// A folder of its own for every benchmark, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "qv-bench-logging-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
};

void disabledOurs(benchmark::State& state) {
    logging::setLogLevel(logging::kLogError);
    int i = 0;
    for (auto _ : state) {
        VX_LOG(logging::kLogVerbose, "verbose line %d of the benchmark", i);
        benchmark::DoNotOptimize(++i);
    }
}

void disabledSpdlog(benchmark::State& state) {
    spdlog::logger logger("disabled", std::make_shared<spdlog::sinks::null_sink_st>());
    logger.set_level(spdlog::level::err);
    int i = 0;
    for (auto _ : state) {
        logger.debug("verbose line {} of the benchmark", i);
        benchmark::DoNotOptimize(++i);
    }
}

// Through the macro and the logging core to one file logger, waiting for every line.
void fileOursThroughCore(benchmark::State& state) {
    const ScratchFolder folder;
    auto logger =
        std::make_shared<LgFileLogger>(std::make_shared<LgLogFileManagerDefault>(folder.path()));
    logger->logFileManager()->setMaximumNumberOfLogFiles(kMaximumFiles);
    LgLog::addLogger(logger);
    logging::setLogLevel(logging::kLogError);
    int i = 0;
    for (auto _ : state) {
        VX_LOG(logging::kLogError, "line %d of the benchmark", ++i);
    }
    state.SetItemsProcessed(state.iterations());
    LgLog::removeLogger(logger);
    LgLog::flushLog();
    logger->loggerQueue()->sync([] {}); // the removal rolls the file; let it finish first
}

// The file logger alone, on its own queue: formatting, writing and rolling without the core.
void fileOursLoggerAlone(benchmark::State& state) {
    const ScratchFolder folder;
    auto logger =
        std::make_shared<LgFileLogger>(std::make_shared<LgLogFileManagerDefault>(folder.path()));
    logger->logFileManager()->setMaximumNumberOfLogFiles(kMaximumFiles);
    int i = 0;
    logger->loggerQueue()->sync([&] {
        for (auto _ : state) {
            char text[160];
            std::snprintf(text, sizeof text, "%s(%d): line %d of the benchmark",
                          __PRETTY_FUNCTION__, __LINE__, ++i);
            const LgLogMessage message(text, 1, 1, 0, __FILE__, __func__, __LINE__, std::nullopt,
                                       0);
            logger->logMessage(message);
        }
    });
    state.SetItemsProcessed(state.iterations());
}

// Rolling at 1 MiB and keeping 7 files like ours, each line handed to the system at once.
void fileSpdlogRotatingFlushed(benchmark::State& state) {
    const ScratchFolder folder;
    spdlog::logger logger("rotating",
                          std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                              folder.path() + "/log.txt", kMaximumFileSize, kMaximumFiles));
    logger.set_pattern(kSpdlogPattern);
    logger.flush_on(spdlog::level::err);
    int i = 0;
    for (auto _ : state) {
        logger.error("{}({}): line {} of the benchmark", __PRETTY_FUNCTION__, __LINE__, ++i);
    }
    state.SetItemsProcessed(state.iterations());
}

// spdlog's default: one file, lines buffered in the C library.
void fileSpdlogBasicBuffered(benchmark::State& state) {
    const ScratchFolder folder;
    spdlog::logger logger("basic", std::make_shared<spdlog::sinks::basic_file_sink_mt>(
                                       folder.path() + "/log.txt", true));
    logger.set_pattern(kSpdlogPattern);
    int i = 0;
    for (auto _ : state) {
        logger.error("{}({}): line {} of the benchmark", __PRETTY_FUNCTION__, __LINE__, ++i);
    }
    logger.flush();
    state.SetItemsProcessed(state.iterations());
}

// Keeps the time per iteration of every run beside the console output.
class SummaryReporter final : public benchmark::ConsoleReporter {
public:
    SummaryReporter()
        : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                seconds[run.benchmark_name()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
    }
    std::map<std::string, double> seconds;
};

struct Row {
    const char* label;
    const char* name;
};

void printSummary(const SummaryReporter& reporter) {
    const Row disabled[] = {{"ours (VX_LOG)", "disabled/ours"}, {"spdlog", "disabled/spdlog"}};
    const Row lines[] = {
        {"ours, macro through the core", "file/ours_core"},
        {"ours, file logger alone", "file/ours_logger_alone"},
        {"spdlog rotating sink, flushed", "file/spdlog_rotating_flushed"},
        {"spdlog basic sink, buffered", "file/spdlog_basic_buffered"},
    };
    std::printf("\nDisabled log call (level filters the message out)\n");
    for (const Row& row : disabled) {
        const auto found = reporter.seconds.find(row.name);
        if (found == reporter.seconds.end()) {
            std::printf("  %-32s not measured\n", row.label);
        } else {
            std::printf("  %-32s %8.2f ns per call\n", row.label, found->second * 1e9);
        }
    }
    std::printf("\nEnabled lines written to a log file\n");
    for (const Row& row : lines) {
        const auto found = reporter.seconds.find(row.name);
        if (found == reporter.seconds.end() || found->second <= 0) {
            std::printf("  %-32s not measured\n", row.label);
        } else {
            std::printf("  %-32s %8.2f us per line  %10.0f lines/s\n", row.label,
                        found->second * 1e6, 1.0 / found->second);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("disabled/ours", disabledOurs);
    benchmark::RegisterBenchmark("disabled/spdlog", disabledSpdlog);
    benchmark::RegisterBenchmark("file/ours_core", fileOursThroughCore);
    benchmark::RegisterBenchmark("file/ours_logger_alone", fileOursLoggerAlone);
    benchmark::RegisterBenchmark("file/spdlog_rotating_flushed", fileSpdlogRotatingFlushed);
    benchmark::RegisterBenchmark("file/spdlog_basic_buffered", fileSpdlogBasicBuffered);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printSummary(reporter);
    return 0;
}
