// The logging library against spdlog, side by side in alternating samples: a log call that
// the level filters out, and enabled lines written to a log file that rolls at 1 MiB and keeps
// 7 files, each line handed to the system at once. Both sides write the same text per line.

#include "benchmarks/common/Compare.h"
#include "platform/dispatch/SerialQueue.h"
#include "support/logging/LgFileLogger.h"
#include "support/logging/LgLog.h"
#include "support/logging/LgLogFileManagerDefault.h"
#include "support/logging/LgLogMessage.h"
#include "support/logging/VxLog.h"

#include <unistd.h>

#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// The line format of our file logger: "yyyy/MM/dd HH:mm:ss:SSS", two blanks, the message.
constexpr const char* kSpdlogPattern = "%Y/%m/%d %H:%M:%S:%e  %v";
constexpr std::size_t kMaximumFileSize = 1024 * 1024;
constexpr std::size_t kMaximumFiles = 7;

// A folder of its own for every side, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "qv-bench-logging-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            qvbench::SetupFailed("logging bench",
                                 "no scratch folder in " + fs::temp_directory_path().string());
        }
        path_ = pattern;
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

// The signature that VX_LOG puts before the message at the site below, so that spdlog's lines
// carry the same text.
std::string siteSignature;
int siteLine = 0;

void logThroughMacro(int flag, int i) {
    if (siteLine == 0) {
        siteSignature = __PRETTY_FUNCTION__;
        siteLine = __LINE__ + 2;
    }
    VX_LOG(flag, "line %d of the benchmark", i);
}

void disabled() {
    logging::setLogLevel(logging::kLogError);
    spdlog::logger theirs("disabled", std::make_shared<spdlog::sinks::null_sink_st>());
    theirs.set_level(spdlog::level::err);
    int i = 0;
    const qvbench::Result result = qvbench::Compare(
        [&](std::size_t n) {
            for (std::size_t k = 0; k < n; ++k) {
                VX_LOG(logging::kLogVerbose, "verbose line %d of the benchmark", ++i);
            }
            qvbench::Keep(i);
        },
        [&](std::size_t n) {
            for (std::size_t k = 0; k < n; ++k) {
                theirs.debug("verbose line {} of the benchmark", ++i);
            }
            qvbench::Keep(i);
        });
    qvbench::PrintRatio("log_disabled_call", result, 1.0);
}

// Our macro through the logging core to one file logger (waiting for each line, as every log
// site does), against spdlog's rotating file sink flushed after every line.
void fileLines() {
    const ScratchFolder oursFolder;
    const ScratchFolder theirsFolder;
    auto logger = std::make_shared<LgFileLogger>(
        std::make_shared<LgLogFileManagerDefault>(oursFolder.path()));
    logger->logFileManager()->setMaximumNumberOfLogFiles(kMaximumFiles);
    LgLog::addLogger(logger);
    logging::setLogLevel(logging::kLogError);
    logThroughMacro(logging::kLogVerbose, 0); // learns the signature; filtered out

    spdlog::logger theirs("rotating",
                          std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                              theirsFolder.path() + "/log.txt", kMaximumFileSize, kMaximumFiles));
    theirs.set_pattern(kSpdlogPattern);
    theirs.flush_on(spdlog::level::err);

    int i = 0;
    const qvbench::Result result = qvbench::Compare(
        [&](std::size_t n) {
            for (std::size_t k = 0; k < n; ++k) {
                logThroughMacro(logging::kLogError, ++i);
            }
        },
        [&](std::size_t n) {
            for (std::size_t k = 0; k < n; ++k) {
                theirs.error("{}({}): line {} of the benchmark", siteSignature, siteLine, ++i);
            }
        },
        qvbench::Options{.samples = 15, .sampleSeconds = 0.1});
    qvbench::PrintRatio("log_file_line", result, 1.0, "per line");

    LgLog::removeLogger(logger);
    LgLog::flushLog();
    logger->loggerQueue()->sync([] {}); // the removal rolls the file; let it finish first

    // A logger that could not write would have measured nothing.
    std::uintmax_t written = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(oursFolder.path())) {
        if (entry.is_regular_file()) {
            written += entry.file_size();
        }
    }
    if (written == 0) {
        qvbench::SetupFailed("logging bench",
                             "our file logger wrote nothing into " + oursFolder.path());
    }
}

} // namespace

int main(int argc, char** argv) {
    qvbench::ParseArguments(argc, argv);
    disabled();
    fileLines();
    return 0;
}
