#include "sync/restore_backup.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "sync/cc_switch_db.hpp"
#include "sync/config_paths.hpp"
#include "sync/guarded_files.hpp"
#include "sync/sync_messages.hpp"

namespace zt::sync {
namespace {

using platform::Path;

// Only the CC Switch folder's paths matter here; the Codex folder of a set is
// whatever its manifest recorded, since "CODEX_HOME" may have changed since.
ConfigPaths cc_switch_paths(const Path& home) { return config_paths(home, home / ".codex"); }

// A manifest lives in a folder only its owner can write; still, what it names
// is about to be overwritten or deleted, so it must name the sync's own four
// files: the two in this home's CC Switch folder exactly, and config.toml and
// the catalog side by side in one absolute folder.
bool names_the_planned_files(const BackupManifest& manifest, const ConfigPaths& paths) {
    const auto& f = manifest.files;
    for (std::size_t i = 0; i < kPlannedFileCount; ++i)
        if (f[i].path.filename() != Path(planned_file_name(i)))
            return false;
    return f[0].path.is_absolute() && f[0].path.parent_path() == f[1].path.parent_path() &&
           f[2].path == paths.settings && f[3].path == paths.state;
}

// The set as it will be put back: each file's old content (or its absence).
struct ReadSet {
    std::array<FileSnapshot, kPlannedFileCount> files;
    bool has_database = false;
};

Result<ReadSet> read_set(platform::FileSystem& files, const ConfigPaths& paths, const Path& folder) {
    RETURN_IF_ERROR(check_config_path(files, folder));
    ASSIGN_OR_RETURN(std::optional<std::string> manifest_bytes,
                     read_existing_file(files, folder / kBackupManifestName));
    if (!manifest_bytes) {
        auto seen = files.inspect(folder);
        if (seen && !seen->has_value())
            return fail(msg::kBackupNotFound);
        return fail(msg::kBackupIncomplete);
    }
    std::optional<BackupManifest> manifest = backup_manifest_from_bytes(*manifest_bytes);
    if (!manifest || !names_the_planned_files(*manifest, paths))
        return fail(msg::kBackupIncomplete);

    ReadSet set;
    for (std::size_t i = 0; i < kPlannedFileCount; ++i) {
        const auto& entry = manifest->files[i];
        set.files[i] = FileSnapshot{entry.path, std::nullopt, planned_file_privacy(i)};
        if (!entry.existed)
            continue;
        ASSIGN_OR_RETURN(set.files[i].content, read_existing_file(files, folder / backup_copy_name(i)));
        if (!set.files[i].content)
            return fail(msg::kBackupIncomplete);
    }
    set.has_database = manifest->database;
    if (set.has_database) {
        RETURN_IF_ERROR(check_config_path(files, folder / kBackupDatabaseName));
        auto seen = files.inspect(folder / kBackupDatabaseName);
        if (!seen || !seen->has_value() || (*seen)->kind != platform::EntryKind::File)
            return fail(msg::kBackupIncomplete);
    }
    return set;
}

// The state the restore is about to change, each file read the guarded way.
Result<std::array<FileSnapshot, kPlannedFileCount>> read_present(platform::FileSystem& files,
                                                                 const std::array<FileSnapshot, kPlannedFileCount>& set) {
    std::array<FileSnapshot, kPlannedFileCount> present;
    for (std::size_t i = 0; i < kPlannedFileCount; ++i) {
        ASSIGN_OR_RETURN(std::optional<std::string> content, read_existing_file(files, set[i].path));
        present[i] = FileSnapshot{set[i].path, std::move(content), set[i].privacy};
    }
    return present;
}

// Writes each file of the set in order and stops at the first failure, whose
// message it answers. A file that did not exist is deleted; already gone is fine.
Result<void> write_set(platform::FileSystem& files, const std::array<FileSnapshot, kPlannedFileCount>& set) {
    for (const FileSnapshot& file : set) {
        if (file.content) {
            RETURN_IF_ERROR(replace_file_atomically(files, file.path, *file.content, file.privacy));
            continue;
        }
        if (!put_back(files, std::span<const FileSnapshot>(&file, 1)))
            return fail(msg::kBackupFileNotRemoved);
    }
    return {};
}

Unexpected<Message> undo_after(platform::FileSystem& files, std::span<const FileSnapshot> present, Message cause) {
    if (!put_back(files, present))
        return fail(msg::kBackupRestoreIncomplete);
    return Unexpected<Message>{std::move(cause)};
}

}  // namespace

Result<std::vector<BackupSetInfo>> list_backup_sets(platform::FileSystem& files, const Path& home) {
    const ConfigPaths paths = cc_switch_paths(home);
    RETURN_IF_ERROR(check_config_path(files, paths.backup_root));
    auto root = files.inspect(paths.backup_root);
    if (!root)
        return fail(msg::kBackupsUnreadable);
    if (!root->has_value())
        return std::vector<BackupSetInfo>{};
    auto names = files.list_folder(paths.backup_root);
    if (!names)
        return fail(msg::kBackupsUnreadable);

    std::vector<BackupSetInfo> sets;
    for (const std::string& name : *names) {
        std::optional<std::int64_t> time = backup_set_time(name);
        if (!time)
            continue;
        // A set that cannot be read is not offered; it stays on disk untouched.
        auto manifest_bytes = read_existing_file(files, paths.backup_root / name / kBackupManifestName);
        if (!manifest_bytes || !*manifest_bytes)
            continue;
        std::optional<BackupManifest> manifest = backup_manifest_from_bytes(**manifest_bytes);
        if (!manifest)
            continue;
        sets.push_back({name, *time, manifest->made_by});
    }
    std::sort(sets.begin(), sets.end(),
              [](const BackupSetInfo& a, const BackupSetInfo& b) { return a.time_ns > b.time_ns; });
    return sets;
}

Result<std::string> restore_backup_set(platform::FileSystem& files, const platform::Clock& clock, const Path& home,
                                       std::string_view name) {
    const ConfigPaths paths = cc_switch_paths(home);
    if (!backup_set_time(name))
        return fail(msg::kBackupNotFound);
    const Path folder = paths.backup_root / std::string(name);
    ASSIGN_OR_RETURN(ReadSet set, read_set(files, paths, folder));
    ASSIGN_OR_RETURN(auto present, read_present(files, set.files));

    // The database is opened only when there is something to do in it:
    // opening creates the file, and a restore must not leave an empty
    // database where there was none.
    RETURN_IF_ERROR(check_config_path(files, paths.database));
    auto seen = files.inspect(paths.database);
    const bool database_exists = seen && seen->has_value();
    std::optional<CcSwitchDatabase> database;
    if (database_exists || set.has_database) {
        ASSIGN_OR_RETURN(CcSwitchDatabase opened, CcSwitchDatabase::open(files, paths.database));
        database.emplace(std::move(opened));
    }

    // The present state first, so that this restore can itself be undone.
    ASSIGN_OR_RETURN(Path undo_set, write_backup_set(files, clock, paths.backup_root, present,
                                                     database_exists ? &*database : nullptr, BackupMadeBy::Restore));

    if (auto written = write_set(files, set.files); !written)
        return undo_after(files, present, std::move(written).error());

    // The database last: one atomic step that decides the restore, as the
    // commit decides a sync.
    if (database) {
        auto restored = set.has_database ? database->restore_from(folder / kBackupDatabaseName)
                                         : database->remove_provider();
        if (!restored)
            return undo_after(files, present, std::move(restored).error());
    }
    return undo_set.filename().string();
}

}  // namespace zt::sync
