// SHA-256 (FIPS 180-4). OpenSSL on Linux, CNG on Windows. Included by the relay
// client for key fingerprints.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zt::platform {

std::array<std::uint8_t, 32> sha256(std::string_view bytes);

}  // namespace zt::platform
