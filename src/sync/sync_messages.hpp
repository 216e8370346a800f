// Every sentence the configuration sync shows the user, in one place for review.
// Tests compare against the literal texts, not against these names.
#pragma once

namespace zt::msg {

inline constexpr const char* kCodexConfigInvalid = "已有 Codex 配置格式错误，请先修复 config.toml。";
inline constexpr const char* kCodexProfileActive =
    "Codex 当前启用了自定义 profile，请先取消该 profile 再应用 ZT 配置。";
inline constexpr const char* kCodexProvidersMalformed = "Codex model_providers 格式不正确。";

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

}  // namespace zt::msg
