/*
 * Checks that config_paths places the CC Switch folder, its database, legacy config, settings,
 * state file and backup root under the home argument, and config.toml and the model catalog under
 * the separate Codex folder argument.
 */
#include "sync/config_paths.hpp"

#include <gtest/gtest.h>

namespace zt::sync {
namespace {

TEST(ConfigPaths, CcSwitchFilesUnderTheHomeFolderCodexFilesUnderTheCodexFolder) {
    const ConfigPaths paths = config_paths("/home/u", "/srv/codex");
    EXPECT_EQ(paths.cc_switch_folder, "/home/u/.cc-switch");
    EXPECT_EQ(paths.database, "/home/u/.cc-switch/cc-switch.db");
    EXPECT_EQ(paths.legacy_config, "/home/u/.cc-switch/config.json");
    EXPECT_EQ(paths.settings, "/home/u/.cc-switch/settings.json");
    EXPECT_EQ(paths.state, "/home/u/.cc-switch/zentrel-state.json");
    EXPECT_EQ(paths.backup_root, "/home/u/.cc-switch/zentrel-backups");
    EXPECT_EQ(paths.codex_folder, "/srv/codex");
    EXPECT_EQ(paths.codex_config, "/srv/codex/config.toml");
    EXPECT_EQ(paths.model_catalog, "/srv/codex/zentrel-models.json");
}

}  // namespace
}  // namespace zt::sync
