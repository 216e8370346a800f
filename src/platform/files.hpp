// File primitives for the guarded configuration files and the installer's
// metadata file: no-follow inspection, bounded reads, exclusive creation with a
// flush, renames that do or do not replace. POSIX calls on Linux, Win32 on
// Windows; both must behave as written on each function. Included by features
// that touch the disk; tests wrap it to fail any one call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace zt::platform {

using Path = std::filesystem::path;

enum class EntryKind {
    File,
    Folder,
    Link,   // a symbolic link, junction, mount point or any other reparse point
    Other,  // a device, socket or pipe
};

struct EntryInfo {
    EntryKind kind = EntryKind::File;
    std::uint64_t size = 0;  // bytes, for files
};

// Who may read what we create. OwnerOnly files and folders hold the API key:
// mode 0600 / 0700 on POSIX; on Windows the folder's inherited ACL applies.
enum class Privacy { Inherit, OwnerOnly };

// A file created by create_new_file, open for writing. Closing it is the destructor.
class NewFile {
public:
    virtual ~NewFile() = default;
    virtual Outcome<void> write_all(std::string_view bytes) = 0;
    // Flushes the file's data to the disk (fsync / FlushFileBuffers).
    virtual Outcome<void> flush_to_disk() = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The entry itself, not a link's target (lstat / FILE_FLAG_OPEN_REPARSE_POINT).
    // No value when nothing exists there, including when a folder on the way is missing.
    virtual Outcome<std::optional<EntryInfo>> inspect(const Path& path) = 0;

    // The whole file. ErrorKind::TooLarge when it holds more than max_bytes.
    virtual Outcome<std::string> read_file(const Path& path, std::uint64_t max_bytes) = 0;

    // Creates the folder and every missing ancestor; folders that exist are left as they are.
    virtual Outcome<void> create_folders(const Path& path, Privacy privacy) = 0;

    // Creates a file that did not exist (O_EXCL / CREATE_NEW): an existing entry
    // is never opened and answers ErrorKind::AlreadyExists.
    virtual Outcome<std::unique_ptr<NewFile>> create_new_file(const Path& path, Privacy privacy) = 0;

    // Moves `from` onto `to`, replacing a file there, as one rename within a
    // volume. An existing target's permissions carry over to the new file.
    virtual Outcome<void> replace(const Path& from, const Path& to) = 0;

    // Renames `from` to `to` only when nothing exists at `to`; ErrorKind::AlreadyExists otherwise.
    virtual Outcome<void> rename_no_replace(const Path& from, const Path& to) = 0;

    // Deletes a file; ErrorKind::NotFound when it is already gone.
    virtual Outcome<void> remove_file(const Path& path) = 0;

    // Makes completed renames and creations in `folder` survive a power cut
    // (fsync of the folder on POSIX; nothing to do on Windows).
    virtual Outcome<void> flush_folder(const Path& folder) = 0;

    // Names of the entries in a folder, in no particular order.
    virtual Outcome<std::vector<std::string>> list_folder(const Path& folder) = 0;
};

}  // namespace zt::platform
