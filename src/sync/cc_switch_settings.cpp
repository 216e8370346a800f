#include "sync/cc_switch_settings.hpp"

#include <string>
#include <utility>

#include "outside/outside_programs.hpp"
#include "relay/saved_state.hpp"
#include "sync/config_paths.hpp"
#include "sync/path_rules.hpp"
#include "sync/sync_messages.hpp"

namespace zt::sync {
namespace {

// The folder CC Switch writes Codex's files into: its own setting when that is
// a non-empty text, else Codex's default. CC Switch does not look at
// "CODEX_HOME", so a missing setting means ".codex" in the home folder, not
// whatever Codex itself was told.
std::string folder_cc_switch_manages(const Json& settings, const platform::Path& home) {
    const auto member = settings.find("codexConfigDir");
    if (member != settings.end() && member->is_string() && !member->get_ref<const std::string&>().empty())
        return expand_home_shorthand(member->get_ref<const std::string&>(), home.string());
    return (home / outside::kCodexFolderName).string();
}

}  // namespace

bool same_folder_path(std::string_view a, std::string_view b, PathStyle style) {
    return split_path(a, style) == split_path(b, style);
}

std::string expand_home_shorthand(std::string_view dir, std::string_view home) {
    if (dir == "~")
        return std::string(home);
    if (dir.starts_with("~/") || dir.starts_with("~\\"))
        return std::string(home) + std::string(dir.substr(1));
    return std::string(dir);
}

Result<platform::Path> resolve_codex_home(platform::FileSystem& files, const platform::Environment& environment,
                                          const platform::Path& home) {
    const std::optional<std::string> variable = environment.get(outside::kCodexHomeVariable);
    const platform::Path codex_folder = variable ? platform::Path(*variable) : home / outside::kCodexFolderName;

    // An empty or relative "CODEX_HOME" is refused before the comparison: it
    // can never equal the absolute folder CC Switch manages, and "mismatch"
    // would send the user to CC Switch when the thing to fix is the variable.
    if (!is_absolute_config_path(codex_folder.string(), kNativePathStyle))
        return fail(msg::kConfigPathNotAbsolute);

    ASSIGN_OR_RETURN(const Json settings, read_json_object_file(files, config_paths(home, codex_folder).settings));
    if (!same_folder_path(folder_cc_switch_manages(settings, home), codex_folder.string(), kNativePathStyle))
        return fail(msg::kCodexFolderMismatch);

    RETURN_IF_ERROR(check_config_path(files, codex_folder));
    return codex_folder;
}

Json update_cc_switch_settings(Json settings) {
    settings["currentProviderCodex"] = std::string(outside::kProviderId);
    settings["preserveCodexOfficialAuthOnSwitch"] = true;
    return settings;
}

Result<std::optional<SavedState>> read_saved_state(platform::FileSystem& files, const platform::Path& home) {
    ASSIGN_OR_RETURN(const std::optional<std::string> bytes,
                     read_existing_file(files, home / outside::kCcSwitchFolderName / outside::kStateFile));
    if (!bytes)
        return std::optional<SavedState>{};
    std::optional<SavedState> state = saved_state_from_bytes(*bytes);
    if (!state)
        return fail(msg::kSavedStateDamaged);
    return state;
}

}  // namespace zt::sync
