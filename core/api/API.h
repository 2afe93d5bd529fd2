#pragma once

#include "core/libcommon/Singleton.h"

namespace Q {

// The domain model's api singleton; it holds no state of its own.
class API final : public fwk::Singleton<API> {
private:
    friend class fwk::Singleton<API>;
    API() = default;
};

} // namespace Q
