// POSIX files. Included by composition roots and contract tests only.
#pragma once

#include "platform/files.hpp"

namespace zt::platform {

// Implements each FileSystem operation for POSIX; every result comes back as an Outcome, so a
// failure is a value the caller must check.
class PosixFileSystem final : public FileSystem {
public:
    Outcome<std::optional<EntryInfo>> inspect(const Path& path) override;
    Outcome<std::string> read_file(const Path& path, std::uint64_t max_bytes) override;
    Outcome<void> create_folders(const Path& path, Privacy privacy) override;
    // The caller takes sole ownership of the returned NewFile through the unique_ptr.
    Outcome<std::unique_ptr<NewFile>> create_new_file(const Path& path, Privacy privacy) override;
    Outcome<void> replace(const Path& from, const Path& to) override;
    Outcome<void> rename_no_replace(const Path& from, const Path& to) override;
    Outcome<void> remove_file(const Path& path) override;
    Outcome<void> flush_folder(const Path& folder) override;
    Outcome<std::vector<std::string>> list_folder(const Path& folder) override;
};

}  // namespace zt::platform
