/*
 * Points the process-wide platform services at what a session's options name, and points them back
 * when the binding is destroyed. The constructor binds the queue, timers, clock and idle time
 * whether or not the options supply them, but sets the settings file and the two folders just
 * where a path was given, with flags recording which. The destructor reads those flags and undoes
 * the steps in reverse. In between, drainMainQueue() runs the function chosen at construction.
 */
#include "session/PlatformBinding.h"

#include "core/quorvane/ConversationDatabase.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/TaskGuard.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/IdleTime.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/QtMainQueue.h"
#include "platform/foundation/QtTimerService.h"
#include "platform/foundation/TimerService.h"
#include "platform/foundation/UserDefaults.h"
#include "support/logging/VxLog.h"

#include <QCoreApplication>

namespace session {
namespace {

// What a thread's top caught goes to the program's log, once.
void logTaskFailure(const char* where, const char* what) {
    VX_LOG(logging::kLogError, "%s let an exception out: %s", where, what);
}

} // namespace

PlatformBinding::PlatformBinding(const SessionOptions& options) {
    // Numbers on the wire and in files use "." whatever the user's locale says.
    platform::useCNumericLocale();
    platform::setTaskFailureReporter(&logTaskFailure);

    if (options.mainQueue != nullptr) {
        platform::bindMainQueue(options.mainQueue);
        // Taken as given, possibly empty: an injected queue is not pumped on the caller's behalf,
        // and drainMainQueue() then does nothing.
        drain_ = options.drainMainQueue;
    } else {
        qtMainQueue_ = std::make_unique<platform::QtMainQueue>();
        platform::bindMainQueue(qtMainQueue_.get());
        drain_ = options.drainMainQueue ? options.drainMainQueue : [] {
            // Looked up at each drain, not at construction, so draining without an application
            // object does nothing.
            if (QCoreApplication::instance() != nullptr) {
                QCoreApplication::processEvents();
            }
        };
    }
    if (options.timers != nullptr) {
        platform::bindTimers(options.timers);
    } else {
        qtTimers_ = std::make_unique<platform::QtTimerService>();
        platform::bindTimers(qtTimers_.get());
    }
    platform::bindClock(options.clock);
    platform::bindIdleTime(options.idleTime);

    if (!options.settingsFile.empty()) {
        platform::UserDefaults::setStandard(
            std::make_unique<platform::UserDefaults>(options.settingsFile));
        boundSettings_ = true;
    }
    if (!options.folderRoot.empty()) {
        platform::Paths::SetRootOverride(options.folderRoot);
        boundFolderRoot_ = true;
    }
    if (!options.historyFolder.empty()) {
        ConversationDatabase::SetFolder(options.historyFolder);
        boundHistoryFolder_ = true;
    }
}

PlatformBinding::~PlatformBinding() {
    // Goes first because the destructor mirrors the constructor. Members are destroyed after this
    // body, so Qt's queue and timers are unbound before they are deleted.
    if (boundHistoryFolder_) {
        ConversationDatabase::SetFolder({});
    }
    if (boundFolderRoot_) {
        platform::Paths::SetRootOverride({});
    }
    if (boundSettings_) {
        // Writes what is pending to the file and returns to the user's own.
        platform::UserDefaults::setStandard(nullptr);
    }
    platform::bindIdleTime(nullptr);
    platform::bindClock(nullptr);
    platform::bindTimers(nullptr);
    platform::bindMainQueue(nullptr);
    platform::setTaskFailureReporter(nullptr);
}

void PlatformBinding::drainMainQueue() const {
    if (drain_) {
        drain_();
    }
}

} // namespace session
