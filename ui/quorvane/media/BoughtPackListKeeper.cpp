/*
 * Subscribes to pack purchases between start() and stop(), and removes the cached pack list at
 * each one.
 */
#include "ui/quorvane/media/BoughtPackListKeeper.h"

#include "core/api/Events.h"
#include "ui/quorvane/media/MessagePackTrayController.h"

namespace media {

namespace {

CachedWebGet& chosen(CachedWebGet* web, std::unique_ptr<CachedWebGet>& own) {
    if (web != nullptr) {
        return *web;
    }
    own = std::make_unique<HttpCachedWebGet>();
    return *own;
}

} // namespace

// own_ is declared before web_, so it exists when chosen() fills it; a cache passed in stays the
// caller's and must outlive the keeper.
BoughtPackListKeeper::BoughtPackListKeeper(CachedWebGet* web) : web_(chosen(web, own_)) {}

BoughtPackListKeeper::~BoughtPackListKeeper() = default;

void BoughtPackListKeeper::start() {
    purchased_ = api::subscribe<api::events::MessagePackPurchased>(
        [this] { MessagePackTrayController::removeCachedPackList(web_); });
}

void BoughtPackListKeeper::stop() {
    purchased_ = {};
}

} // namespace media
