/*
 * Drives automatic away one timer tick at a time and checks which presence commands it issues and
 * which services it keeps in its away list. A test sets the idle time and the service statuses,
 * advances the session's timers by one period, then reads the recorded calls, the desired status
 * or the reference count. The presence command is a recording function registered under the
 * service's own function name, and its result decides whether a request counts as accepted. The
 * object under test is made on demand, so a test can read a reference count or remove the
 * registration before it exists.
 */
#include "core/client/AutoAway.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/FunctionNames.h"
#include "core/api/Records.h"
#include "platform/foundation/IdleTime.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// One unit is 2^30 ns = 1,073,741,824 ns, about 1.07 s, so shifting an idle time right by 30 gives
// whole units. The 64-bit type matters: 400 * kUnit is about 4.3e11 and does not fit in 32 bits.
constexpr std::int64_t kUnit = std::int64_t{1} << 30;

class FakeIdleTime final : public platform::IdleTimeSource {
public:
    std::int64_t idleNanoseconds() override { return nanoseconds; }
    std::int64_t nanoseconds = 0;
};

// Stands in for the account command: records each call and, when it accepts, makes the
// status the account's desired one, as the real command does.
struct PresenceCommand {
    // Must be set before an accepted call, which passes it to VX_UpdateService. No reference is
    // taken here.
    ServiceHandle* service = nullptr;
    // Nonzero accepts. Zero refuses: the call is still recorded, but the desired status stays as
    // it was.
    std::size_t result = 1;
    std::vector<std::int32_t> calls;

    // The context is the pointer given at registration, so the PresenceCommand has to outlive its
    // registration. The argument points to the requested status as a 32-bit integer.
    static std::size_t Call(void* context, void* argument) {
        auto* const self = static_cast<PresenceCommand*>(context);
        const std::int32_t status = *static_cast<std::int32_t*>(argument);
        self->calls.push_back(status);
        if (self->result != 0) {
            VX_SERVICEDATA data{};
            data.uFlags = VX_SERVICEDATA::kDesiredOnlineStatus;
            data.nDesiredOnlineStatus = status;
            api::VX_UpdateService(self->service, &data);
        }
        return self->result;
    }
};

class AutoAwayTest : public qvtest::SessionTest {
protected:
    AutoAwayTest() {
        own_ = api::VX_GetMyService();
        // Online and wanting to be online is the state from which an idle account goes away, so
        // each test starts eligible.
        SetStatus(own_, 1, 1);
        command_.service = own_;
        name_ = api::ServiceFunctionName(own_, "SetPresenceStatus");
        // Registered before an AutoAway exists, so its first tick already finds the command.
        api::VX_RegisterFunction(name_.c_str(), &PresenceCommand::Call, &command_);
    }
    // The object under test, made and installed on the first call.
    AutoAway* makeAutoAway() {
        // Later calls return the same object; a new one is made only when the holder is empty or
        // its pointer is null.
        if (!autoAway_ || autoAway_->get() == nullptr) {
            autoAway_.emplace(std::make_unique<AutoAway>());
        }
        return autoAway_->get();
    }

    ~AutoAwayTest() override {
        // Automatic away goes first and restores through the presence command; the command's
        // registration goes with the data store.
        autoAway_.reset();
        session_.stop();
        api::VX_ReleaseService(own_);
    }

    // Writes both statuses directly, without the presence command, so command_.calls does not
    // grow. This is how a test plays a change that did not come from automatic away.
    static void SetStatus(ServiceHandle* service, std::int32_t online, std::int32_t desired) {
        VX_SERVICEDATA data{};
        data.uFlags = VX_SERVICEDATA::kOnlineStatus | VX_SERVICEDATA::kDesiredOnlineStatus;
        data.nOnlineStatus = online;
        data.nDesiredOnlineStatus = desired;
        api::VX_UpdateService(service, &data);
    }
    static std::int32_t Desired(ServiceHandle* service) {
        VX_SERVICEDATA data{};
        api::VX_GetServiceInfo(service, &data);
        return data.nDesiredOnlineStatus;
    }

    // One tick of the automatic away timer.
    void Tick() { timers_.advance(AutoAway::kTickMs); }
    // 400 units lie well past the threshold of 300, and the 2 units of Active() well below it.
    void Idle() { idle_.nanoseconds = 400 * kUnit; }
    void Active() { idle_.nanoseconds = 2 * kUnit; }

    FakeIdleTime idle_;
    ServiceHandle* own_ = nullptr;
    PresenceCommand command_;
    std::string name_;
    std::optional<fwk::Singleton<AutoAway>::Installed> autoAway_;

private:
    // Declared after idle_, so it is destroyed first and the source is unbound while it still
    // exists. The fixture's destructor body runs earlier still, so automatic away is gone before
    // the unbinding. A copy would unbind the source when it died, hence no copying.
    struct IdleBinding {
        explicit IdleBinding(platform::IdleTimeSource& source) { platform::bindIdleTime(&source); }
        ~IdleBinding() { platform::bindIdleTime(nullptr); }
        IdleBinding(const IdleBinding&) = delete;
        IdleBinding& operator=(const IdleBinding&) = delete;
    } boundIdle_{idle_};
};

// The shift rounds down: 300 * 2^30 - 1 = 322,122,547,199 ns still gives 299, which is not more
// than 299. INT64_MAX gives 2^33 - 1 units, whose low 32 bits are all ones; cut to a signed 32-bit
// value it would read as -1 and wrongly count as active.
TEST_F(AutoAwayTest, IdleThresholdIsMoreThan299Units) {
    const std::pair<std::int64_t, bool> cases[] = {
        {-1, false},              // the system cannot tell: active
        {0, false},               //
        {299 * kUnit, false},     // exactly 299 units
        {300 * kUnit - 1, false}, // still 299 after the shift
        {300 * kUnit, true},      // 300 units, about 322 s
        {INT64_MAX, true},        //
    };
    for (const auto& [nanoseconds, idle] : cases) {
        idle_.nanoseconds = nanoseconds;
        EXPECT_EQ(AutoAway::IsIdle(), idle) << nanoseconds;
    }
}

TEST_F(AutoAwayTest, GoingIdleSetsAwayAndComingBackSetsOnline) {
    // Taken before the object exists, as the baseline for the reference that an away entry holds.
    const std::uint32_t references = api::VX_GetRefCount(own_);
    AutoAway* const autoAway = makeAutoAway();
    EXPECT_EQ(timers_.activeCount(), 1U);

    Active();
    Tick();
    EXPECT_TRUE(command_.calls.empty());

    Idle();
    Tick();
    EXPECT_EQ(command_.calls, std::vector<std::int32_t>{AutoAway::kAway});
    EXPECT_EQ(Desired(own_), AutoAway::kAway);
    ASSERT_EQ(autoAway->AwayList().size(), 1U);
    // The entry maps the service to the status to restore, not to the one just set. It also holds
    // one reference on the service, which the next check sees as references + 1.
    EXPECT_EQ(autoAway->AwayList().begin()->second, AutoAway::kOnline);
    EXPECT_EQ(api::VX_GetRefCount(own_), references + 1);

    // Still idle and already away: nothing more.
    Tick();
    Tick();
    EXPECT_EQ(command_.calls.size(), 1U);

    Active();
    Tick();
    EXPECT_EQ(command_.calls, (std::vector<std::int32_t>{AutoAway::kAway, AutoAway::kOnline}));
    EXPECT_EQ(Desired(own_), AutoAway::kOnline);
    EXPECT_TRUE(autoAway->AwayList().empty());
    // Coming back removes the entry and gives its reference back.
    EXPECT_EQ(api::VX_GetRefCount(own_), references);
}

TEST_F(AutoAwayTest, OnlyOnlineAccountsThatWantOnlineGoAway) {
    AutoAway* const autoAway = makeAutoAway();
    Idle();
    // {online status, desired status}: offline, away by the user's own choice, busy.
    const std::pair<std::int32_t, std::int32_t> ineligible[] = {{0, 1}, {2, 2}, {5, 5}};
    // The user is idle throughout, so only the statuses can hold the command back. The pair {0, 1}
    // shows that wanting to be online is not enough while the account is offline.
    for (const auto& [online, desired] : ineligible) {
        SetStatus(own_, online, desired);
        Tick();
        EXPECT_TRUE(command_.calls.empty()) << online << "/" << desired;
        EXPECT_TRUE(autoAway->AwayList().empty());
    }
}

TEST_F(AutoAwayTest, TheSettingStopsGoingAwayButNotComingBack) {
    AutoAway* const autoAway = makeAutoAway();
    // Changed after the object was made, yet it counts on the next tick: the setting is not just
    // read once at construction.
    api::VX_SetSettingInt("Connection/AutoAway", 0);
    Idle();
    Tick();
    EXPECT_TRUE(command_.calls.empty());

    api::VX_SetSettingInt("Connection/AutoAway", 1);
    Tick();
    ASSERT_EQ(command_.calls.size(), 1U);

    // Turned off while away: the user is still restored on returning.
    api::VX_SetSettingInt("Connection/AutoAway", 0);
    Active();
    Tick();
    EXPECT_EQ(command_.calls.back(), AutoAway::kOnline);
    EXPECT_TRUE(autoAway->AwayList().empty());
}

TEST_F(AutoAwayTest, RefusedCommandsAreTriedAgainOnTheNextTick) {
    AutoAway* const autoAway = makeAutoAway();
    Idle();
    command_.result = 0; // connecting
    Tick();
    // The refused request was issued but left no entry, so the account is still eligible on the
    // next tick.
    EXPECT_TRUE(autoAway->AwayList().empty());
    command_.result = 1;
    Tick();
    EXPECT_EQ(autoAway->AwayList().size(), 1U);

    Active();
    command_.result = 0;
    // Online with away still desired is the state in which coming back issues the restore.
    SetStatus(own_, 1, AutoAway::kAway);
    Tick();
    // A refused restore keeps the entry; without it the next tick would not know what to restore.
    // The four calls at the end are away refused, away accepted, online refused, online accepted.
    EXPECT_EQ(autoAway->AwayList().size(), 1U);
    command_.result = 1;
    Tick();
    EXPECT_TRUE(autoAway->AwayList().empty());
    EXPECT_EQ(Desired(own_), AutoAway::kOnline);
    EXPECT_EQ(command_.calls, (std::vector<std::int32_t>{AutoAway::kAway, AutoAway::kAway,
                                                         AutoAway::kOnline, AutoAway::kOnline}));
}

TEST_F(AutoAwayTest, AStatusTheUserPickedWhileAwayIsLeftAlone) {
    const std::uint32_t references = api::VX_GetRefCount(own_);
    AutoAway* const autoAway = makeAutoAway();
    Idle();
    Tick();
    SetStatus(own_, 5, 5); // the user picked Busy
    Active();
    Tick();
    // The desired status is now 5 instead of kAway, so returning drops the entry and its reference
    // without issuing a second command.
    EXPECT_EQ(command_.calls, std::vector<std::int32_t>{AutoAway::kAway});
    EXPECT_EQ(Desired(own_), 5);
    EXPECT_TRUE(autoAway->AwayList().empty());
    EXPECT_EQ(api::VX_GetRefCount(own_), references);
}

TEST_F(AutoAwayTest, OtherServicesAreAskedWithTheirOwnStatusAndRecordedOnlyOnSuccess) {
    VX_SERVICEDATA record{};
    ServiceHandle* const other = api::VX_CreateService(&record);
    ASSERT_NE(other, nullptr);
    SetStatus(other, 1, 1);
    PresenceCommand otherCommand;
    otherCommand.service = other;
    const std::string otherName = api::ServiceFunctionName(other, "SetPresenceStatus");

    AutoAway* const autoAway = makeAutoAway();
    Idle();
    // Nothing registered for the other service: only the own one is entered.
    Tick();
    EXPECT_EQ(autoAway->AwayList().size(), 1U);
    EXPECT_EQ(autoAway->AwayList().count(own_), 1U);

    // Returning empties the list first, so the next idle tick starts afresh with both services
    // eligible.
    Active();
    Tick();
    api::VX_RegisterFunction(otherName.c_str(), &PresenceCommand::Call, &otherCommand);
    SetStatus(own_, 1, 1);
    Idle();
    Tick();
    // A service other than the own one is asked for kAwayOtherService, not kAway.
    EXPECT_EQ(otherCommand.calls, std::vector<std::int32_t>{AutoAway::kAwayOtherService});
    EXPECT_EQ(autoAway->AwayList().size(), 2U);
    // The registration holds the address of the local otherCommand, so it has to go before the
    // test returns. The away list goes next, while the other service still exists; the reset in
    // the fixture's destructor then finds nothing left to do.
    api::VX_UnregisterFunction(otherName.c_str());
    autoAway_.reset();
    // The store's list does not free its services when the store goes.
    api::VX_ReleaseService(other);
}

TEST_F(AutoAwayTest, WithoutThePresenceCommandNothingIsRecorded) {
    api::VX_UnregisterFunction(name_.c_str());
    AutoAway* const autoAway = makeAutoAway();
    Idle();
    Tick();
    EXPECT_TRUE(autoAway->AwayList().empty());
}

TEST_F(AutoAwayTest, DestroyingWhileAwayRestoresOnlineAndStopsTheTimer) {
    const std::uint32_t references = api::VX_GetRefCount(own_);
    makeAutoAway();
    Idle();
    Tick();
    ASSERT_EQ(Desired(own_), AutoAway::kAway);
    // The idle time still reads 400 units and no tick runs, so the restore can only come from the
    // destruction itself.
    autoAway_.reset();
    EXPECT_EQ(Desired(own_), AutoAway::kOnline);
    EXPECT_EQ(api::VX_GetRefCount(own_), references);
    EXPECT_EQ(timers_.activeCount(), 0U);
}

} // namespace
