// Every sentence the application shell shows the user, in one place for review.
// Tests compare against the literal texts, not against these names.
#pragma once

namespace zt::msg {

inline constexpr const char* kCredentialUnavailable = "无法访问 Windows 凭据管理器。";
inline constexpr const char* kKeyUnreadable = "无法读取保存的 API Key，请检查系统凭据管理器。";
inline constexpr const char* kKeyNotStored = "API Key 无法保存到 Windows 凭据管理器。";

}  // namespace zt::msg
