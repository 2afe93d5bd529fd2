#pragma once

#include "core/libcommon/VexilonObject.h"

namespace vexilon {

enum class InflateResult {
    NotCompressed, // "Compression" is not 1: the body is left as it is
    Inflated,      // the body now holds the "os" bytes it promised
    Failed,        // a bad "os", a broken stream or a size other than promised: body unchanged
};

// Inflates a body sent with "Compression" 1 (zlib stream format; "os" the plain size). The
// size is checked before anything is reserved, and the result against both zlib's answer
// and the promised size; a failure is logged.
[[nodiscard]] InflateResult InflateBody(fwk::VexilonPacket& packet);

} // namespace vexilon
