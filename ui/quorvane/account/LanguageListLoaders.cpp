/*
 * Supplies a language list loader that answers each request with no list, on a later turn. A
 * shared counter ties every queued answer to its request, so a cancel, a newer load or the
 * loader's destruction silences it.
 */
#include "ui/quorvane/account/LanguageListLoaders.h"

#include "platform/appkit/NextTurn.h"

#include <memory>
#include <utility>

namespace account {

namespace {

// No web API client yet: every request fails on the next turn.
class UnavailableLanguageList final : public LanguageListLoader {
public:
    void load(Done done) override {
        // A load may take ticket 1; a cancel then moves the counter to 2, and the queued call
        // finds 2 instead of 1.
        const int ticket = ++*ticket_;
        platform::appkit::performOnNextTurn(
            [current = std::weak_ptr<int>(ticket_), ticket, done = std::move(done)] {
                const std::shared_ptr<int> now = current.lock();
                if (now != nullptr && *now == ticket) {
                    done(std::nullopt);
                }
            });
    }
    void cancel() override { ++*ticket_; }

private:
    std::shared_ptr<int> ticket_ = std::make_shared<int>(0);
};

} // namespace

std::unique_ptr<LanguageListLoader> makeWebLanguageListLoader() {
    return std::make_unique<UnavailableLanguageList>();
}

} // namespace account
