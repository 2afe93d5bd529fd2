#pragma once

namespace Q {

// Base of the reference-counted domain objects. An object is born with one reference,
// owned by its creator, and deletes itself when the last one is released. Counts are plain
// integers: domain objects live on the main thread. Every birth, death, retain and release
// is counted by Q::Debug.
class Object {
public:
    Object();
    virtual ~Object();

    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    [[nodiscard]] virtual const char* className() const { return "Q::Object"; }

    Object* retain();
    void release();
    // Hands one reference to the autorelease pool, which releases it at its next drain.
    Object* autorelease();

    [[nodiscard]] int refCount() const { return refCount_; }

private:
    int refCount_ = 1;
};

// Holds one reference for a scope: keeps an object alive across calls (notifications)
// that may release it.
class Retained final {
public:
    explicit Retained(Object* object) : object_(object) {
        if (object_ != nullptr) {
            object_->retain();
        }
    }
    ~Retained() {
        if (object_ != nullptr) {
            object_->release();
        }
    }
    Retained(const Retained&) = delete;
    Retained& operator=(const Retained&) = delete;

private:
    Object* object_ = nullptr;
};

} // namespace Q
