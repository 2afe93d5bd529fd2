/*
 * Runs the added components on top of the core objects and unwinds both in reverse. Each entry has
 * its own started flag, so a stop touches only components whose start returned. The core holder is
 * made on first need, which lets an early makeDataStore and a later start share it.
 */
#include "session/ClientSession.h"

#include "session/CoreObjects.h"

#include <utility>

namespace session {

ClientSession::ClientSession(SessionOptions options)
    : options_(std::move(options)), binding_(options_) {}

ClientSession::~ClientSession() {
    stop();
}

void ClientSession::add(std::unique_ptr<SessionComponent> component) {
    if (component == nullptr) {
        return;
    }
    components_.push_back({std::move(component), false});
    if (started_) {
        Entry& entry = components_.back();
        entry.component->start();
        entry.started = true;
    }
}

void ClientSession::add(std::string name, std::function<void()> start, std::function<void()> stop) {
    add(std::make_unique<FunctionComponent>(std::move(name), std::move(start), std::move(stop)));
}

void ClientSession::start() {
    if (started_) {
        return;
    }
    started_ = true;
    if (options_.addLoggers) {
        loggers_.add(options_.logFolder);
    }
    makeCore().makeAll(options_);
    for (Entry& entry : components_) {
        entry.component->start();
        entry.started = true;
    }
}

void ClientSession::stop() {
    for (auto entry = components_.rbegin(); entry != components_.rend(); ++entry) {
        if (entry->started) {
            // Cleared first, so a stop called from within the component's own stop skips it.
            entry->started = false;
            entry->component->stop();
            // Work the component left on the main queue runs while the core objects still exist.
            binding_.drainMainQueue();
        }
    }
    // Also undoes a makeDataStore that no start followed.
    core_.reset();
    loggers_.remove();
    started_ = false;
}

void ClientSession::makeDataStore() {
    makeCore().makeDataStore(options_);
}

CoreObjects& ClientSession::makeCore() {
    if (core_ == nullptr) {
        core_ = std::make_unique<CoreObjects>([this] { binding_.drainMainQueue(); });
    }
    return *core_;
}

std::vector<std::string> ClientSession::startOrder() const {
    std::vector<std::string> names = CoreObjects::startOrder(options_.parts);
    for (const Entry& entry : components_) {
        names.push_back(entry.component->name());
    }
    return names;
}

} // namespace session
