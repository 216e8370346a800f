// CC Switch's settings.json (which Codex folder it manages, which provider is
// current) and our state file beside it. Included by the launch flow, which
// resolves the Codex folder before the sync, and by the sync itself.
#pragma once

#include <optional>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "relay/policy.hpp"
#include "sync/guarded_files.hpp"

namespace zt::sync {

// Whether two spellings name the same folder: split into prefix, root and
// names; "\" and "/" are one separator (Windows; POSIX knows only "/"),
// repeated and trailing separators and "." names do not count, a drive letter
// compares without case, every other name exactly. Nothing is expanded or resolved.
bool same_folder_path(std::string_view a, std::string_view b, PathStyle style);

// `codexConfigDir` as CC Switch itself reads it: a leading "~" alone or
// followed by "/" or "\" stands for the home folder.
std::string expand_home_shorthand(std::string_view dir, std::string_view home);

// "CODEX_HOME" when set (whatever it holds), else ".codex" in the home folder,
// checked against the folder CC Switch manages: its non-empty string
// `codexConfigDir` (home shorthand expanded), else ".codex" in the home folder
// (CC Switch ignores "CODEX_HOME"; no settings.json counts as no setting).
// Messages, in this order: "配置目录必须是绝对路径。" for an empty or relative
// "CODEX_HOME"; those of read_json_object_file for ".cc-switch/settings.json";
// "CC Switch 使用了其他 Codex 配置目录，请先将它与 Codex 桌面版的目录统一。";
// then those of check_config_path for the folder.
Result<platform::Path> resolve_codex_home(platform::FileSystem& files, const platform::Environment& environment,
                                          const platform::Path& home);

// `currentProviderCodex` = "zentrel-api-codex", `preserveCodexOfficialAuthOnSwitch`
// = true, every other member as it was. `settings` is an object, as
// read_json_object_file answers.
Json update_cc_switch_settings(Json settings);

// The state file's record; no value when the file is absent. Messages: those
// of read_existing_file; "ZT 设置记录损坏，请重新保存 API Key。".
Result<std::optional<SavedState>> read_saved_state(platform::FileSystem& files, const platform::Path& home);

}  // namespace zt::sync
