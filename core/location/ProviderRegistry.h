#pragma once

#include "core/api/ApiEvents.h"
#include "core/api/ScopedSubscription.h"
#include "core/location/LocationProviderInterfaces.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace location {

// The providers of one kind, switched on and off together, and a refresh of all of them whose
// end is announced as a named event: at once when no provider started gathering, else when
// as many "refreshed" events came as providers started. Main thread only.
template <class Provider>
class ProviderRegistry {
public:
    using Providers = std::vector<std::shared_ptr<Provider>>;

    ProviderRegistry(const char* refreshedEvent, const char* completeEvent)
        : completeEvent_(completeEvent), refreshed_(api::ScopedSubscription::Event(
                                             refreshedEvent, [this] { OnProviderRefreshed(); })) {}
    virtual ~ProviderRegistry() = default;
    ProviderRegistry(const ProviderRegistry&) = delete;
    ProviderRegistry& operator=(const ProviderRegistry&) = delete;

    // Appends a provider; the registry keeps it alive while it lists it.
    void Add(std::shared_ptr<Provider> provider) { providers_.push_back(std::move(provider)); }
    [[nodiscard]] const Providers& List() const { return providers_; }

    // Asks every enabled, available provider to refresh, in list order, and counts those that
    // started. With none started, the completion event comes before this returns.
    void RefreshAll() {
        pending_ = 0;
        // A copy: a provider may announce its data from inside Refresh.
        const Providers providers = providers_;
        for (const std::shared_ptr<Provider>& provider : providers) {
            if (provider != nullptr && IsOn(*provider) && provider->IsAvailable() &&
                provider->Refresh()) {
                ++pending_;
            }
        }
        if (pending_ == 0) {
            RefreshComplete();
        }
    }

    void EnableAll() {
        for (const std::shared_ptr<Provider>& provider : providers_) {
            if (provider != nullptr) {
                provider->Enable();
            }
        }
    }

    void DisableAll() {
        for (const std::shared_ptr<Provider>& provider : providers_) {
            if (provider != nullptr) {
                provider->Disable();
            }
        }
    }

    // Announces the end of a refresh.
    void RefreshComplete() { (void)api::VX_EmitEvent(completeEvent_, nullptr); }

    [[nodiscard]] std::int32_t Pending() const { return pending_; }

private:
    // The beacon providers' flag, or the location providers' own answer.
    static bool IsOn(const IBeaconProvider& provider) { return provider.enabled; }
    static bool IsOn(const ILocationProvider& provider) { return provider.IsEnabled(); }

    void OnProviderRefreshed() {
        --pending_;
        if (pending_ <= 0) {
            RefreshComplete();
        }
    }

    const char* completeEvent_;
    Providers providers_;
    std::int32_t pending_ = 0;
    // Last, so that it ends before what its callable uses.
    api::ScopedSubscription refreshed_;
};

} // namespace location
