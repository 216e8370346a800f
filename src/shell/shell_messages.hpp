// Every sentence the application shell shows the user, in one place for review.
// Tests compare against the literal texts, not against these names.
#pragma once

namespace zt::msg {

inline constexpr const char* kCredentialUnavailable = "无法访问 Windows 凭据管理器。";
inline constexpr const char* kKeyUnreadable = "无法读取保存的 API Key，请检查系统凭据管理器。";
inline constexpr const char* kKeyNotStored = "API Key 无法保存到 Windows 凭据管理器。";
inline constexpr const char* kKeyFormatInvalid = "API Key 格式不正确，请检查后重试。";

// --- saving a key ---
inline constexpr const char* kConfirmKeyFirst = "请先确认使用此 API Key。";
inline constexpr const char* kSavingKey = "正在验证并保存 API Key…";
inline constexpr const char* kKeySaved = "API Key 已保存。";
inline constexpr const char* kSaveAbnormalEnd = "设置过程意外结束，请重试。";

}  // namespace zt::msg
