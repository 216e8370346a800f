// The metadata file's bytes as the build embedded them from
// ZT_PACKAGE_MANAGER_METADATA. Only builds configured with that file (every
// Windows build) have this library; included by the Windows composition root.
#pragma once

#include <string_view>

namespace zt::installer {

std::string_view held_metadata_file();

}  // namespace zt::installer
