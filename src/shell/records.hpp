// Result records of the shell's commands, serialised with their fields in order.
#pragma once

#include <optional>
#include <string>

#include "base/json.hpp"

namespace zt {

struct SettingsStatus {
    bool configured = false;
    std::optional<std::string> masked_key;

    OrderedJson to_json() const;
};

struct CommandOutcome {
    std::string message;
    std::optional<std::string> masked_key;

    OrderedJson to_json() const;
};

}  // namespace zt
