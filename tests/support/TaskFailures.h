#pragma once

#include "platform/dispatch/TaskGuard.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// Catches the reports of the thread tops (platform::reportTaskFailure) while it lives, so that
// a test sees what was reported and how often. One at a time.
class TaskFailures final {
public:
    struct Report {
        std::string where;
        std::string what;
    };

    TaskFailures() {
        const std::lock_guard lock(mutex());
        storage().clear();
        platform::setTaskFailureReporter(&record);
    }
    ~TaskFailures() { platform::setTaskFailureReporter(nullptr); }
    TaskFailures(const TaskFailures&) = delete;
    TaskFailures& operator=(const TaskFailures&) = delete;

    [[nodiscard]] std::vector<Report> reports() const {
        const std::lock_guard lock(mutex());
        return storage();
    }

    // Waits until at least `count` reports came in; false when the time ran out first.
    [[nodiscard]] bool waitFor(std::size_t count,
                               std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        std::unique_lock lock(mutex());
        return arrived().wait_for(lock, limit, [count] { return storage().size() >= count; });
    }

private:
    static void record(const char* where, const char* what) {
        {
            const std::lock_guard lock(mutex());
            storage().push_back(Report{where, what});
        }
        arrived().notify_all();
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::condition_variable& arrived() {
        static std::condition_variable c;
        return c;
    }
    static std::vector<Report>& storage() {
        static std::vector<Report> r;
        return r;
    }
};

} // namespace testsupport
