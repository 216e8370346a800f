// A path spelling taken apart into prefix, root and names, in the Windows or the
// POSIX form. Pure; shared by the path rule of the guarded files and the Codex
// folder comparison. Included by those two sources and their tests only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sync/guarded_files.hpp"

namespace zt::sync {

enum class PrefixKind {
    None,
    Disk,          // "C:"
    Unc,           // "\\server\share"
    Device,        // "\\.\name" (also "\\?\" written with any separator, which Windows normalises)
    Verbatim,      // "\\?\name"
    VerbatimDisk,  // "\\?\C:"
    VerbatimUnc,   // "\\?\UNC\server\share"
};

struct PathParts {
    PrefixKind prefix_kind = PrefixKind::None;
    // What identifies the prefix: the upper-case drive letter, "server\share"
    // or the device name. Empty when there is no prefix.
    std::string prefix;
    bool has_root = false;  // a separator after the prefix, or one implied by it
    // The names in order, without empty names (repeated or trailing separators)
    // and, outside verbatim paths, without "." names.
    std::vector<std::string_view> names;

    friend bool operator==(const PathParts&, const PathParts&) = default;
};

// The views in `names` point into `path`, which must outlive the result.
PathParts split_path(std::string_view path, PathStyle style);

}  // namespace zt::sync
