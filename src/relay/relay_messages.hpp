// Every sentence the relay client shows the user, in one place for review.
// Tests compare against the literal texts, not against these names.
#pragma once

namespace zt::msg {

// --- the client configuration request ---
inline constexpr const char* kConfigCannotSetUp = "无法初始化中转站连接。";
inline constexpr const char* kConfigNoResponse = "无法同步中转站模型，请检查网络后重试；现有设置保留。";
inline constexpr const char* kConfigKeyRefused = "API Key 无效、已过期或没有访问权限，请检查后重试。";
inline constexpr const char* kConfigNoGroupModel =
    "此 API Key 的分组没有可用的 GPT 模型，或默认模型已下架，请联系中转站管理员。";
inline constexpr const char* kConfigRateLimited = "中转站暂时限流，请稍后重试。";
inline constexpr const char* kConfigUnavailable = "中转站模型同步暂不可用，请稍后重试；现有设置保留。";
inline constexpr const char* kConfigUnreadable = "无法读取中转站模型配置。";
inline constexpr const char* kConfigTooLarge = "中转站模型配置过大。";

// --- the usage request ---
inline constexpr const char* kUsageCannotSetUp = "无法连接用量服务。";
inline constexpr const char* kUsageNoResponse = "用量暂不可用，请稍后重试。";
inline constexpr const char* kUsageRefused = "用量暂不可用，请检查 API Key 或网络。";
inline constexpr const char* kUsageUnreadable = "无法读取用量。";
inline constexpr const char* kUsageTooLarge = "用量响应过大。";

// --- the client configuration and its validation ---
inline constexpr const char* kConfigIncompatible = "中转站模型配置格式不兼容。";
inline constexpr const char* kConfigForeign = "中转站配置格式不兼容，请联系管理员。";
inline constexpr const char* kNoModelCatalog = "中转站未返回 Codex 模型目录。";
inline constexpr const char* kNoModels = "中转站没有返回可用的 GPT 模型。";
inline constexpr const char* kModelNameMissing = "模型名称缺失。";
inline constexpr const char* kInvalidModel = "中转站返回了无效的 GPT 模型配置。";
inline constexpr const char* kDefaultModelMissing = "中转站的默认模型不在可用模型列表中。";

// --- the usage query ---
inline constexpr const char* kSaveKeyFirst = "请先保存 API Key。";
inline constexpr const char* kUsageIncompatible = "用量格式不兼容。";
inline constexpr const char* kUsageNotValid = "无法读取此 API Key 的用量。";
inline constexpr const char* kUsageAbnormalEnd = "用量读取意外结束。";

// --- the basis of the usage figure ---
inline constexpr const char* kBasisQuota = "总额度";
inline constexpr const char* kBasisFiveHours = "5 小时限额";
inline constexpr const char* kBasisDaily = "日限额";
inline constexpr const char* kBasisWeekly = "周限额";
inline constexpr const char* kBasisMonthly = "月限额";
inline constexpr const char* kBasisOtherWindow = "当前限额";
inline constexpr const char* kBasisWallet = "钱包余额（未设置总额度）";

}  // namespace zt::msg
