/*
 * Joins each file name of one sync onto ".cc-switch" in the home folder or onto the given Codex
 * folder. Every path is built once in a single call, so the sync, its settings code and the
 * restore all use the same locations.
 */
#include "sync/config_paths.hpp"

#include "outside/outside_programs.hpp"

namespace zt::sync {

ConfigPaths config_paths(const platform::Path& home, const platform::Path& codex_folder) {
    using namespace outside;
    const platform::Path cc_switch = home / kCcSwitchFolderName;
    return ConfigPaths{
        .cc_switch_folder = cc_switch,
        .database = cc_switch / kCcSwitchDatabaseFile,
        .legacy_config = cc_switch / kCcSwitchLegacyConfigFile,
        .settings = cc_switch / kCcSwitchSettingsFile,
        .state = cc_switch / kStateFile,
        .backup_root = cc_switch / kBackupFolder,
        .codex_folder = codex_folder,
        .codex_config = codex_folder / kCodexConfigFile,
        .model_catalog = codex_folder / kModelCatalogFile,
    };
}

}  // namespace zt::sync
