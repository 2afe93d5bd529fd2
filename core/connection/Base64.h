#pragma once

#include <cstddef>
#include <string>

namespace fwk {

// Standard base64 (RFC 4648) with "=" padding; no bytes give an empty text.
[[nodiscard]] std::string Base64Encode(const void* data, std::size_t length);

} // namespace fwk
