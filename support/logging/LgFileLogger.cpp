#include "support/logging/LgFileLogger.h"

#include "platform/dispatch/DispatchClock.h"
#include "platform/dispatch/OneShotTimer.h"
#include "platform/dispatch/SerialQueue.h"
#include "support/logging/LgLog.h"
#include "support/logging/LgLogFileFormatterDefault.h"
#include "support/logging/LgLogFileInfo.h"
#include "support/logging/LgLogFileManagerDefault.h"
#include "support/logging/LgLogMessage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <utility>

LgFileLogger::LgFileLogger() : LgFileLogger(std::make_shared<LgLogFileManagerDefault>()) {}

LgFileLogger::LgFileLogger(std::shared_ptr<LgLogFileManager> logFileManager)
    : LgFileLogger(std::move(logFileManager), platform::systemDispatchClock()) {}

LgFileLogger::LgFileLogger(std::shared_ptr<LgLogFileManager> logFileManager,
                           platform::DispatchClock& clock)
    : LgAbstractLogger("logging.core.fileLogger"), logFileManager_(std::move(logFileManager)),
      clock_(clock) {
    formatter_ = std::make_shared<LgLogFileFormatterDefault>();
}

LgFileLogger::~LgFileLogger() {
    // Nothing else refers to the logger any more; only a timer task may still sit in the
    // queue, and cancelling the timer turns it into a no-op.
    rollingTimer_.reset();
    closeFile();
    syncQueue_.reset(); // waits for the files rolled before
}

std::uint64_t LgFileLogger::maximumFileSize() {
    std::uint64_t result = 0;
    readSetting([&] { result = maximumFileSize_; });
    return result;
}

void LgFileLogger::setMaximumFileSize(std::uint64_t bytes) {
    writeSetting([this, bytes] {
        maximumFileSize_ = bytes;
        maybeRollLogFileDueToSize();
    });
}

double LgFileLogger::rollingFrequency() {
    double result = 0;
    readSetting([&] { result = rollingFrequency_; });
    return result;
}

void LgFileLogger::setRollingFrequency(double seconds) {
    writeSetting([this, seconds] {
        rollingFrequency_ = seconds;
        maybeRollLogFileDueToAge();
    });
}

void LgFileLogger::rollLogFile() {
    if (isOnInternalLoggerQueue()) {
        rollLogFileNow();
        return;
    }
    assert(!isOnGlobalLoggingQueue() && "Core architecture requirement failure");
    auto self = std::static_pointer_cast<LgFileLogger>(shared_from_this());
    LgLog::loggingQueue().async(
        [self] { self->loggerQueue()->async([self] { self->rollLogFileNow(); }); });
}

void LgFileLogger::willRemoveLogger() {
    rollLogFileNow();
}

void LgFileLogger::logMessage(const LgLogMessage& message) {
    // The line is made in a buffer that serves line after line (the logger runs on its queue
    // alone), so that writing a line allocates nothing once the buffer has grown.
    std::string& text = line_;
    text.clear();
    if (text.capacity() > kKeptLineCapacity) {
        // The storage of a rare long line is not kept.
        std::string().swap(text);
    }
    if (!formatter_) {
        text = message.logMsg();
    } else if (!formatter_->appendLogMessage(message, text)) {
        return;
    }
    if (text.empty() || text.back() != '\n') {
        text.push_back('\n');
    }
    const int fd = currentLogFileHandle();
    if (fd < 0) {
        return; // dropped; the next message tries again
    }
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
        currentFilePosition_ += static_cast<std::uint64_t>(written);
    }
    maybeRollLogFileDueToSize();
}

LgLogFileInfo* LgFileLogger::currentLogFileInfo() {
    if (currentLogFileInfo_) {
        return currentLogFileInfo_.get();
    }
    std::vector<LgLogFileInfo> infos = logFileManager_->sortedLogFileInfos();
    if (!infos.empty() && !infos.front().isArchived()) {
        LgLogFileInfo& newest = infos.front();
        const bool tooLarge = maximumFileSize_ > 0 && newest.fileSize() >= maximumFileSize_;
        const bool tooOld = rollingFrequency_ > 0 && newest.age(clock_.now()) >= rollingFrequency_;
        if (!tooLarge && !tooOld) {
            currentLogFileCreated_ = newest.creationDate();
            currentLogFileInfo_ = std::make_unique<LgLogFileInfo>(std::move(newest));
            return currentLogFileInfo_.get();
        }
        newest.setIsArchived(true);
        logFileManager_->didArchiveLogFile(newest.filePath());
    }
    std::optional<std::string> path = logFileManager_->createNewLogFile();
    if (!path) {
        return nullptr;
    }
    // Its age runs on the logger's clock from now on (the same time as the file system's,
    // unless a test moves the clock).
    currentLogFileCreated_ = clock_.now();
    currentLogFileInfo_ = std::make_unique<LgLogFileInfo>(std::move(*path));
    return currentLogFileInfo_.get();
}

int LgFileLogger::currentLogFileHandle() {
    if (currentLogFileHandle_ >= 0) {
        return currentLogFileHandle_;
    }
    const LgLogFileInfo* info = currentLogFileInfo();
    if (info == nullptr) {
        return -1;
    }
    const int fd =
        ::open(info->filePath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return -1;
    }
    const off_t end = ::lseek(fd, 0, SEEK_END);
    currentFilePosition_ = end > 0 ? static_cast<std::uint64_t>(end) : 0U;
    currentLogFileHandle_ = fd;
    scheduleTimerToRollLogFileDueToAge();
    return fd;
}

void LgFileLogger::maybeRollLogFileDueToSize() {
    if (maximumFileSize_ > 0 && currentLogFileHandle_ >= 0 &&
        currentFilePosition_ >= maximumFileSize_) {
        rollLogFileNow();
    }
}

void LgFileLogger::maybeRollLogFileDueToAge() {
    // Only a file in use has an age; asking must not create one.
    if (!currentLogFileInfo_) {
        return;
    }
    if (rollingFrequency_ > 0 && currentLogFileAge() >= rollingFrequency_) {
        rollLogFileNow();
    } else {
        scheduleTimerToRollLogFileDueToAge();
    }
}

void LgFileLogger::scheduleTimerToRollLogFileDueToAge() {
    rollingTimer_.reset();
    if (!currentLogFileInfo_ || rollingFrequency_ <= 0) {
        return;
    }
    const auto limit = std::chrono::duration_cast<platform::DispatchClock::TimePoint::duration>(
        std::chrono::duration<double>(rollingFrequency_));
    std::weak_ptr<LgAbstractLogger> weak = weak_from_this();
    rollingTimer_ = std::make_unique<platform::OneShotTimer>(
        *loggerQueue(), clock_, currentLogFileCreated_ + limit, [weak] {
            if (auto self = weak.lock()) {
                static_cast<LgFileLogger&>(*self).maybeRollLogFileDueToAge();
            }
        });
}

double LgFileLogger::currentLogFileAge() const {
    return std::chrono::duration<double>(clock_.now() - currentLogFileCreated_).count();
}

void LgFileLogger::rollLogFileNow() {
    if (currentLogFileHandle_ < 0) {
        return;
    }
    // Writing a full file through to the disk takes milliseconds: it happens on a queue of its
    // own, and the next message goes on at once in a new file.
    const int fd = std::exchange(currentLogFileHandle_, -1);
    currentFilePosition_ = 0;
    if (!syncQueue_) {
        syncQueue_ = std::make_unique<platform::SerialQueue>("logging.core.fileLogger.sync");
    }
    syncQueue_->async([fd] {
        ::fsync(fd);
        ::close(fd);
    });
    if (currentLogFileInfo_) {
        currentLogFileInfo_->setIsArchived(true);
        logFileManager_->didRollAndArchiveLogFile(currentLogFileInfo_->filePath());
    }
    currentLogFileInfo_.reset();
    rollingTimer_.reset();
}

void LgFileLogger::closeFile() {
    if (currentLogFileHandle_ < 0) {
        return;
    }
    ::fsync(currentLogFileHandle_);
    ::close(currentLogFileHandle_);
    currentLogFileHandle_ = -1;
    currentFilePosition_ = 0;
}
