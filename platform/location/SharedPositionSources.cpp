/*
 * Lets many position sources run on a single underlying one. create() hands out light clients that
 * share a Hub; the Hub makes the real source on first use, starts it for the first running client,
 * stops it after the last, and fans fixes and errors out to those running. Its raw client pointers
 * stay valid because a client's destructor stops it and so leaves the list. Clients hold the Hub
 * by shared_ptr, so it can outlive the factory.
 */
#include "platform/location/SharedPositionSources.h"

#include <algorithm>
#include <vector>

namespace platform::location {

namespace {
class SharedSource;
} // namespace

// The one source behind the others, made when it is first asked for, and the sources that
// run on it.
class SharedPositionSources::Hub {
public:
    explicit Hub(PositionSourceFactory& sources) : sources_(sources) {}

    PositionSource& source() {
        if (source_ == nullptr) {
            source_ = sources_.create();
            // The Hub owns the source, so the captured this lasts as long as the handlers are
            // needed.
            source_->setUpdateHandler([this](const PositionFix& fix) { fixArrived(fix); });
            source_->setErrorHandler([this](PositionError error) { failed(error); });
        }
        return *source_;
    }

    void start(SharedSource* client);
    void stop(SharedSource* client);

    [[nodiscard]] const std::optional<PositionFix>& lastFix() const { return last_; }

private:
    void fixArrived(const PositionFix& fix);
    void failed(PositionError error);

    // Must still exist when source() first runs, which may be after the SharedPositionSources
    // object has gone.
    PositionSourceFactory& sources_;
    std::unique_ptr<PositionSource> source_;
    // Kept when the source stops, so a client that starts much later first gets an old fix.
    std::optional<PositionFix> last_;
    std::vector<SharedSource*> running_;
};

namespace {

class SharedSource final : public PositionSource {
public:
    explicit SharedSource(std::shared_ptr<SharedPositionSources::Hub> hub) : hub_(std::move(hub)) {}
    ~SharedSource() override { stopUpdates(); }

    [[nodiscard]] bool servicesEnabled() const override { return hub_->source().servicesEnabled(); }
    // There is one accuracy for all clients: the latest request wins, even from a client that is
    // not running.
    void setDesiredAccuracy(double metres) override { hub_->source().setDesiredAccuracy(metres); }
    void startUpdates() override {
        // Prevents a second entry in running_, which would hand this client every fix twice.
        if (!updating_) {
            updating_ = true;
            hub_->start(this);
        }
    }
    void stopUpdates() override {
        if (updating_) {
            updating_ = false;
            hub_->stop(this);
        }
    }
    [[nodiscard]] bool updating() const override { return updating_; }

    // Goes through deliver(), so each client applies its own distance filter.
    void take(const PositionFix& fix) { deliver(fix); }
    void takeError(PositionError error) { fail(error); }

private:
    std::shared_ptr<SharedPositionSources::Hub> hub_;
    bool updating_ = false;
};

} // namespace

void SharedPositionSources::Hub::start(SharedSource* client) {
    // Added before the start, so that a fix or error sent from inside startUpdates() reaches this
    // client too.
    running_.push_back(client);
    PositionSource& shared = source();
    if (!shared.updating()) {
        shared.startUpdates();
    }
    // The place already known comes first; the source's own fixes follow.
    if (last_ && std::find(running_.begin(), running_.end(), client) != running_.end()) {
        // The search comes first because a handler run during startUpdates() may have stopped or
        // destroyed the client.
        client->take(*last_);
    }
}

void SharedPositionSources::Hub::stop(SharedSource* client) {
    running_.erase(std::remove(running_.begin(), running_.end(), client), running_.end());
    if (running_.empty() && source_ != nullptr) {
        source_->stopUpdates();
    }
}

void SharedPositionSources::Hub::fixArrived(const PositionFix& fix) {
    // Stored before the hand-out: a client started by a handler is not in the copy below and gets
    // this fix from start().
    last_ = fix;
    // A copy: a handler may stop its source (or another) meanwhile.
    const std::vector<SharedSource*> clients = running_;
    for (SharedSource* client : clients) {
        if (std::find(running_.begin(), running_.end(), client) != running_.end()) {
            client->take(fix);
        }
    }
}

void SharedPositionSources::Hub::failed(PositionError error) {
    // Clients stay in running_ after an error, so later fixes still reach them.
    const std::vector<SharedSource*> clients = running_;
    for (SharedSource* client : clients) {
        if (std::find(running_.begin(), running_.end(), client) != running_.end()) {
            client->takeError(error);
        }
    }
}

SharedPositionSources::SharedPositionSources(PositionSourceFactory& sources)
    : hub_(std::make_shared<Hub>(sources)) {}

SharedPositionSources::~SharedPositionSources() = default;

std::unique_ptr<PositionSource> SharedPositionSources::create() {
    return std::make_unique<SharedSource>(hub_);
}

std::optional<PositionFix> SharedPositionSources::lastFix() const {
    // Empty until a first fix has arrived; asking does not create the real source.
    return hub_->lastFix();
}

} // namespace platform::location
