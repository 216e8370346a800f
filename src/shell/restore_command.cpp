#include "shell/restore_command.hpp"

#include "sync/restore_backup.hpp"
#include "sync/sync_messages.hpp"

namespace zt {
namespace {

Result<OrderedJson> list_sets(const RestoreServices& services, const platform::Path& home) {
    ASSIGN_OR_RETURN(auto sets, sync::list_backup_sets(services.files, home));
    OrderedJson backups = OrderedJson::array();
    for (const auto& set : sets) {
        OrderedJson entry = OrderedJson::object();
        entry["name"] = set.name;
        entry["time_ns"] = set.time_ns;
        entry["made_by"] = set.made_by == sync::BackupMadeBy::Sync ? "sync" : "restore";
        backups.push_back(std::move(entry));
    }
    OrderedJson record = OrderedJson::object();
    record["backups"] = std::move(backups);
    return record;
}

Result<OrderedJson> restore_set(const RestoreServices& services, const platform::Path& home, const std::string& name) {
    // Codex reads its files when it starts and CC Switch keeps the database
    // open: either one running would see half of a restore, or overwrite it.
    Prober prober{services.runner, services.clock, services.probes, {}};
    RETURN_IF_ERROR(check_codex_stopped(prober));
    RETURN_IF_ERROR(check_cc_switch_stopped(prober));
    ASSIGN_OR_RETURN(std::string undo_set, sync::restore_backup_set(services.files, services.clock, home, name));
    OrderedJson record = OrderedJson::object();
    record["message"] = msg::kBackupRestored;
    record["backup"] = std::move(undo_set);
    return record;
}

}  // namespace

Result<OrderedJson> restore_backup(const RestoreServices& services, const Json& args) {
    const bool restoring = args.is_object() && args.contains("name");
    // A restore changes what a sync changes, so it keeps a save or a launch out
    // for its whole length; the list only reads.
    std::optional<OperationGate::Token> token = restoring ? services.gate.try_take() : std::nullopt;
    if (restoring && !token)
        return fail(kGateHeldMessage);
    std::optional<platform::Path> home = services.environment.home_folder();
    if (!home)
        return fail(msg::kNoHomeFolder);
    if (!restoring)
        return list_sets(services, *home);
    const Json& name = args.at("name");
    if (!name.is_string())
        return fail(msg::kBackupNotFound);
    return restore_set(services, *home, name.get<std::string>());
}

void register_restore_backup(CommandTable& table, const RestoreServices& services) {
    table.add_worker_command("restore_backup", {}, msg::kRestoreAbnormalEnd,
                             [services](const Json& args) { return restore_backup(services, args); });
}

}  // namespace zt
