#pragma once

#include "core/libcommon/Singleton.h"
#include "core/location/ProviderRegistry.h"

namespace location {

// The process's beacon providers. A provider that started a refresh emits
// "Location/BPRefreshed" when its data is ready; the registry then emits
// "Location/BPRefreshComplete". The location plug-in makes and ends it.
class BeaconProviders final : public fwk::Singleton<BeaconProviders>,
                              public ProviderRegistry<IBeaconProvider> {
public:
    static constexpr const char* kRefreshedEvent = "Location/BPRefreshed";
    static constexpr const char* kRefreshCompleteEvent = "Location/BPRefreshComplete";

    BeaconProviders() : ProviderRegistry(kRefreshedEvent, kRefreshCompleteEvent) {}
};

} // namespace location
