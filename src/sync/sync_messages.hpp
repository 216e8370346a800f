// Every sentence the configuration sync shows the user, in one place for review.
// Tests compare against the literal texts, not against these names.
#pragma once

namespace zt::msg {

inline constexpr const char* kCodexConfigInvalid = "已有 Codex 配置格式错误，请先修复 config.toml。";
inline constexpr const char* kCodexProfileActive =
    "Codex 当前启用了自定义 profile，请先取消该 profile 再应用 ZT 配置。";
inline constexpr const char* kCodexProvidersMalformed = "Codex model_providers 格式不正确。";

}  // namespace zt::msg
