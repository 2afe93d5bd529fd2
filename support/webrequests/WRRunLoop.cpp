#include "support/webrequests/WRRunLoop.h"

#include "support/webrequests/WRCurl.h"
#include "support/webrequests/WRReadStream.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/TaskGuard.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace webrequests {
namespace {

thread_local WRRunLoop* runningLoop = nullptr;

// The longest a loop sleeps without a reason to wake; posts and transfers wake it earlier.
constexpr int kLongestWaitMs = 1000;

} // namespace

WRRunLoop::WRRunLoop() {
    WRCurl::ensureInitialised();
    multi_ = curl_multi_init();
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

WRRunLoop::~WRRunLoop() {
    std::map<CURL*, std::shared_ptr<WRReadStream>> left;
    left.swap(transfers_);
    for (auto& [easy, stream] : left) {
        curl_multi_remove_handle(multi_, easy);
        stream->detachFromLoop();
    }
    left.clear();
    curl_multi_cleanup(multi_);
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
}

WRRunLoop* WRRunLoop::current() {
    return runningLoop;
}

void WRRunLoop::post(std::function<void()> task) {
    bool wake = false;
    {
        const std::lock_guard lock(tasksMutex_);
        // A loop that is awake looks at its tasks before it next waits (a loop posting to
        // itself is awake): only the first post to a waiting loop pays for a wake-up, and the
        // tasks posted while it runs go in its next turn together.
        wake = std::exchange(sleeping_, false);
        tasks_.push_back(std::move(task));
    }
    if (wake) {
        const std::uint64_t one = 1;
        if (wakeFd_ < 0 || ::write(wakeFd_, &one, sizeof one) != sizeof one) {
            curl_multi_wakeup(multi_);
        }
    }
}

void WRRunLoop::postToMain(std::function<void()> task) {
    if (WRRunLoop* loop = current()) {
        loop->mainTasks_.push_back(std::move(task));
    } else {
        platform::postToMain(std::move(task));
    }
}

void WRRunLoop::sendMainTasks() {
    std::vector<std::function<void()>> batch;
    batch.swap(mainTasks_);
    for (std::function<void()>& task : batch) {
        platform::postToMain(std::move(task));
    }
}

WRRunLoop::TimerId WRRunLoop::addTimer(double seconds, bool repeats, std::function<void()> fire) {
    const TimerId id = nextTimer_++;
    Timer timer;
    timer.interval = std::max(seconds, 0.0);
    timer.due = std::chrono::steady_clock::now() +
                std::chrono::microseconds(static_cast<long long>(timer.interval * 1e6));
    timer.repeats = repeats;
    timer.fire = std::move(fire);
    timers_.emplace(id, std::move(timer));
    return id;
}

void WRRunLoop::cancelTimer(TimerId id) {
    timers_.erase(id);
}

void WRRunLoop::stop() {
    post([this] { stopped_ = true; });
}

void WRRunLoop::addTransfer(CURL* easy, const std::shared_ptr<WRReadStream>& stream) {
    transfers_[easy] = stream;
    if (curl_multi_add_handle(multi_, easy) == CURLM_RECURSIVE_API_CALL) {
        // Opened from inside another transfer's callback (a request started again when the
        // one it waited for failed): the engine takes it once that callback has returned.
        post([this, easy, weak = std::weak_ptr<WRReadStream>(stream)] {
            const auto found = transfers_.find(easy);
            if (found != transfers_.end() && found->second == weak.lock()) {
                curl_multi_add_handle(multi_, easy);
            }
        });
    }
}

void WRRunLoop::removeTransfer(CURL* easy) {
    const auto found = transfers_.find(easy);
    if (found == transfers_.end()) {
        return;
    }
    // The stream may be released with its entry: keep it until the handle is out.
    const std::shared_ptr<WRReadStream> stream = found->second;
    transfers_.erase(found);
    curl_multi_remove_handle(multi_, easy);
}

void WRRunLoop::markDirty(const std::shared_ptr<WRReadStream>& stream) {
    dirty_.push_back(stream);
}

void WRRunLoop::runTasks() {
    std::deque<std::function<void()>> batch;
    {
        const std::lock_guard lock(tasksMutex_);
        batch.swap(tasks_);
    }
    // The loop serves every request: what one piece of work lets out fails it alone.
    for (auto& task : batch) {
        platform::runGuarded(task, "a task of the HTTP request thread");
    }
}

void WRRunLoop::finishTransfers() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        const auto found = transfers_.find(easy);
        const std::shared_ptr<WRReadStream> stream =
            found != transfers_.end() ? found->second : nullptr;
        if (stream) {
            platform::runGuarded([&] { stream->transferDone(result); }, "ending an HTTP transfer");
        }
    }
}

void WRRunLoop::dispatchStreams() {
    // Handlers may mark more streams dirty; those go in the next turn.
    std::vector<std::weak_ptr<WRReadStream>> batch;
    batch.swap(dirty_);
    for (auto& weak : batch) {
        if (std::shared_ptr<WRReadStream> stream = weak.lock()) {
            platform::runGuarded([&] { stream->dispatchEvents(); },
                                 "handing an HTTP response to its request");
        }
    }
}

void WRRunLoop::fireTimers() {
    const auto now = std::chrono::steady_clock::now();
    std::vector<TimerId> due;
    for (const auto& [id, timer] : timers_) {
        if (timer.due <= now) {
            due.push_back(id);
        }
    }
    for (const TimerId id : due) {
        const auto found = timers_.find(id);
        if (found == timers_.end()) {
            continue; // cancelled by an earlier timer
        }
        std::function<void()> fire = found->second.fire;
        if (found->second.repeats) {
            found->second.due = now + std::chrono::microseconds(static_cast<long long>(
                                          std::max(found->second.interval, 0.001) * 1e6));
        } else {
            timers_.erase(found);
        }
        platform::runGuarded(fire, "a timer of the HTTP request thread");
    }
}

int WRRunLoop::waitMilliseconds() {
    if (!dirty_.empty()) {
        return 0;
    }
    long wait = kLongestWaitMs;
    long curlWait = -1;
    curl_multi_timeout(multi_, &curlWait);
    if (curlWait >= 0) {
        wait = std::min(wait, curlWait);
    }
    const auto now = std::chrono::steady_clock::now();
    for (const auto& [id, timer] : timers_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(timer.due - now).count() + 1;
        wait = std::min<long>(wait, std::max<long>(left, 0));
    }
    return static_cast<int>(wait);
}

void WRRunLoop::wait() {
    int milliseconds = waitMilliseconds();
    {
        const std::lock_guard lock(tasksMutex_);
        if (!tasks_.empty()) {
            milliseconds = 0;
        } else if (milliseconds > 0) {
            sleeping_ = true;
        }
    }
    curl_waitfd woken{wakeFd_, CURL_WAIT_POLLIN, 0};
    curl_multi_poll(multi_, &woken, wakeFd_ >= 0 ? 1 : 0, milliseconds, nullptr);
    {
        const std::lock_guard lock(tasksMutex_);
        sleeping_ = false;
    }
    if ((woken.revents & CURL_WAIT_POLLIN) != 0) {
        std::uint64_t count = 0;
        (void)!::read(wakeFd_, &count, sizeof count);
    }
}

void WRRunLoop::runUntil(const std::function<bool()>& done) {
    WRRunLoop* const outer = runningLoop;
    runningLoop = this;
    stopped_ = false;
    for (;;) {
        runTasks();
        int running = 0;
        curl_multi_perform(multi_, &running);
        finishTransfers();
        dispatchStreams();
        fireTimers();
        sendMainTasks();
        if (stopped_ || (done && done())) {
            break;
        }
        wait();
    }
    runningLoop = outer;
}

WRRunLoop& WRRequestThread::runLoop() {
    // Made on first use and never destroyed: requests may still be running when the process
    // ends, and the thread must not be joined from a static destructor.
    static WRRunLoop* loop = [] {
        auto* made = new WRRunLoop();
        std::thread([made] { made->runUntil({}); }).detach();
        return made;
    }();
    return *loop;
}

bool WRRequestThread::isCurrent() {
    return WRRunLoop::current() == &runLoop();
}

} // namespace webrequests
