#include "sync/config_sync.hpp"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "base/json.hpp"
#include "base/utf.hpp"
#include "relay/model_catalog.hpp"
#include "relay/request.hpp"
#include "relay/saved_state.hpp"
#include "sync/backup_set.hpp"
#include "sync/cc_switch_db.hpp"
#include "sync/cc_switch_settings.hpp"
#include "sync/codex_config.hpp"
#include "sync/config_paths.hpp"
#include "sync/guarded_files.hpp"
#include "sync/sync_messages.hpp"

namespace zt::sync {
namespace {

using platform::Path;

// Whether something stands at `path`, as far as its metadata can be read.
bool entry_exists(platform::FileSystem& files, const Path& path) {
    auto seen = files.inspect(path);
    return seen && seen->has_value();
}

// CC Switch imports its older "config.json" into a new database only when it
// creates "cc-switch.db" itself. A database we created first would make it
// skip that import, and the user's old providers would never reach it. So a
// CC Switch that has not migrated yet stops the sync before the folder or the
// database is created.
// Both are only looked at (without following a link) inside a folder whose
// path has been checked, never opened.
Result<void> refuse_unmigrated_cc_switch(platform::FileSystem& files, const ConfigPaths& paths) {
    if (entry_exists(files, paths.legacy_config) && !entry_exists(files, paths.database))
        return fail(msg::kCcSwitchNotMigrated);
    return {};
}

std::string utf8_path_text(const Path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Step 14's comparison: the same JSON value, whatever the member order or
// spacing CC Switch may have written it with. Text that does not parse differs.
bool same_json(std::string_view stored, std::string_view wanted) {
    auto a = parse_strict_json(stored);
    auto b = parse_strict_json(wanted);
    return a && b && *a == *b;
}

// Step 22: everything back as it was; the message that started the restore
// stands unless a file could not be put back.
Unexpected<Message> restore_after(platform::FileSystem& files, std::span<const FileSnapshot> old, Message cause) {
    if (!put_back(files, old))
        return fail(msg::kRestoreIncomplete);
    return Unexpected<Message>{std::move(cause)};
}

}  // namespace

Result<void> sync_configuration(const SyncServices& services, const Path& home, const Path& codex_folder,
                                std::string_view api_key, const Policy& policy) {
    platform::FileSystem& files = services.files;

    // 1. The policy, again: the sync never trusts what it is handed.
    RETURN_IF_ERROR(validate_policy(policy, services.service_url));
    const ConfigPaths paths = config_paths(home, codex_folder);

    // 2. The CC Switch folder, unless CC Switch still has to migrate into it.
    RETURN_IF_ERROR(check_config_path(files, paths.cc_switch_folder));
    RETURN_IF_ERROR(refuse_unmigrated_cc_switch(files, paths));
    if (!files.create_folders(paths.cc_switch_folder, platform::Privacy::Inherit))
        return fail(msg::kCcSwitchFolderNotCreated);

    // 3. Whether the database is there before we open it decides steps 5, 14
    // and 18. An empty file counts as none: SQLite takes it for a new, empty
    // database, so there is nothing to check, compare or back up. It is what a
    // first sync leaves when it is killed after replacing the files and before
    // its commit (the journal rolls the new tables back); counted as a
    // database, its missing `providers` table would fail every later change
    // check with "CC Switch 数据库格式不兼容。" and no sync could ever finish.
    RETURN_IF_ERROR(check_config_path(files, paths.database));
    auto database_entry = files.inspect(paths.database);
    const bool database_existed = database_entry && database_entry->has_value() && (*database_entry)->size > 0;

    // 4, 5. The connection closes when `database` goes, on every path.
    ASSIGN_OR_RETURN(CcSwitchDatabase database, CcSwitchDatabase::open(files, paths.database));
    if (database_existed)
        RETURN_IF_ERROR(database.check_codex_takeover());

    // 6 to 8. The state file in the CC Switch folder, then config.toml,
    // edited; the previous record (a whole catalog) is needed by the edit only.
    std::string config_text;
    {
        ASSIGN_OR_RETURN(std::optional<SavedState> previous, read_saved_state(files, home));
        ASSIGN_OR_RETURN(std::optional<std::string> existing, read_existing_file(files, paths.codex_config));
        const std::string existing_text = existing ? std::move(*existing) : std::string();
        if (!is_valid_utf8(existing_text))
            return fail(msg::kCodexConfigNotUtf8);
        const std::string base_url = api_base_url(services.service_url);
        const std::string catalog_path = utf8_path_text(paths.model_catalog);
        ASSIGN_OR_RETURN(config_text, edit_codex_config(CodexConfigInputs{
                                          .existing_text = existing_text,
                                          .api_key = api_key,
                                          .api_base_url = base_url,
                                          .policy = policy,
                                          .catalog_path = catalog_path,
                                          .previous = previous ? &*previous : nullptr,
                                      }));
    }

    // 9 to 11. CC Switch's settings, the new state record, and the new bytes
    // in the order of the planned files. The parsed settings and the record
    // (a copy of the whole catalog) go as soon as their bytes exist: with
    // files of 8 MiB they are the largest things held besides the bytes.
    std::array<std::string, kPlannedFileCount> new_bytes;
    {
        ASSIGN_OR_RETURN(Json settings, read_json_object_file(files, paths.settings));
        settings = update_cc_switch_settings(std::move(settings));
        const SavedState state{fingerprint_key(api_key), policy};

        std::optional<std::string> catalog_bytes = model_catalog_file_bytes(policy.catalog);
        if (!catalog_bytes)
            return fail(msg::kCatalogNotSaved);
        std::optional<std::string> settings_bytes = json_file_bytes(settings);
        if (!settings_bytes)
            return fail(msg::kCcSwitchSettingsNotSaved);
        std::optional<std::string> state_bytes = saved_state_bytes(state);
        if (!state_bytes)
            return fail(msg::kStateNotSaved);
        new_bytes = {std::move(config_text), std::move(*catalog_bytes), std::move(*settings_bytes),
                     std::move(*state_bytes)};
    }
    const std::array<Path, kPlannedFileCount> planned_paths = {paths.codex_config, paths.model_catalog,
                                                               paths.settings, paths.state};

    // 12. The old content of each planned file, in order.
    std::array<FileSnapshot, kPlannedFileCount> old;
    for (std::size_t i = 0; i < kPlannedFileCount; ++i) {
        ASSIGN_OR_RETURN(std::optional<std::string> content, read_existing_file(files, planned_paths[i]));
        old[i] = FileSnapshot{planned_paths[i], std::move(content), planned_file_privacy(i)};
    }

    // 13. CC Switch's copy of the provider. Only a key that is not UTF-8 can
    // stop it here: the config text and the catalog have been checked above.
    std::optional<std::string> settings_config = build_settings_config(api_key, new_bytes[0], policy.catalog);
    if (!settings_config)
        return fail(msg::kCcSwitchSettingsNotSaved);

    // 14. Nothing to do when every file and our provider row already match.
    bool files_match = true;
    for (std::size_t i = 0; i < kPlannedFileCount; ++i)
        files_match = files_match && old[i].content && *old[i].content == new_bytes[i];
    if (database_existed && files_match) {
        ASSIGN_OR_RETURN(std::optional<std::string> stored, database.read_current_provider_config());
        if (stored && same_json(*stored, *settings_config))
            return {};
    }

    // 15 to 18. Everything about to be replaced goes into a new backup set first.
    RETURN_IF_ERROR(write_backup_set(files, services.clock, paths.backup_root, old,
                                     database_existed ? &database : nullptr, BackupMadeBy::Sync));

    // 19. Our provider row, inside a transaction that stays open while the
    // files are replaced, so CC Switch sees the new row only with the new files.
    RETURN_IF_ERROR(database.stage_provider(*settings_config, services.service_url));

    // 20. The files, in order; the first failure undoes everything.
    for (std::size_t i = 0; i < kPlannedFileCount; ++i) {
        auto written = replace_file_atomically(files, planned_paths[i], new_bytes[i], planned_file_privacy(i));
        if (!written) {
            database.rollback();
            return restore_after(files, old, std::move(written).error());
        }
    }

    // 21. The commit decides; a failed one has rolled the row back already.
    auto committed = database.commit();
    if (!committed)
        return restore_after(files, old, std::move(committed).error());
    return {};
}

}  // namespace zt::sync
