// The all-or-nothing sync of Codex's and CC Switch's files and CC Switch's
// provider row, with a backup set of everything it replaces and a restore on
// failure. Included by the launch flow.
#pragma once

#include <string_view>

#include "base/result.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "relay/policy.hpp"

namespace zt::sync {

struct SyncServices {
    platform::FileSystem& files;
    const platform::Clock& clock;
    std::string_view service_url;  // the build's relay origin
};

// Validates the policy again, then writes config.toml, the model catalog file,
// CC Switch's settings.json and our state file and stages our provider row in
// CC Switch's database, all or nothing. Ends early without writing when
// everything already matches. Messages: those of the steps it calls, and the
// sync's own (see config_sync.cpp); after a failed restore
// "配置未完成，部分旧文件未能自动恢复；原文件已保存在 .cc-switch/zentrel-backups。".
Result<void> sync_configuration(const SyncServices& services, const platform::Path& home,
                                const platform::Path& codex_folder, std::string_view api_key,
                                const Policy& policy);

}  // namespace zt::sync
