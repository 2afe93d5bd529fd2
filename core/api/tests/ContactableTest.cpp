/*
 * Checks how contacts and groups announce changes, turn reputation points into a level, hold
 * references to a service and user data, and digest a hash. The notification tests share one log:
 * a slot on the object's own signal and the registered observers append their names to it, so a
 * single comparison settles both who was called and in what order. The global contact event is
 * recorded separately, by an EventRecorder. The fixture owns one reference to a contact and one to
 * a group and gives them up in its destructor.
 */
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/ContactableObserver.h"
#include "core/api/DataMapHandle.h"
#include "core/api/Group.h"
#include "core/api/LiveHandles.h"
#include "core/libcommon/Md5.h"
#include "tests/support/core/StoreFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

class LoggingSlot final : public fwk::Slot<void*> {
public:
    LoggingSlot(fwk::Signal<void*>& signal, Log& log, std::string name, void* expected)
        : log_(log), name_(std::move(name)), expected_(expected) {
        signal.Connect(*this, false);
    }
    void Invoke(void* argument) override {
        EXPECT_EQ(argument, expected_) << name_;
        log_.push_back(name_);
    }

private:
    Log& log_;
    std::string name_;
    // Only compared with the signal's argument, so a signal that passes some other object fails
    // under the slot's name.
    void* expected_;
};

class Observer : public Q::ContactableObserver {
public:
    Observer(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
    void contactableDidChange(Q::Contactable* contactable) override {
        log_.push_back("change:" + name_);
        // The log entry is written before the hook runs, so an observer that removes itself or
        // releases the object here has already been recorded.
        if (onChange) {
            onChange(contactable);
        }
    }
    std::function<void(Q::Contactable*)> onChange;

protected:
    Log& log_;
    std::string name_;
};

// Logs the avatar call on top of the inherited change call. A plain Observer does not override the
// avatar call, so it leaves only its "change:" entry.
class AvatarObserver final : public Observer {
public:
    using Observer::Observer;
    void contactableDidChangeAvatar(Q::Contactable*) override { log_.push_back("avatar:" + name_); }
};

class ContactableTest : public qvtest::StoreFixture {
protected:
    // The objects are reference counted, so they are released, not deleted. A test that gives up
    // one of them itself must put a new one in its place first.
    ~ContactableTest() override {
        contact->release();
        group->release();
    }
    Q::Contact* contact = new Q::Contact();
    Q::Group* group = new Q::Group();
    Log log;
};

TEST_F(ContactableTest, ContactTellsSignalThenObserversThenTheContactEvent) {
    LoggingSlot signal(contact->changed(), log, "signal", contact);
    qvtest::EventRecorder contactChanged("contact.changed");
    Observer first(log, "first");
    AvatarObserver second(log, "second");
    contact->addObserver(&first);
    contact->addObserver(&second);

    contact->notifyChanged();
    EXPECT_EQ(log, (Log{"signal", "change:first", "change:second"}));
    EXPECT_EQ(contactChanged.arguments, std::vector<void*>{contact});

    log.clear();
    contact->notifyAvatarChanged();
    // An avatar change reverses the order: observers come first and the signal last. Each observer
    // gets its avatar call and then its change call before the next observer's turn.
    EXPECT_EQ(log, (Log{"change:first", "avatar:second", "change:second", "signal"}));
    EXPECT_EQ(contactChanged.arguments.size(), 2u);
}

TEST_F(ContactableTest, GroupsNeverEmitTheContactEvent) {
    LoggingSlot signal(group->changed(), log, "signal", group);
    qvtest::EventRecorder contactChanged("contact.changed");
    Observer observer(log, "observer");
    group->addObserver(&observer);
    group->notifyChanged();
    group->notifyAvatarChanged();
    // Two notifications in one log: the plain change gives signal then observer, the avatar change
    // observer then signal, the same order as for a contact.
    EXPECT_EQ(log, (Log{"signal", "change:observer", "change:observer", "signal"}));
    EXPECT_TRUE(contactChanged.arguments.empty());
}

TEST_F(ContactableTest, ObserversRemovedDuringANotificationAreNotCalledAfterwards) {
    Observer first(log, "first");
    Observer second(log, "second");
    Observer third(log, "third");
    contact->addObserver(&first);
    contact->addObserver(&second);
    contact->addObserver(&third);
    // Removes the running observer and the one due next. The walk must neither call the removed
    // one nor skip the third, which has moved up in the list.
    first.onChange = [&](Q::Contactable* changed) {
        changed->removeObserver(&first);
        changed->removeObserver(&second);
    };
    contact->notifyChanged();
    EXPECT_EQ(log, (Log{"change:first", "change:third"}));
    EXPECT_EQ(contact->observers(), std::vector<Q::ContactableObserver*>{&third});

    // An observer that leaves in its avatar call gets no change call.
    log.clear();
    class LeavingAvatarObserver final : public Q::ContactableObserver {
    public:
        explicit LeavingAvatarObserver(Log& log) : log_(log) {}
        void contactableDidChangeAvatar(Q::Contactable* changed) override {
            changed->removeObserver(this);
        }
        void contactableDidChange(Q::Contactable*) override { log_.push_back("leaver"); }

    private:
        Log& log_;
    } leaver(log);
    contact->addObserver(&leaver);
    contact->notifyAvatarChanged();
    // The third observer is still registered from the first half, so its entry shows that the walk
    // goes on after the leaver has gone.
    EXPECT_EQ(log, (Log{"change:third"}));
}

TEST_F(ContactableTest, ObjectReleasedByItsObserverSurvivesTheNotification) {
    auto* doomed = new Q::Contact();
    Observer observer(log, "observer");
    Observer later(log, "later");
    // Gives up the only reference in the middle of the walk. The later observer and the contact
    // event still follow, so the notification has to hold a reference of its own until it ends;
    // the test itself has nothing left to release.
    observer.onChange = [](Q::Contactable* changed) { changed->release(); };
    doomed->addObserver(&observer);
    doomed->addObserver(&later);
    qvtest::EventRecorder contactChanged("contact.changed");
    doomed->notifyChanged();
    EXPECT_EQ(log, (Log{"change:observer", "change:later"}));
    EXPECT_EQ(contactChanged.arguments.size(), 1u);
}

TEST_F(ContactableTest, ReputationLevelAndProgress) {
    struct Case {
        std::uint64_t points;
        int level;
        double progress;
    };
    // Below 100 points both results are 0. From there the level is the whole part of log2(points /
    // 100) plus 1, and the progress is the fraction: 399 points give log2(3.99), about 1.996, so
    // level 2 and progress 0.996. The largest 64-bit value gives about 57.36, hence level 58.
    const Case cases[] = {
        {0, 0, 0.0},
        {99, 0, 0.0},
        {100, 1, 0.0},
        {150, 1, std::log2(1.5)},
        {199, 1, std::log2(1.99)},
        {200, 2, 0.0},
        {399, 2, std::log2(3.99) - 1},
        {400, 3, 0.0},
        {800, 4, 0.0},
        {~std::uint64_t{0}, 58, std::log2(1.8446744073709552e19 / 100) - 57},
    };
    for (const Case& c : cases) {
        contact->reputation = c.points;
        EXPECT_EQ(contact->reputationLevel(), c.level) << c.points;
        EXPECT_NEAR(contact->reputationProgress(), c.progress, 1e-9) << c.points;
    }
}

TEST_F(ContactableTest, ObjectsHoldOneReferenceOfTheirServiceAndUserData) {
    // Brings the store up before the baseline is taken, so the handles it owns are part of the
    // count.
    data();
    const std::uint32_t handles = api::LiveHandleCount();
    ServiceHandle* service = api::NewServiceHandle();
    contact->setService(service);
    group->setService(service);
    // One reference for the creator, one for the contact and one for the group. Setting the same
    // service again must leave the 3 unchanged.
    EXPECT_EQ(service->refCount, 3u);
    contact->setService(service);
    EXPECT_EQ(service->refCount, 3u);
    group->setService(nullptr);
    EXPECT_EQ(service->refCount, 2u);

    DataMapHandle* map = DataMap_Create();
    contact->setUserData(map);
    contact->setUserData(map);
    EXPECT_EQ(map->refCount, 2u);
    DataMap_Release(map);

    // With the creator's references gone, the contact holds the last one to both the service and
    // the map, so its own release must free both.
    api::VX_ReleaseService(service);
    contact->release();
    // The fixture's destructor releases whatever this member points to, so it needs a live object
    // again.
    contact = new Q::Contact();
    EXPECT_EQ(api::LiveHandleCount(), handles);
}

TEST_F(ContactableTest, HashDigestsTheAccountNameAndTheContactIdOrUsername) {
    EXPECT_FALSE(contact->updateHash());
    EXPECT_EQ(contact->hash(), "");

    ServiceHandle* service = api::NewServiceHandle();
    service->service->userName = "alice";
    contact->setService(service);
    // The id is digested as eight bytes, lowest first: 08, 07 and so on down to 01. With the five
    // letters of the name that makes the 13 bytes below.
    contact->id = 0x0102030405060708;
    ASSERT_TRUE(contact->updateHash());
    EXPECT_EQ(contact->hash(),
              MD5HexDigest(std::string("alice\x08\x07\x06\x05\x04\x03\x02\x01", 13)));

    // With a service type the username counts; without one there is nothing to digest.
    ServiceTypeHandle type{1, nullptr};
    service->service->type = &type;
    const std::string before = contact->hash();
    // A refused update returns false and leaves the earlier digest in place.
    EXPECT_FALSE(contact->updateHash());
    EXPECT_EQ(contact->hash(), before);
    contact->username = "bob";
    ASSERT_TRUE(contact->updateHash());
    EXPECT_EQ(contact->hash(), MD5HexDigest("alicebob"));
    // The type is a local object, so the service stops pointing to it before the service is
    // released.
    service->service->type = nullptr;

    contact->setService(nullptr);
    api::VX_ReleaseService(service);
}

} // namespace
