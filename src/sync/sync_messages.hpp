// Every sentence the configuration sync shows the user, in one place for review.
// Tests compare against the literal texts, not against these names.
#pragma once

namespace zt::msg {

inline constexpr const char* kCodexConfigInvalid = "已有 Codex 配置格式错误，请先修复 config.toml。";
inline constexpr const char* kCodexProfileActive =
    "Codex 当前启用了自定义 profile，请先取消该 profile 再应用 ZT 配置。";
inline constexpr const char* kCodexProvidersMalformed = "Codex model_providers 格式不正确。";

// Guarded configuration files.
inline constexpr const char* kConfigPathNotAbsolute = "配置目录必须是绝对路径。";
inline constexpr const char* kConfigPathHasLink = "配置路径包含链接，请使用普通本地目录。";
inline constexpr const char* kConfigPathUncheckable = "无法检查配置目录权限。";
inline constexpr const char* kConfigUnreadable = "无法读取已有配置。";
inline constexpr const char* kConfigNotRegularFile = "配置文件过大或不是普通文件。";
inline constexpr const char* kJsonConfigDamaged = "已有 JSON 配置损坏，请先修复。";
inline constexpr const char* kJsonConfigNotObject = "已有 JSON 配置格式不正确。";
inline constexpr const char* kConfigPathInvalid = "无效的配置路径。";
inline constexpr const char* kConfigFolderNotCreated = "无法创建配置目录。";
inline constexpr const char* kConfigTemporaryNotCreated = "无法创建配置暂存文件。";
inline constexpr const char* kConfigTemporaryNotSaved = "无法保存配置暂存文件。";
inline constexpr const char* kConfigNotReplaced = "无法替换配置文件，请关闭正在使用配置的软件。";

// CC Switch settings and the state file.
inline constexpr const char* kCodexFolderMismatch =
    "CC Switch 使用了其他 Codex 配置目录，请先将它与 Codex 桌面版的目录统一。";
inline constexpr const char* kSavedStateDamaged = "ZT 设置记录损坏，请重新保存 API Key。";

// CC Switch's database, one sentence per step that can fail.
inline constexpr const char* kCcSwitchDbOpen = "无法打开 CC Switch 配置数据库。";
inline constexpr const char* kCcSwitchDbBusyTimeout = "无法锁定 CC Switch 配置。";
inline constexpr const char* kCcSwitchDbCheckTables = "无法检查 CC Switch 配置。";
inline constexpr const char* kCcSwitchDbCheckTakeoverColumn = "无法检查 CC Switch 接管设置。";
inline constexpr const char* kCcSwitchDbVersion = "CC Switch 数据库版本不兼容。";
inline constexpr const char* kCcSwitchTakeoverActive = "请先关闭 CC Switch 的 Codex 路由接管，再保存 ZT 设置。";
inline constexpr const char* kCcSwitchDbFormat = "CC Switch 数据库格式不兼容。";
inline constexpr const char* kCcSwitchDbBackup = "无法备份 CC Switch 数据库。";
inline constexpr const char* kCcSwitchDbBegin = "请退出 CC Switch 后重试。";
inline constexpr const char* kCcSwitchDbSwitchProvider = "无法切换 CC Switch 供应商。";
inline constexpr const char* kCcSwitchDbSaveProvider = "无法保存 CC Switch 供应商。";
inline constexpr const char* kCcSwitchDbCommit = "无法提交 CC Switch 设置。";

// --- the sync transaction ---
inline constexpr const char* kCcSwitchFolderNotCreated = "无法创建 CC Switch 配置目录。";
// CC Switch imports its older config.json only into a database it creates
// itself; one we created first would hide the user's providers for good.
inline constexpr const char* kCcSwitchNotMigrated = "请先打开一次 CC Switch 完成旧配置的迁移，退出后再重新启动。";
inline constexpr const char* kCodexConfigNotUtf8 = "Codex 配置必须使用 UTF-8 编码。";
inline constexpr const char* kCatalogNotSaved = "模型目录无法保存。";
inline constexpr const char* kCcSwitchSettingsNotSaved = "CC Switch 设置无法保存。";
inline constexpr const char* kStateNotSaved = "ZT 设置无法保存。";
inline constexpr const char* kSystemTimeInvalid = "系统时间异常。";
inline constexpr const char* kBackupNotCreated = "无法备份已有配置。";
inline constexpr const char* kRestoreIncomplete =
    "配置未完成，部分旧文件未能自动恢复；原文件已保存在 .cc-switch/zentrel-backups。";

// --- putting a backup set back ---
inline constexpr const char* kNoHomeFolder = "无法读取当前用户目录。";
inline constexpr const char* kBackupsUnreadable = "无法读取备份列表。";
inline constexpr const char* kBackupNotFound = "找不到这个备份。";
inline constexpr const char* kBackupIncomplete = "这个备份不完整，无法恢复。";
inline constexpr const char* kBackupFileNotRemoved = "无法删除备份时还不存在的配置文件。";
inline constexpr const char* kBackupDatabaseNotRestored = "无法恢复 CC Switch 数据库。";
inline constexpr const char* kBackupRestored = "备份已恢复，恢复前的配置已另存为一个新备份。";
inline constexpr const char* kBackupRestoreIncomplete =
    "备份未能完整恢复，部分文件停留在恢复中途；恢复前的配置已保存在 .cc-switch/zentrel-backups。";
inline constexpr const char* kRestoreAbnormalEnd = "恢复过程意外结束，请重试。";

}  // namespace zt::msg
