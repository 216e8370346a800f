// The build's fixed settings as the composition root hands them down. Each
// executable variant compiles this against its own generated identity header.
#pragma once

#include <string>

#include "main/services.hpp"
#include "zt/build_identity.hpp"

namespace zt {

inline BuildSettings build_settings_from_identity() {
    return BuildSettings{
        std::string(identity::kProductName),
        std::string(identity::kVersion),
        std::string(identity::kApplicationId),
        std::string(identity::kUserAgent),
        std::string(identity::kServiceUrl),
        std::string(identity::kRootCertificatesPem, identity::kRootCertificatesPemSize),
    };
}

}  // namespace zt
