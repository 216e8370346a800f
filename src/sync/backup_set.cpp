#include "sync/backup_set.hpp"

#include <array>
#include <limits>

#include "base/json.hpp"
#include "base/utf.hpp"
#include "sync/cc_switch_db.hpp"
#include "sync/guarded_files.hpp"
#include "sync/sync_messages.hpp"

namespace zt::sync {
namespace {

using platform::Path;
using platform::Privacy;

constexpr std::array<std::string_view, kPlannedFileCount> kPlannedNames = {
    "config.toml", "zentrel-models.json", "settings.json", "zentrel-state.json"};

// How many names past the clock's reading are tried before giving up; only a
// folder full of sets from the future would use more than one.
constexpr int kNameAttempts = 1000;

std::optional<std::string> utf8_text(const Path& path) {
    std::u8string text = path.u8string();
    std::string bytes(text.begin(), text.end());
    if (!is_valid_utf8(bytes))
        return std::nullopt;
    return bytes;
}

Path path_from_utf8(const std::string& text) { return Path(std::u8string(text.begin(), text.end())); }

std::string_view made_by_text(BackupMadeBy made_by) { return made_by == BackupMadeBy::Sync ? "sync" : "restore"; }

// A set is named by the time it was made, so that names sort by time. Two
// sets made within one tick of the clock (Windows counts in 100 ns), after the
// clock was set back, or by two copies of the program at once would otherwise
// share a folder, and the later one would overwrite the earlier one's copies:
// the very bytes a failed restore sends the user to. So a name is taken only
// when no folder has it yet and our placeholder manifest can be created in it
// exclusively; a taken name moves on by one nanosecond, which keeps the name a
// number and keeps the order by time. Checking for the folder alone was
// rejected: two programs can both see it missing and both create it, but only
// one of them can create the placeholder.
Result<Path> claim_set_folder(platform::FileSystem& files, const Path& backup_root, std::int64_t time_ns) {
    for (int attempt = 0; attempt < kNameAttempts && time_ns < std::numeric_limits<std::int64_t>::max();
         ++attempt, ++time_ns) {
        Path folder = backup_root / std::to_string(time_ns);
        RETURN_IF_ERROR(check_config_path(files, folder));
        auto seen = files.inspect(folder);
        if (!seen)
            return fail(msg::kBackupNotCreated);
        if (seen->has_value())
            continue;
        if (!files.create_folders(folder, Privacy::OwnerOnly))
            return fail(msg::kBackupNotCreated);
        auto placeholder = files.create_new_file(folder / kBackupManifestName, Privacy::OwnerOnly);
        if (placeholder) {
            // The copies' own folder is flushed with each copy; this makes the
            // set folder's name in the backup folder survive a power cut too.
            if (!files.flush_folder(backup_root))
                return fail(msg::kBackupNotCreated);
            return folder;  // the empty placeholder is closed here; the manifest replaces it last
        }
        if (placeholder.error().kind != platform::ErrorKind::AlreadyExists)
            return fail(msg::kBackupNotCreated);
    }
    return fail(msg::kBackupNotCreated);
}

}  // namespace

std::string_view planned_file_name(std::size_t index) { return kPlannedNames.at(index); }

platform::Privacy planned_file_privacy(std::size_t index) {
    return index == 0 || index == 3 ? Privacy::OwnerOnly : Privacy::Inherit;
}

std::string backup_copy_name(std::size_t index) { return std::to_string(index) + ".bak"; }

std::optional<std::string> backup_manifest_bytes(const BackupManifest& manifest) {
    Json files = Json::array();
    for (const auto& entry : manifest.files) {
        auto path = utf8_text(entry.path);
        if (!path)
            return std::nullopt;
        files.push_back(Json{{"index", entry.index}, {"path", *path}, {"existed", entry.existed}});
    }
    Json document{{"format", 1},
                  {"made_by", made_by_text(manifest.made_by)},
                  {"files", std::move(files)},
                  {"database", manifest.database}};
    return json_file_bytes(document);
}

std::optional<BackupManifest> backup_manifest_from_bytes(std::string_view bytes) {
    auto parsed = parse_strict_json(bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json& document = *parsed;
    auto member = [&](const char* name) -> const Json* {
        auto it = document.find(name);
        return it == document.end() ? nullptr : &*it;
    };
    const Json* format = member("format");
    const Json* made_by = member("made_by");
    const Json* files = member("files");
    const Json* database = member("database");
    if (format == nullptr || *format != 1 || made_by == nullptr || !made_by->is_string() || files == nullptr ||
        !files->is_array() || files->size() != kPlannedFileCount || database == nullptr || !database->is_boolean())
        return std::nullopt;

    BackupManifest manifest;
    if (*made_by == "sync")
        manifest.made_by = BackupMadeBy::Sync;
    else if (*made_by == "restore")
        manifest.made_by = BackupMadeBy::Restore;
    else
        return std::nullopt;
    manifest.database = database->get<bool>();
    for (std::size_t i = 0; i < kPlannedFileCount; ++i) {
        const Json& entry = (*files)[i];
        if (!entry.is_object() || !entry.contains("index") || !entry["index"].is_number_unsigned() ||
            entry["index"].get<std::size_t>() != i || !entry.contains("path") || !entry["path"].is_string() ||
            !entry.contains("existed") || !entry["existed"].is_boolean())
            return std::nullopt;
        manifest.files.push_back(
            {i, path_from_utf8(entry["path"].get<std::string>()), entry["existed"].get<bool>()});
    }
    return manifest;
}

std::optional<std::int64_t> backup_set_time(std::string_view name) {
    constexpr std::size_t kMaxDigits = 19;  // every int64 below 10^19 fits; longer names never do
    if (name.empty() || name.size() > kMaxDigits || (name.size() > 1 && name.front() == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : name) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

Result<Path> write_backup_set(platform::FileSystem& files, const platform::Clock& clock, const Path& backup_root,
                              std::span<const FileSnapshot> snapshots, CcSwitchDatabase* database,
                              BackupMadeBy made_by) {
    std::optional<std::int64_t> now = clock.system_time_ns();
    if (!now)
        return fail(msg::kSystemTimeInvalid);

    // The manifest is known before anything is copied: a path it cannot hold
    // ends the backup before a folder exists.
    BackupManifest manifest;
    manifest.made_by = made_by;
    manifest.database = database != nullptr;
    for (std::size_t i = 0; i < snapshots.size(); ++i)
        manifest.files.push_back({i, snapshots[i].path, snapshots[i].content.has_value()});
    std::optional<std::string> manifest_bytes = backup_manifest_bytes(manifest);
    if (!manifest_bytes)
        return fail(msg::kBackupNotCreated);

    ASSIGN_OR_RETURN(Path folder, claim_set_folder(files, backup_root, *now));
    for (std::size_t i = 0; i < snapshots.size(); ++i)
        if (snapshots[i].content)
            RETURN_IF_ERROR(
                replace_file_atomically(files, folder / backup_copy_name(i), *snapshots[i].content, Privacy::OwnerOnly));
    if (database != nullptr)
        RETURN_IF_ERROR(database->backup_database(folder / kBackupDatabaseName));
    // Last: only a set whose every copy is on disk says so.
    RETURN_IF_ERROR(replace_file_atomically(files, folder / kBackupManifestName, *manifest_bytes, Privacy::OwnerOnly));
    return folder;
}

bool put_back(platform::FileSystem& files, std::span<const FileSnapshot> snapshots) {
    bool all_back = true;
    for (const FileSnapshot& snapshot : snapshots) {
        if (snapshot.content) {
            if (!replace_file_atomically(files, snapshot.path, *snapshot.content, snapshot.privacy))
                all_back = false;
            continue;
        }
        if (!check_config_path(files, snapshot.path)) {
            all_back = false;
            continue;
        }
        auto removed = files.remove_file(snapshot.path);
        if (!removed && removed.error().kind != platform::ErrorKind::NotFound) {
            all_back = false;
            continue;
        }
        // The file is gone either way; a folder that cannot be flushed only
        // means the deletion may not survive a power cut, which no retry mends.
        (void)files.flush_folder(snapshot.path.parent_path());
    }
    return all_back;
}

}  // namespace zt::sync
