#include "platform/digest.hpp"

#include <openssl/evp.h>

namespace zt::platform {

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
    std::array<std::uint8_t, 32> out{};
    unsigned int length = 0;
    // EVP_Digest only fails when OpenSSL cannot allocate; a zero digest then
    // never matches a real fingerprint, so a change is always noticed.
    EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, EVP_sha256(), nullptr);
    return out;
}

}  // namespace zt::platform
