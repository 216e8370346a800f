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

// The launch.
inline constexpr const char* kNoKeyToLaunch = "请先输入并保存 API Key。";
inline constexpr const char* kNoHomeFolder = "无法读取当前用户目录。";
inline constexpr const char* kCodexInstallUnconfirmed = "尚未确认 Codex 安装完成，请稍后重试。";

// Probes.
inline constexpr const char* kNoSystemRoot = "无法定位 Windows 系统目录。";
inline constexpr const char* kProbeCannotStart = "无法运行 Windows 安装或检测组件，请检查系统环境。";
inline constexpr const char* kProbeStatusFailed = "Windows 组件状态检测失败。";
inline constexpr const char* kProbeTimedOut = "Windows 安装或检测超时，请稍后重试。";
inline constexpr const char* kProbeUnexpectedExit = "无法检测 Windows 应用状态，请稍后重试。";
inline constexpr const char* kCodexRunning = "Codex 已在运行。请退出后再点击启动，以应用最新模型和 CC Switch 配置。";
inline constexpr const char* kNoWindowsFolder = "无法定位 Windows 目录。";
inline constexpr const char* kCodexCannotOpen = "无法打开 Codex 桌面版，请检查安装是否完整。";
inline constexpr const char* kCodexWindowNotConfirmed =
    "尚未确认 Codex 窗口已打开。ZT 已保留，请检查 Codex 的启动或登录提示后重试。";
// Linux only: Codex runs in a terminal, and a window needs a desktop with a terminal emulator.
inline constexpr const char* kNoDesktopForCodex =
    "没有可用的桌面会话，无法打开 Codex。ZT 已保留，请在终端中运行 zt-agent-cli launch。";
inline constexpr const char* kNoTerminalForCodex = "找不到终端程序，无法打开 Codex。ZT 已保留，请安装终端模拟器后重试。";
inline constexpr const char* kCcSwitchRunning = "请先退出 CC Switch（包括托盘），再应用或同步 ZT 配置。";

}  // namespace zt::msg
