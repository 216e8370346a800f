// Placing the package manager's metadata file, Microsoft.Management.Deployment.winmd,
// beside the executable, where the Windows Runtime looks for the types of an
// out-of-process server. Included by the installer's entry and its tests.
#pragma once

#include <string_view>

#include "base/result.hpp"
#include "platform/files.hpp"

namespace zt::installer {

inline constexpr std::string_view kMetadataFileName = "Microsoft.Management.Deployment.winmd";

// Makes sure `folder` holds the metadata file with exactly the bytes `held`.
// An entry already there is accepted only when it is a plain file with those
// bytes and is never replaced or changed; a missing one is written to a new
// temporary file (".tmp" and six random letters or digits), flushed, and
// renamed without replacing, so another copy of the program placing the same
// file at the same moment is safe: the loser examines the winner's file.
// Messages: the six "ZT 安装组件" messages.
Result<void> place_metadata_file(platform::FileSystem& files, const platform::Path& folder, std::string_view held);

}  // namespace zt::installer
