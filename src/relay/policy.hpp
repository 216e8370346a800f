// The relay's client configuration as the program holds it (Policy) and the
// record of the last completed sync (SavedState). Included by the relay client,
// the Codex configuration writer and the sync.
#pragma once

#include <cstdint>
#include <string>

#include "base/json.hpp"

namespace zt {

struct Policy {
    std::uint32_t schema = 0;
    std::string service_url;
    std::string codex_base_url;
    std::string default_model;
    Json catalog;  // kept whole; objects are maps sorted by member name
    std::string revision;

    friend bool operator==(const Policy&, const Policy&) = default;
};

struct SavedState {
    std::string key_fingerprint;  // 64 lower-case hexadecimal digits
    Policy policy;

    friend bool operator==(const SavedState&, const SavedState&) = default;
};

}  // namespace zt
