// How we recognise Codex and CC Switch, the two programs this one exists to
// configure, gathered in one place. Header-only; included by the probes, the
// installer and the configuration sync.
#pragma once

#include <string_view>

namespace zt::outside {

// Codex.
inline constexpr std::string_view kCodexDisplayName = "Codex";
inline constexpr std::string_view kCodexStoreSource = "msstore";
inline constexpr std::string_view kCodexStoreId = "9PLM9XGG6VKS";
inline constexpr std::string_view kCodexPackageName = "OpenAI.Codex";
inline constexpr std::string_view kCodexPackageFamily = "OpenAI.Codex_2p2nqsd0c76g0";
inline constexpr std::string_view kCodexAppUserModelId = "OpenAI.Codex_2p2nqsd0c76g0!App";
inline constexpr std::string_view kCodexHomeVariable = "CODEX_HOME";
inline constexpr std::string_view kCodexFolderName = ".codex";
inline constexpr std::string_view kCodexConfigFile = "config.toml";
inline constexpr std::string_view kModelCatalogFile = "zentrel-models.json";
// On Linux Codex is its command-line program: installed through npm it runs a
// `node` wrapper that spawns the native process named `codex`.
inline constexpr std::string_view kCodexLinuxProgram = "codex";

// CC Switch.
inline constexpr std::string_view kCcSwitchDisplayName = "CC Switch";
inline constexpr std::string_view kCcSwitchWingetSource = "winget";
inline constexpr std::string_view kCcSwitchWingetId = "farion1231.CC-Switch";
inline constexpr std::string_view kCcSwitchInstalledName = "CC Switch";
inline constexpr std::string_view kCcSwitchWindowsProcess = "CC-Switch";
inline constexpr std::string_view kCcSwitchLinuxProgram = "cc-switch";
inline constexpr std::string_view kCcSwitchFolderName = ".cc-switch";
inline constexpr std::string_view kCcSwitchDatabaseFile = "cc-switch.db";
inline constexpr std::string_view kCcSwitchSettingsFile = "settings.json";
// CC Switch imports this older settings file only into a database it creates itself.
inline constexpr std::string_view kCcSwitchLegacyConfigFile = "config.json";

// Our own files in the CC Switch folder.
inline constexpr std::string_view kStateFile = "zentrel-state.json";
inline constexpr std::string_view kBackupFolder = "zentrel-backups";

// Our provider in CC Switch.
inline constexpr std::string_view kProviderId = "zentrel-api-codex";
inline constexpr std::string_view kProviderName = "Zentrel";
inline constexpr std::string_view kCodexProviderKey = "custom";

}  // namespace zt::outside
