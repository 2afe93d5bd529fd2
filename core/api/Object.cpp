#include "core/api/Object.h"

#include "core/api/AutoreleasePool.h"
#include "core/api/Debug.h"

namespace Q {

Object::Object() {
    Debug::Instance()->ObjectMade();
}

// A holder may let go of an object after the session ended and took the counters with it
// (a window's last reference, say); such late steps go uncounted.
Object::~Object() {
    if (Debug* const counters = Debug::IfInstalled()) {
        counters->ObjectFreed();
    }
}

Object* Object::retain() {
    ++refCount_;
    if (Debug* const counters = Debug::IfInstalled()) {
        counters->Retained();
    }
    return this;
}

void Object::release() {
    if (Debug* const counters = Debug::IfInstalled()) {
        counters->Released();
    }
    if (refCount_-- == 1) {
        delete this;
    }
}

Object* Object::autorelease() {
    AutoreleasePool::Instance()->add(this);
    return this;
}

} // namespace Q
