// Where the running program's own executable file lies: /proc/self/exe on
// Linux, GetModuleFileNameW on Windows. Included by composition roots, which
// hand it to the installer.
#pragma once

#include "platform/files.hpp"

namespace zt::platform {

// The absolute path of this process's executable file.
Outcome<Path> own_executable_path();

}  // namespace zt::platform
