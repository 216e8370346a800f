// Yes-or-no questions about Codex and CC Switch, each answered by the exit
// code of a short script: PowerShell on Windows, /bin/sh on Linux. Included by
// the launch flow.
#pragma once

#include <chrono>
#include <string_view>

#include "base/result.hpp"
#include "platform/clock.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"

namespace zt {

enum class Probe { CodexInstalled, CodexRunning, CcSwitchRunning, CodexWindowOpen };

// The script of a probe, word for word; exit code 0 is yes, 1 is no.
std::string_view windows_probe_script(Probe probe);
std::string_view posix_probe_script(Probe probe);

// Where the scripts of one system run.
class ProbeSet {
public:
    virtual ~ProbeSet() = default;
    // The program and arguments that run the probe, or the probe's message.
    virtual Result<platform::ProcessSpec> command_for(Probe probe) const = 0;
};

// Windows PowerShell from "SystemRoot" with -NoLogo -NoProfile -NonInteractive
// -Command and the script. Message "无法定位 Windows 系统目录。" when SystemRoot is not set.
class WindowsProbeSet final : public ProbeSet {
public:
    explicit WindowsProbeSet(const platform::Environment& environment) : m_environment(environment) {}
    Result<platform::ProcessSpec> command_for(Probe probe) const override;

private:
    const platform::Environment& m_environment;
};

// /bin/sh -c and the script.
class PosixProbeSet final : public ProbeSet {
public:
    Result<platform::ProcessSpec> command_for(Probe probe) const override;
};

struct ProbeLimits {
    std::chrono::milliseconds deadline{20'000};
    std::chrono::milliseconds poll_interval{250};
};

// Runs one probe command: yes (exit 0), no (exit 1), or a message:
// "无法运行 Windows 安装或检测组件，请检查系统环境。" (cannot start),
// "Windows 组件状态检测失败。" (the status check failed; the child is left alone),
// "Windows 安装或检测超时，请稍后重试。" (still running at the deadline; it is ended),
// "无法检测 Windows 应用状态，请稍后重试。" (any other exit code).
Result<bool> run_probe(platform::ProcessRunner& runner, platform::Clock& clock, const platform::ProcessSpec& command,
                       ProbeLimits limits = {});

// The services one probe needs, bundled for the operations built on probes.
struct Prober {
    platform::ProcessRunner& runner;
    platform::Clock& clock;
    const ProbeSet& probes;
    ProbeLimits limits;

    Result<bool> ask(Probe probe);
};

// Codex must not be running: "Codex 已在运行。请退出后再点击启动，以应用最新模型和 CC Switch 配置。"
Result<void> check_codex_stopped(Prober& prober);

// CC Switch must not be running: "请先退出 CC Switch（包括托盘），再应用或同步 ZT 配置。"
Result<void> check_cc_switch_stopped(Prober& prober);

}  // namespace zt
