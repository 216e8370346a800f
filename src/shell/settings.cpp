/*
 * Reports whether a usable key is stored and how to show it masked, reading the credential store
 * from the UI thread.
 */
#include "shell/settings.hpp"

#include "base/secure_zero.hpp"
#include "shell/key_store.hpp"

namespace zt {

Result<SettingsStatus> load_settings(platform::CredentialStore& store) {
    ASSIGN_OR_RETURN(std::optional<std::string> key, read_saved_key(store));
    if (!key)
        return SettingsStatus{false, std::nullopt};
    SettingsStatus status{is_valid_key_format(*key), mask_key(*key)};
    // Once the status holds only the mask and the format verdict, the plain key is wiped.
    secure_zero(*key);
    return status;
}

void register_load_settings(CommandTable& table, platform::CredentialStore& store) {
    table.add_ui_command("load_settings", {}, [&store](const Json&) -> Result<OrderedJson> {
        ASSIGN_OR_RETURN(SettingsStatus status, load_settings(store));
        return status.to_json();
    });
}

}  // namespace zt
