// Starting Codex and confirming that it is up. On Windows Explorer opens the
// Store application; on Linux, where Codex is a terminal program, a terminal
// emulator opens it. Included by the launch flow.
#pragma once

#include <chrono>
#include <memory>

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

// The launch's last step, as the front end that runs it can take it.
class CodexStart {
public:
    virtual ~CodexStart() = default;
    virtual Result<void> start() = 0;
};

// Opens Codex in a window of its own and confirms it: the window front end,
// and the command line without a terminal of its own.
class ConfirmedCodexStart final : public CodexStart {
public:
    ConfirmedCodexStart(std::unique_ptr<CodexOpener> opener, Prober prober, ConfirmLimits limits = {})
        : m_opener(std::move(opener)), m_prober(prober), m_limits(limits) {}
    Result<void> start() override { return open_codex_and_confirm(*m_opener, m_prober, m_limits); }

private:
    std::unique_ptr<CodexOpener> m_opener;
    Prober m_prober;
    ConfirmLimits m_limits;
};

// zt-agent-cli launch in a terminal: Codex is a terminal program, so the CLI
// hands its own terminal over to it once the launch has succeeded. Here we only
// make sure there is a `codex` to hand over to ("无法打开 Codex 桌面版，请检查安装是否完整。").
// There is no window to confirm: Codex starts after the launch has answered.
class TerminalHandover final : public CodexStart {
public:
    explicit TerminalHandover(const platform::Environment& environment) : m_environment(environment) {}
    Result<void> start() override;
    bool requested() const { return m_requested; }

private:
    const platform::Environment& m_environment;
    bool m_requested = false;
};

}  // namespace zt
