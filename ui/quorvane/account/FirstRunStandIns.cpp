/*
 * Answers a language request with no list, handed to `defer_` rather than called directly.
 */
#include "ui/quorvane/account/FirstRunStandIns.h"

#include <optional>
#include <utility>

namespace account {

void LanguageListStandIn::loadLanguages(Done done) {
    if (!defer_ || !done) {
        return;
    }
    defer_([done = std::move(done)] { done(std::nullopt); });
}

} // namespace account
