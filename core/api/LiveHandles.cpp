#include "core/api/LiveHandles.h"

#include <atomic>

namespace api {

namespace {
// Atomic so that reading the count never races, whichever thread asks.
std::atomic<uint32_t> liveHandles{0};
} // namespace

void LiveHandleCreated() {
    liveHandles.fetch_add(1, std::memory_order_relaxed);
}

void LiveHandleFreed() {
    liveHandles.fetch_sub(1, std::memory_order_relaxed);
}

uint32_t LiveHandleCount() {
    return liveHandles.load(std::memory_order_relaxed);
}

} // namespace api
