// Finding an installed program the way the system's shell does, by name in the
// folders of a PATH value. Included by the Linux installer layer and its tests.
#pragma once

#include <optional>
#include <string_view>

#include "platform/files.hpp"

namespace zt::platform {

// The first file called `name` in the folders of `search_path` that this user
// may run: links followed, a regular file with execute permission. Folders are
// separated by ':' on POSIX and ';' on Windows. Empty and relative entries are
// skipped: they mean "the current folder", and what we would find there
// depends on where the program happened to be started.
std::optional<Path> find_program_on_path(std::string_view name, std::string_view search_path);

}  // namespace zt::platform
