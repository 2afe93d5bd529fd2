/*
 * Swapping the list into a local batch lets a release add objects mid-walk; the outer loop takes
 * those next.
 */
#include "core/api/AutoreleasePool.h"

#include "core/api/Object.h"

namespace Q {

AutoreleasePool::~AutoreleasePool() {
    drain();
}

void AutoreleasePool::drain() {
    while (!waiting_.empty()) {
        std::vector<Object*> batch;
        batch.swap(waiting_);
        for (Object* object : batch) {
            object->release();
        }
    }
}

} // namespace Q
