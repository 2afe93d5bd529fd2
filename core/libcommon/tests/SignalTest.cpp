/*
 * Tests the signal and slot classes: who is called by an emission, in what order, what is counted,
 * and what happens when slots or the signal go away. Test slots connect on construction, record
 * their calls and can run an action in the middle of an emission. The later tests use those
 * actions to destroy slots, add slots, destroy the signal or emit again while Emit is still
 * running. A fake clock makes the recorded emission time predictable.
 */
#include "core/libcommon/Signal.h"

#include "tests/support/Bindings.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A slot that records its calls and runs an optional action inside them.
template <typename T>
class TestSlot final : public fwk::Slot<T> {
public:
    // The base constructor connects the slot at once. The log is borrowed, so it must live as long
    // as the slot can be called.
    TestSlot(fwk::Signal<T>& signal, bool early, std::vector<std::string>* log = nullptr,
             std::string name = {})
        : fwk::Slot<T>(signal, early), log_(log), name_(std::move(name)) {}

    void Invoke(T argument) override {
        ++calls;
        last = argument;
        if (log_) {
            log_->push_back(name_);
        }
        // The action comes last because it may destroy this slot. No member may be touched once it
        // has returned.
        if (action) {
            action();
        }
    }
    void OnSignalDestroyed() override { ++signalDestroyedCalls; }

    int calls = 0;
    int signalDestroyedCalls = 0;
    T last{};
    std::function<void()> action;

private:
    std::vector<std::string>* log_ = nullptr;
    std::string name_;
};

using VoidSlot = TestSlot<void*>;

class SignalTest : public ::testing::Test {
protected:
    qvtest::FakeClock clock{1000, 0};
    // Declared after the clock, so that the binding is gone before the clock it refers to is
    // destroyed.
    qvtest::ScopedClock clockBinding{clock};
};

TEST_F(SignalTest, EmissionWithoutSubscribersReturnsZeroAndKeepsTheTime) {
    fwk::Signal<void*> signal;
    // A new signal reports its creation time as its last emission, here second 1000. The empty
    // emission five seconds later must not change that.
    EXPECT_EQ(signal.LastEmission().Seconds(), 1000);
    clock.advanceMs(5000);
    EXPECT_EQ(signal.Emit(nullptr), 0u);
    EXPECT_EQ(signal.LastEmission().Seconds(), 1000);
}

TEST_F(SignalTest, EarlyOnlySubscribersAreCalledButNotCounted) {
    fwk::Signal<void*> signal;
    VoidSlot early(signal, true);
    clock.set(2000, 250);
    int value = 0;
    // A result of 0 means that no ordinary slot was counted, not that nobody was called. The early
    // slot ran, and that is enough to update the emission time.
    EXPECT_EQ(signal.Emit(&value), 0u);
    EXPECT_EQ(early.calls, 1);
    EXPECT_EQ(early.last, &value);
    EXPECT_EQ(signal.LastEmission().Seconds(), 2000);
    EXPECT_EQ(signal.LastEmission().Microseconds(), 250);
}

TEST_F(SignalTest, EarlySubscribersRunFirstAndOrdinaryOnesAreCounted) {
    fwk::Signal<void*> signal;
    std::vector<std::string> log;
    // Several of each, so address order cannot put an ordinary slot first by luck.
    std::vector<std::unique_ptr<VoidSlot>> slots;
    // The ordinary slot of each pair is connected first, so calling the slots in order of
    // connection would fail the test too.
    for (int i = 0; i < 4; ++i) {
        slots.push_back(std::make_unique<VoidSlot>(signal, false, &log, "ordinary"));
        slots.push_back(std::make_unique<VoidSlot>(signal, true, &log, "early"));
    }
    // Eight slots run, but the four early ones are left out of the count.
    EXPECT_EQ(signal.Emit(nullptr), 4u);
    ASSERT_EQ(log.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(log[i], i < 4 ? "early" : "ordinary") << i;
    }
}

TEST_F(SignalTest, DestroyedOrDisconnectedSlotsAreNotReached) {
    fwk::Signal<void*> signal;
    VoidSlot stays(signal, false);
    auto early = std::make_unique<VoidSlot>(signal, true);
    auto ordinary = std::make_unique<VoidSlot>(signal, false);
    VoidSlot removed(signal, false);
    // Destroying a slot takes it out of the signal without a Disconnect call. Of the four slots,
    // just one is left for the emission.
    early.reset();
    ordinary.reset();
    signal.Disconnect(&removed);
    signal.Disconnect(&removed); // not in the signal any more: ignored
    EXPECT_EQ(removed.AttachedSignal(), nullptr);
    EXPECT_EQ(signal.Emit(nullptr), 1u);
    EXPECT_EQ(stays.calls, 1);
    EXPECT_EQ(removed.calls, 0);
}

TEST_F(SignalTest, ConnectMovesASlotFromItsFormerSignal) {
    fwk::Signal<void*> first;
    fwk::Signal<void*> second;
    VoidSlot slot(first, false);
    // The move also turns the slot from ordinary to early, so the second signal returns 0 although
    // it calls the slot.
    second.Connect(slot, true);
    EXPECT_EQ(slot.AttachedSignal(), &second);
    EXPECT_EQ(first.Emit(nullptr), 0u);
    EXPECT_EQ(second.Emit(nullptr), 0u);
    EXPECT_EQ(slot.calls, 1);
}

TEST_F(SignalTest, DestroyedSignalLeavesItsSlotsDetached) {
    auto signal = std::make_unique<fwk::Signal<void*>>();
    VoidSlot early(*signal, true);
    auto ordinary = std::make_unique<VoidSlot>(*signal, false);
    VoidSlot disconnected(*signal, false);
    // A slot that has left the signal beforehand is not told of its end, unlike the two that are
    // still connected.
    signal->Disconnect(&disconnected);
    signal.reset();
    EXPECT_EQ(early.AttachedSignal(), nullptr);
    EXPECT_EQ(ordinary->AttachedSignal(), nullptr);
    EXPECT_EQ(early.signalDestroyedCalls, 1);
    EXPECT_EQ(ordinary->signalDestroyedCalls, 1);
    EXPECT_EQ(disconnected.signalDestroyedCalls, 0);
    // Destroying the slots now must not touch the dead signal (the sanitizer build checks).
    ordinary.reset();
}

TEST_F(SignalTest, SlotRemovedDuringAnEmissionIsNeverCalledByIt) {
    fwk::Signal<void*> signal;
    std::vector<std::unique_ptr<VoidSlot>> slots;
    for (int i = 0; i < 6; ++i) {
        // Three slots are early and three ordinary, so the slot that runs first destroys slots of
        // both groups while the emission is under way.
        slots.push_back(std::make_unique<VoidSlot>(signal, i % 2 == 0));
    }
    // Whichever slot runs first destroys all the others.
    int totalCalls = 0;
    for (auto& slot : slots) {
        VoidSlot* self = slot.get();
        slot->action = [&slots, &totalCalls, self] {
            ++totalCalls;
            for (auto& other : slots) {
                // The running slot spares itself, since its action is still looping over the
                // vector.
                if (other.get() != self) {
                    other.reset();
                }
            }
        };
    }
    signal.Emit(nullptr);
    EXPECT_EQ(totalCalls, 1);
}

TEST_F(SignalTest, SlotMayDestroyItselfDuringAnEmission) {
    fwk::Signal<void*> signal;
    std::vector<std::unique_ptr<VoidSlot>> slots;
    int calls = 0;
    for (int i = 0; i < 5; ++i) {
        slots.push_back(std::make_unique<VoidSlot>(signal, false));
        slots.back()->action = [&slots, &calls, i] {
            ++calls;
            // The index is captured by value, because i has moved on by the time the action runs.
            slots[static_cast<std::size_t>(i)].reset();
        };
    }
    // All five slots run, but none is counted, because each is gone when its call returns.
    EXPECT_EQ(signal.Emit(nullptr), 0u);
    EXPECT_EQ(calls, 5);
}

TEST_F(SignalTest, SlotAddedDuringAnEmissionJoinsForTheNextOne) {
    fwk::Signal<void*> signal;
    VoidSlot adder(signal, false);
    std::unique_ptr<VoidSlot> added;
    adder.action = [&] {
        // Without this check the second emission would replace the added slot, and its call count
        // would start again.
        if (!added) {
            added = std::make_unique<VoidSlot>(signal, true);
        }
    };
    signal.Emit(nullptr);
    EXPECT_LE(added->calls, 1); // whether this emission reaches it is left open
    const int before = added->calls;
    // The new slot is early, so the adder alone is counted, while the new slot's calls must still
    // go up by one.
    EXPECT_EQ(signal.Emit(nullptr), 1u);
    EXPECT_EQ(added->calls, before + 1);
}

TEST_F(SignalTest, SignalDestroyedByItsOwnSubscriberStopsTheEmission) {
    auto signal = std::make_unique<fwk::Signal<void*>>();
    std::vector<std::unique_ptr<VoidSlot>> slots;
    int calls = 0;
    for (int i = 0; i < 4; ++i) {
        slots.push_back(std::make_unique<VoidSlot>(*signal, i == 0));
        slots.back()->action = [&] {
            ++calls;
            // Destroys the signal while its Emit is still on the stack. Emit must notice this and
            // neither call another slot nor touch the signal again.
            signal.reset();
        };
    }
    signal->Emit(nullptr);
    EXPECT_EQ(calls, 1);
    // The slots that were not reached must be detached as well, or their destructors would use a
    // dead signal.
    for (const auto& slot : slots) {
        EXPECT_EQ(slot->AttachedSignal(), nullptr);
    }
}

TEST_F(SignalTest, NestedEmissionOfTheSameSignal) {
    fwk::Signal<void*> signal;
    VoidSlot a(signal, false);
    VoidSlot b(signal, false);
    int depth = 0;
    a.action = [&] {
        // Just the first call of a emits again. The inner emission reaches both slots and the
        // outer one still completes, so each slot runs twice and both emissions count two.
        if (depth++ == 0) {
            EXPECT_EQ(signal.Emit(nullptr), 2u);
        }
    };
    EXPECT_EQ(signal.Emit(nullptr), 2u);
    EXPECT_EQ(a.calls, 2);
    EXPECT_EQ(b.calls, 2);
}

TEST_F(SignalTest, StringSignalPassesTheLineToEverySlot) {
    fwk::Signal<std::string> signal;
    TestSlot<std::string> early(signal, true);
    TestSlot<std::string> ordinary(signal, false);
    EXPECT_EQ(signal.Emit("line\n"), 1u);
    EXPECT_EQ(early.last, "line\n");
    EXPECT_EQ(ordinary.last, "line\n");
}

} // namespace
