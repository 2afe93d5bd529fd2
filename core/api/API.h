#pragma once

#include "core/libcommon/Singleton.h"

namespace Q {

// The domain model's api singleton; it holds no state of its own.
class API final : public fwk::Singleton<API> {
public:
    API() = default;
};

} // namespace Q
