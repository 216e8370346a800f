// The Linux environment. Included by composition roots and contract tests only.
#pragma once

#include "platform/environment.hpp"

namespace zt::platform {

class LinuxEnvironment final : public Environment {
public:
    std::optional<std::string> get(std::string_view name) const override;
    std::optional<std::filesystem::path> home_folder() const override;
};

}  // namespace zt::platform
