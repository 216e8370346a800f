// An environment made of a map, with a home folder of the test's choosing.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/environment.hpp"

namespace zt::testing {

class MapEnvironment final : public platform::Environment {
public:
    std::map<std::string, std::string, std::less<>> values;
    std::optional<std::filesystem::path> home;

    std::optional<std::string> get(std::string_view name) const override {
        auto it = values.find(name);
        if (it == values.end())
            return std::nullopt;
        return it->second;
    }
    std::optional<std::filesystem::path> home_folder() const override { return home; }
};

}  // namespace zt::testing
