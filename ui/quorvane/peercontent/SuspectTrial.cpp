#include "ui/quorvane/peercontent/SuspectTrial.h"

#include <algorithm>
#include <utility>

namespace peercontent {

SuspectTrial::Verdict SuspectTrial::rendererEnded(const std::vector<Id>& fresh,
                                                  const std::vector<Id>& live, bool /*ranAway*/) {
    Verdict verdict;
    if (asText_) {
        return verdict;
    }
    std::vector<Id> suspects;
    const auto suspect = [&suspects](Id id) {
        if (id != 0 && std::find(suspects.begin(), suspects.end(), id) == suspects.end()) {
            suspects.push_back(id);
        }
    };
    // The one on trial ran with the fresh ones, if any.
    const Id tried = std::exchange(onTrial_, 0);
    suspect(tried);
    for (const Id id : fresh) {
        if (std::find(live.begin(), live.end(), id) != live.end()) {
            suspect(id);
        }
    }
    // Nothing came lately: any piece that ran may be the one, as a script that waited before
    // it ran away, or a picture whose decode ended the renderer long after its row came. Set
    // aside, they convict nobody; the page comes back with everything else.
    if (suspects.empty()) {
        for (const Id id : live) {
            suspect(id);
        }
    }
    // Only a trial convicts: the piece that ran alone on trial when the renderer ended. A
    // piece that merely arrived at the wrong moment stands its trial first.
    if (tried != 0 && suspects.size() == 1) {
        verdict.withhold = suspects;
        endsInARow_ = 0;
        return verdict;
    }
    if (++endsInARow_ > kMaxEndsInARow) {
        asText_ = true;
        setAside_.clear();
        verdict.asText = true;
        return verdict;
    }
    for (const Id id : suspects) {
        if (!isSetAside(id)) {
            setAside_.push_back(id);
        }
    }
    verdict.setAside = std::move(suspects);
    return verdict;
}

SuspectTrial::Id SuspectTrial::pageQuiet() {
    const Id cleared = std::exchange(onTrial_, 0);
    if (setAside_.empty()) {
        // Every suspect stood its trial and none ran away: whatever ended the renderer before
        // was none of them, and says nothing about the next end.
        if (cleared != 0) {
            endsInARow_ = 0;
        }
        return 0;
    }
    onTrial_ = setAside_.front();
    setAside_.pop_front();
    return onTrial_;
}

void SuspectTrial::forget(Id id) {
    setAside_.erase(std::remove(setAside_.begin(), setAside_.end(), id), setAside_.end());
    if (onTrial_ == id) {
        onTrial_ = 0;
    }
}

bool SuspectTrial::isSetAside(Id id) const {
    return std::find(setAside_.begin(), setAside_.end(), id) != setAside_.end();
}

} // namespace peercontent
