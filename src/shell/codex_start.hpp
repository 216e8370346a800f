// Starting Codex and confirming that it is up. On Windows Explorer opens the
// Store application; on Linux, where Codex is a terminal program, a terminal
// emulator opens it. Included by the launch flow.
#pragma once

#include <chrono>

#include "base/result.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"
#include "shell/probes.hpp"

namespace zt {

// Starts Codex without waiting for it.
class CodexOpener {
public:
    virtual ~CodexOpener() = default;
    virtual Result<void> open() = 0;
};

// "explorer.exe" from "SystemRoot" with "shell:AppsFolder\" and Codex's
// application user model ID. Messages: "无法定位 Windows 目录。",
// "无法打开 Codex 桌面版，请检查安装是否完整。".
class WindowsCodexOpener final : public CodexOpener {
public:
    WindowsCodexOpener(const platform::Environment& environment, platform::ProcessRunner& runner)
        : m_environment(environment), m_runner(runner) {}
    Result<void> open() override;

private:
    const platform::Environment& m_environment;
    platform::ProcessRunner& m_runner;
};

// `codex` in the desktop's terminal emulator: Debian's x-terminal-emulator
// alternative, or xterm. Messages: a new one when there is no desktop session,
// a new one when no terminal emulator is installed, and
// "无法打开 Codex 桌面版，请检查安装是否完整。" when it cannot be started.
class TerminalCodexOpener final : public CodexOpener {
public:
    TerminalCodexOpener(const platform::Environment& environment, platform::ProcessRunner& runner)
        : m_environment(environment), m_runner(runner) {}
    Result<void> open() override;

private:
    const platform::Environment& m_environment;
    platform::ProcessRunner& m_runner;
};

struct ConfirmLimits {
    std::chrono::milliseconds deadline{60'000};
    std::chrono::milliseconds pause{500};
    int consecutive_yes_needed = 2;
};

// Opens Codex and waits until two probes in a row see its window. The deadline
// is checked only after a probe has finished. Message on time-out:
// "尚未确认 Codex 窗口已打开。ZT 已保留，请检查 Codex 的启动或登录提示后重试。"
Result<void> open_codex_and_confirm(CodexOpener& opener, Prober& prober, ConfirmLimits limits = {});

}  // namespace zt
