#pragma once

#include "core/api/Object.h"
#include "core/api/Service.h"
#include "core/libcommon/Signal.h"

#include <cstdint>
#include <vector>

namespace Q {

class ContactableObserver;

// What contacts and groups share: the owning account, the server id, the avatar, the
// reputation, and change notification to a signal and to observers.
class Contactable : public Object {
public:
    // Releases the service.
    ~Contactable() override;

    [[nodiscard]] virtual bool isGroup() const = 0;

    // The owning account's service handle; the object holds one reference of it.
    [[nodiscard]] ServiceHandle* service() const { return service_; }
    void setService(ServiceHandle* service);

    // 0 below 100 points, else floor(log2(points / 100)) + 1.
    [[nodiscard]] int reputationLevel() const;
    // The fractional part of log2(points / 100) from 100 points on; 0 below.
    [[nodiscard]] double reputationProgress() const;

    // Emitted with the object on every change.
    [[nodiscard]] fwk::Signal<void*>& changed() { return changed_; }

    // The observer list does not own its members; adding twice gets two calls, removing
    // takes every entry of the observer.
    void addObserver(ContactableObserver* observer);
    void removeObserver(ContactableObserver* observer);
    [[nodiscard]] const std::vector<ContactableObserver*>& observers() const { return observers_; }

    // The changed signal, then every observer, then (contacts only) "contact.changed".
    void notifyChanged();
    // Every observer (avatar first, then change), then the changed signal, then
    // (contacts only) "contact.changed".
    void notifyAvatarChanged();

    long long id = 0;
    int avatarId = 0;
    bool hasAvatar = false;
    std::uint64_t reputation = 0;

protected:
    Contactable() = default;

private:
    void emitChanged();
    void emitContactChanged();
    template <typename Tell>
    void tellObservers(Tell tell);

    ServiceHandle* service_ = nullptr;
    fwk::Signal<void*> changed_;
    std::vector<ContactableObserver*> observers_;
};

} // namespace Q
