// Backup sets: the folders under "zentrel-backups" that keep the files and the
// database as they were before a sync or a restore changed them, and the
// manifest that tells a complete set from a half-written one. Included by the
// sync transaction and by the restore of a backup set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"

namespace zt::sync {

class CcSwitchDatabase;

// Written last into every set; a set without it, or with the empty file that
// claims the folder, was cut short and is never offered for a restore.
inline constexpr const char* kBackupManifestName = "zentrel-backup.json";
// The online copy of CC Switch's database inside a set.
inline constexpr const char* kBackupDatabaseName = "cc-switch.db";

// The four files of a sync, always in this order; the order is that of
// reading, backing up, writing and restoring, and a set's copy of file i is
// named "i.bak".
inline constexpr std::size_t kPlannedFileCount = 4;

// "config.toml", "zentrel-models.json", "settings.json", "zentrel-state.json".
std::string_view planned_file_name(std::size_t index);

// Who may read planned file `index` when we create it: config.toml and the
// state file hold the API key (or its fingerprint and the relay's catalog) and
// are the owner's only; the catalog and CC Switch's settings are not secret.
platform::Privacy planned_file_privacy(std::size_t index);

// "i.bak".
std::string backup_copy_name(std::size_t index);

// One file as it stood before a change: its content, or no value when it did
// not exist. `privacy` is how the file is created if putting it back has to
// create it.
struct FileSnapshot {
    platform::Path path;
    std::optional<std::string> content;
    platform::Privacy privacy = platform::Privacy::Inherit;
};

enum class BackupMadeBy { Sync, Restore };

struct BackupManifest {
    struct Entry {
        std::size_t index = 0;
        platform::Path path;
        bool existed = false;  // whether "i.bak" holds its old content
    };
    std::vector<Entry> files;  // exactly kPlannedFileCount, entry i with index i
    bool database = false;     // whether the set holds "cc-switch.db"
    BackupMadeBy made_by = BackupMadeBy::Sync;
};

// The manifest's written form (the JSON file form, paths as UTF-8 text). No
// value when a path is not valid Unicode.
std::optional<std::string> backup_manifest_bytes(const BackupManifest& manifest);

// No value when the bytes are not a complete manifest of kPlannedFileCount
// entries in index order (the empty placeholder included).
std::optional<BackupManifest> backup_manifest_from_bytes(std::string_view bytes);

// A set's name: the clock's nanoseconds since 1970 in decimal, no leading
// zeros. No value for any other text (so a name can never climb out of the
// backup folder).
std::optional<std::int64_t> backup_set_time(std::string_view name);

// Makes a new set under `backup_root`: reads the clock (a time before 1970:
// "系统时间异常。"), creates the set folder readable by its owner only under a
// name no earlier set has used, writes the old content of every snapshot that
// has one as "i.bak" (i its position in `snapshots`), the online copy of
// `database` when one is given, and the manifest last. Answers the set's
// folder. Messages: "系统时间异常。"; those of check_config_path;
// "无法备份已有配置。"; those of replace_file_atomically; that of backup_database.
Result<platform::Path> write_backup_set(platform::FileSystem& files, const platform::Clock& clock,
                                        const platform::Path& backup_root, std::span<const FileSnapshot> snapshots,
                                        CcSwitchDatabase* database, BackupMadeBy made_by);

// Puts every snapshot back, in order, each attempted whatever happened to the
// others: a file that did not exist is deleted (one already gone counts as put
// back), any other gets its old content through replace_file_atomically.
// False when any of them failed.
bool put_back(platform::FileSystem& files, std::span<const FileSnapshot> snapshots);

}  // namespace zt::sync
