/*
 * Checks the life of reference-counted objects: counting, destruction at the last release, class
 * names, and releases put off until an autorelease pool is drained. Small helper classes write to
 * a log in their destructors, which makes the moment and order of destruction visible. The global
 * debug counters are compared with values read at the start of a test, since other objects may be
 * alive already.
 */
#include "core/api/AutoreleasePool.h"
#include "core/api/Contact.h"
#include "core/api/Debug.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "tests/support/core/StoreFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ObjectTest = qvtest::StoreFixture;

// Writes its name into a shared log when it dies.
class Traced final : public Q::Object {
public:
    // The log is kept by reference and written in the destructor, so it has to outlive the object.
    Traced(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    ~Traced() override { log_.push_back(name_); }

private:
    std::vector<std::string>& log_;
    std::string name_;
};

TEST_F(ObjectTest, ReferencesAreCountedAndDebugCountsFollow) {
    Q::Debug& debug = *Q::Debug::Instance();
    const std::uint64_t live = debug.LiveObjects();
    const std::uint64_t retains = debug.OutstandingRetains();

    auto* contact = new Q::Contact();
    EXPECT_EQ(contact->refCount(), 1);
    EXPECT_EQ(debug.LiveObjects(), live + 1);
    // Creating an object counts as its first retain, so this counter rises together with the live
    // objects.
    EXPECT_EQ(debug.OutstandingRetains(), retains + 1);

    EXPECT_EQ(contact->retain(), contact);
    EXPECT_EQ(contact->refCount(), 2);
    EXPECT_EQ(debug.OutstandingRetains(), retains + 2);

    contact->release();
    // The first release takes the count from 2 to 1, which must not destroy the object.
    EXPECT_EQ(debug.LiveObjects(), live + 1);
    contact->release();
    EXPECT_EQ(debug.LiveObjects(), live);
    EXPECT_EQ(debug.OutstandingRetains(), retains);
}

TEST_F(ObjectTest, ClassNames) {
    auto* contact = new Q::Contact();
    auto* group = new Q::Group();
    auto* message = new Q::Message();
    std::vector<std::string> log;
    auto* plain = new Traced(log, "plain");
    EXPECT_STREQ(contact->className(), "Q::Contact");
    EXPECT_STREQ(group->className(), "Q::Group");
    EXPECT_STREQ(message->className(), "Q::Message");
    // Traced does not override className, so the base class's name comes back.
    EXPECT_STREQ(plain->className(), "Q::Object");
    // The element type is spelled out because the four pointers have different types.
    for (Q::Object* object : std::vector<Q::Object*>{contact, group, message, plain}) {
        object->release();
    }
}

TEST_F(ObjectTest, PoolReleasesOnceEachInOrderAtTheDrain) {
    std::vector<std::string> log;
    auto* first = new Traced(log, "first");
    auto* second = new Traced(log, "second");
    auto* shared = new Traced(log, "shared");
    // With two references the object survives the drain, which takes away just one.
    shared->retain();
    EXPECT_EQ(first->autorelease(), first);
    second->autorelease();
    shared->autorelease();
    EXPECT_TRUE(log.empty());

    Q::AutoreleasePool::Instance()->drain();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(shared->refCount(), 1);
    // The pool must have forgotten its entries; a second release here would destroy shared too
    // early.
    Q::AutoreleasePool::Instance()->drain();
    EXPECT_EQ(shared->refCount(), 1);
    shared->release();
}

// Autoreleases another object while it dies, as a holder dropping its last reference does.
class Chained final : public Q::Object {
public:
    Chained(std::vector<std::string>& log, Q::Object* next) : log_(log), next_(next) {}
    // The object gives up its reference to next_ here, so next_ must still be alive at this point.
    ~Chained() override {
        log_.push_back("chained");
        next_->autorelease();
    }

private:
    std::vector<std::string>& log_;
    Q::Object* next_;
};

TEST_F(ObjectTest, ObjectsAutoreleasedDuringADrainAreReleasedOnce) {
    std::vector<std::string> log;
    auto* next = new Traced(log, "next");
    (new Chained(log, next))->autorelease();
    // Releasing the first object adds another to the pool while the drain is under way. That late
    // entry must be released in the same drain, not lost or kept for the next.
    Q::AutoreleasePool::Instance()->drain();
    EXPECT_EQ(log, (std::vector<std::string>{"chained", "next"}));
    EXPECT_EQ(Q::AutoreleasePool::Instance()->size(), 0u);
}

TEST_F(ObjectTest, DestroyingThePoolDrainsIt) {
    std::vector<std::string> log;
    auto pool = std::make_unique<Q::AutoreleasePool>();
    // This is a separate pool, not the shared instance. It takes over the new object's only
    // reference, so destroying the pool destroys the object.
    pool->add(new Traced(log, "pooled"));
    pool.reset();
    EXPECT_EQ(log, std::vector<std::string>{"pooled"});
}

} // namespace
