#include "core/api/Object.h"

#include "core/api/AutoreleasePool.h"
#include "core/api/Debug.h"

namespace Q {

Object::Object() {
    Debug::Instance()->ObjectMade();
}

Object::~Object() {
    Debug::Instance()->ObjectFreed();
}

Object* Object::retain() {
    ++refCount_;
    Debug::Instance()->Retained();
    return this;
}

void Object::release() {
    Debug::Instance()->Released();
    if (refCount_-- == 1) {
        delete this;
    }
}

Object* Object::autorelease() {
    AutoreleasePool::Instance()->add(this);
    return this;
}

} // namespace Q
