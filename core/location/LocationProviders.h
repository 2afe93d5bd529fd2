#pragma once

#include "core/libcommon/Singleton.h"
#include "core/location/ProviderRegistry.h"

namespace location {

// The process's position providers. A provider that started a refresh emits
// "Location/LPRefreshed" when its data is ready; the registry then emits
// "Location/LPRefreshComplete". The location plug-in makes and ends it.
class LocationProviders final : public fwk::Singleton<LocationProviders>,
                                public ProviderRegistry<ILocationProvider> {
public:
    static constexpr const char* kRefreshedEvent = "Location/LPRefreshed";
    static constexpr const char* kRefreshCompleteEvent = "Location/LPRefreshComplete";

    LocationProviders() : ProviderRegistry(kRefreshedEvent, kRefreshCompleteEvent) {}
};

} // namespace location
