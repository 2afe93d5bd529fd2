#include "core/api/Contactable.h"

#include "core/api/ApiServices.h"
#include "core/api/ContactableObserver.h"
#include "core/api/Data.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Q {

Contactable::~Contactable() {
    setService(nullptr);
}

void Contactable::setService(ServiceHandle* service) {
    ServiceHandle* const old = service_;
    service_ = api::VX_RetainService(service);
    api::VX_ReleaseService(old);
}

int Contactable::reputationLevel() const {
    // floor(log2(points / 100)) equals the bit width of the whole hundreds less one.
    const std::uint64_t hundreds = reputation / 100;
    return hundreds == 0 ? 0 : std::bit_width(hundreds);
}

double Contactable::reputationProgress() const {
    if (reputation < 100) {
        return 0.0;
    }
    const double exponent = std::log2(static_cast<double>(reputation) / 100.0);
    return exponent - std::floor(exponent);
}

void Contactable::addObserver(ContactableObserver* observer) {
    if (observer != nullptr) {
        observers_.push_back(observer);
    }
}

void Contactable::removeObserver(ContactableObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

template <typename Tell>
void Contactable::tellObservers(Tell tell) {
    // Observers may add or remove themselves or others while being told: walk a snapshot
    // and skip those that have left meanwhile.
    const std::vector<ContactableObserver*> snapshot = observers_;
    for (ContactableObserver* observer : snapshot) {
        if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
            tell(observer);
        }
    }
}

void Contactable::emitChanged() {
    void* const self = this;
    changed_.Emit(self);
}

void Contactable::emitContactChanged() {
    if (!isGroup()) {
        void* const self = this;
        vexilon::Data::Instance()->GetSignal("contact.changed")->Emit(self);
    }
}

void Contactable::notifyChanged() {
    // A subscriber may release the last outside reference.
    const Retained alive(this);
    emitChanged();
    tellObservers([this](ContactableObserver* observer) { observer->contactableDidChange(this); });
    emitContactChanged();
}

void Contactable::notifyAvatarChanged() {
    const Retained alive(this);
    tellObservers([this](ContactableObserver* observer) {
        observer->contactableDidChangeAvatar(this);
        // The avatar call may have taken the observer off the list.
        if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
            observer->contactableDidChange(this);
        }
    });
    emitChanged();
    emitContactChanged();
}

} // namespace Q
