// The process environment and the current user's home folder. Included by
// features that read "CODEX_HOME", "SystemRoot", the PATH or the home folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zt::platform {

class Environment {
public:
    virtual ~Environment() = default;

    // The variable's value, or no value when it is not set (an empty value is set).
    virtual std::optional<std::string> get(std::string_view name) const = 0;

    // The current user's home folder: the known folder Profile on Windows; on
    // Linux $HOME, or the passwd entry's home when $HOME is unset. No value when
    // neither can be found.
    virtual std::optional<std::filesystem::path> home_folder() const = 0;
};

}  // namespace zt::platform
