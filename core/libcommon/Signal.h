#pragma once

#include "core/libcommon/Time.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace fwk {

template <typename T>
class Signal;

// A subscriber of one signal. A concrete slot subscribes in its constructor (or is handed
// to Signal::Connect) and leaves its signal when it is destroyed.
template <typename T>
class Slot {
public:
    virtual ~Slot() {
        if (signal_) {
            signal_->Disconnect(this);
        }
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    // Called when the signal goes away first; the slot is already detached by then.
    virtual void OnSignalDestroyed() {}

    // What the subscriber does on an emission.
    virtual void Invoke(T argument) = 0;

    // The signal this slot is attached to, or null.
    [[nodiscard]] Signal<T>* AttachedSignal() const { return signal_; }

protected:
    Slot() = default;
    Slot(Signal<T>& signal, bool early) { signal.Connect(*this, early); }

private:
    friend class Signal<T>;
    Signal<T>* signal_ = nullptr;
};

// Calls its subscribers with one argument: the early set first, then the ordinary set, each
// in address order. Main thread only. Subscribers may join or leave, and the signal may be
// destroyed, from inside an emission: a slot that has left is never called afterwards, and
// a slot that joins during an emission is called by it only if its address lies after the
// slot being called.
template <typename T>
class Signal {
public:
    Signal() = default;
    ~Signal();
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    // Calls every subscriber; returns the number of ordinary subscribers (early ones are not
    // counted). With no subscribers at all it returns 0 and leaves LastEmission alone.
    std::uint64_t Emit(const T& argument);

    // Attaches the slot (to the early set when early is true), detaching it from any signal
    // it was in before: a slot is in at most one signal.
    void Connect(Slot<T>& slot, bool early);

    // Removes the slot from both sets; a slot in neither is ignored.
    void Disconnect(Slot<T>* slot);

    // When the last emission that reached a subscriber happened; the creation time before.
    [[nodiscard]] const Time& LastEmission() const { return lastEmission_; }

private:
    // One per running emission of this signal, on the emitter's stack, so that a signal
    // destroyed by one of its own subscribers can tell every emission under way to stop.
    struct Emission {
        Emission* outer = nullptr;
        bool signalDestroyed = false;
    };
    using SlotSet = std::set<Slot<T>*, std::less<>>;

    // Calls the set in address order, finding each next slot afresh so that removals and
    // additions during a call are honoured. False when the signal was destroyed meanwhile.
    static bool InvokeAll(SlotSet& set, const T& argument, const Emission& emission,
                          std::uint64_t& called);

    Time lastEmission_;
    SlotSet ordinary_;
    SlotSet early_;
    Emission* emissions_ = nullptr;
};

template <typename T>
Signal<T>::~Signal() {
    for (Emission* e = emissions_; e; e = e->outer) {
        e->signalDestroyed = true;
    }
    // One slot at a time: OnSignalDestroyed may destroy other slots, which then leave the
    // sets through Disconnect.
    for (SlotSet* set : {&ordinary_, &early_}) {
        while (!set->empty()) {
            Slot<T>* slot = *set->begin();
            set->erase(set->begin());
            slot->signal_ = nullptr;
            slot->OnSignalDestroyed();
        }
    }
}

template <typename T>
std::uint64_t Signal<T>::Emit(const T& argument) {
    if (ordinary_.empty() && early_.empty()) {
        return 0;
    }
    lastEmission_ = Time();
    Emission emission;
    emission.outer = emissions_;
    emissions_ = &emission;
    std::uint64_t earlyCalled = 0;
    std::uint64_t ordinaryCalled = 0;
    if (!InvokeAll(early_, argument, emission, earlyCalled) ||
        !InvokeAll(ordinary_, argument, emission, ordinaryCalled)) {
        // The signal is gone; touch none of its members.
        return ordinaryCalled;
    }
    emissions_ = emission.outer;
    return ordinary_.size();
}

template <typename T>
bool Signal<T>::InvokeAll(SlotSet& set, const T& argument, const Emission& emission,
                          std::uint64_t& called) {
    auto it = set.begin();
    while (it != set.end()) {
        Slot<T>* slot = *it;
        slot->Invoke(argument);
        ++called;
        if (emission.signalDestroyed) {
            return false;
        }
        // The slot may have left (or been destroyed); only its address is compared.
        it = set.upper_bound(slot);
    }
    return true;
}

template <typename T>
void Signal<T>::Connect(Slot<T>& slot, bool early) {
    if (slot.signal_) {
        slot.signal_->Disconnect(&slot);
    }
    (early ? early_ : ordinary_).insert(&slot);
    slot.signal_ = this;
}

template <typename T>
void Signal<T>::Disconnect(Slot<T>* slot) {
    if (!slot) {
        return;
    }
    const bool found = ordinary_.erase(slot) + early_.erase(slot) != 0;
    // A slot removed by hand must not reach back into this signal when it dies later.
    if (found && slot->signal_ == this) {
        slot->signal_ = nullptr;
    }
}

} // namespace fwk
