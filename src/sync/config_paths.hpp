// Where the files of one sync live, joined once onto the home folder and the
// Codex folder. Included by the sync, its settings and state code and the restore.
#pragma once

#include "platform/files.hpp"

namespace zt::sync {

struct ConfigPaths {
    platform::Path cc_switch_folder;  // ".cc-switch" in the home folder
    platform::Path database;          // "cc-switch.db"
    platform::Path legacy_config;     // CC Switch's older "config.json"
    platform::Path settings;          // "settings.json"
    platform::Path state;             // "zentrel-state.json"
    platform::Path backup_root;       // "zentrel-backups"
    platform::Path codex_folder;
    platform::Path codex_config;      // "config.toml" in the Codex folder
    platform::Path model_catalog;     // "zentrel-models.json" in the Codex folder
};

ConfigPaths config_paths(const platform::Path& home, const platform::Path& codex_folder);

}  // namespace zt::sync
