// The command load_settings: is a usable key stored, and how to show it.
#pragma once

#include "base/result.hpp"
#include "commands/command_table.hpp"
#include "platform/credentials.hpp"
#include "shell/records.hpp"

namespace zt {

// Answers from the credential store; a stored key of invalid format is "not
// configured" but still shown masked. Fails only with the key store's messages.
Result<SettingsStatus> load_settings(platform::CredentialStore& store);

// Registers load_settings, which runs on the UI thread and takes no gate.
void register_load_settings(CommandTable& table, platform::CredentialStore& store);

}  // namespace zt
