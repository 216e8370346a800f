#include "shell/probes.hpp"

#include "shell/shell_messages.hpp"

namespace zt {

std::string_view windows_probe_script(Probe probe) {
    switch (probe) {
    case Probe::CodexInstalled:
        return "$ErrorActionPreference='Stop'; try { if(Get-AppxPackage -Name OpenAI.Codex){exit 0}; exit 1 } catch "
               "{ exit 2 }";
    case Probe::CodexRunning:
        return "$p=Get-Process -Name ChatGPT,Codex -ErrorAction SilentlyContinue | Where-Object { $_.Path -like "
               "'*OpenAI.Codex*' }; if($p){exit 0}; exit 1";
    case Probe::CcSwitchRunning:
        return "if(Get-Process -Name CC-Switch -ErrorAction SilentlyContinue){exit 0}; exit 1";
    case Probe::CodexWindowOpen:
        return "$session=[System.Diagnostics.Process]::GetCurrentProcess().SessionId; $p=Get-Process -Name "
               "ChatGPT,Codex -ErrorAction SilentlyContinue | Where-Object { $_.SessionId -eq $session -and "
               "$_.Path -like '*OpenAI.Codex*' -and $_.MainWindowHandle -ne 0 }; if($p){exit 0}; exit 1";
    }
    return "exit 2";
}

// On Linux, Codex is its command-line program: installed through npm it runs a
// `node` wrapper that spawns the native process named `codex`, and that native
// process is what these scripts look for. pgrep answers 0 (found), 1 (none) or
// 2 and above (it failed), which maps straight onto yes, no and a message.
// Codex has no main window of its own here: it lives in a terminal, so its
// "window" is a live `codex` process of this user, seen by two probes in a row.
// A zombie is not alive: -r leaves out processes that have ended but not yet
// been reaped, which an init that reaps late can keep around for seconds.
std::string_view posix_probe_script(Probe probe) {
    switch (probe) {
    case Probe::CodexInstalled:
        return "command -v codex >/dev/null 2>&1 && exit 0; exit 1";
    case Probe::CodexRunning:
    case Probe::CodexWindowOpen:
        return "pgrep -x -r D,R,S,T,t -u \"$(id -u)\" codex >/dev/null 2>&1; r=$?; [ $r -le 1 ] && exit $r; exit 2";
    case Probe::CcSwitchRunning:
        return "pgrep -x -r D,R,S,T,t -u \"$(id -u)\" cc-switch >/dev/null 2>&1; r=$?; [ $r -le 1 ] && exit $r; exit 2";
    }
    return "exit 2";
}

Result<platform::ProcessSpec> WindowsProbeSet::command_for(Probe probe) const {
    auto root = m_environment.get("SystemRoot");
    if (!root)
        return fail(msg::kNoSystemRoot);
    // Joined as text, forward slashes included: Windows accepts the mixed separators.
    return platform::ProcessSpec{*root + "/System32/WindowsPowerShell/v1.0/powershell.exe",
                                 {"-NoLogo", "-NoProfile", "-NonInteractive", "-Command",
                                  std::string(windows_probe_script(probe))}};
}

Result<platform::ProcessSpec> PosixProbeSet::command_for(Probe probe) const {
    return platform::ProcessSpec{"/bin/sh", {"-c", std::string(posix_probe_script(probe))}};
}

Result<bool> run_probe(platform::ProcessRunner& runner, platform::Clock& clock, const platform::ProcessSpec& command,
                       ProbeLimits limits) {
    auto started = runner.start(command);
    if (!started)
        return fail(msg::kProbeCannotStart);
    std::unique_ptr<platform::ChildProcess> child = std::move(started).value();
    auto deadline = clock.now() + limits.deadline;
    for (;;) {
        auto status = child->poll();
        if (!status) {
            child->abandon();
            return fail(msg::kProbeStatusFailed);
        }
        if (status->has_value()) {
            int code = **status;
            if (code == 0)
                return true;
            if (code == 1)
                return false;
            return fail(msg::kProbeUnexpectedExit);
        }
        if (clock.now() >= deadline) {
            child->terminate();
            return fail(msg::kProbeTimedOut);
        }
        clock.sleep_for(limits.poll_interval);
    }
}

Result<bool> Prober::ask(Probe probe) {
    ASSIGN_OR_RETURN(platform::ProcessSpec command, probes.command_for(probe));
    return run_probe(runner, clock, command, limits);
}

Result<void> check_codex_stopped(Prober& prober) {
    ASSIGN_OR_RETURN(bool running, prober.ask(Probe::CodexRunning));
    if (running)
        return fail(msg::kCodexRunning);
    return {};
}

Result<void> check_cc_switch_stopped(Prober& prober) {
    ASSIGN_OR_RETURN(bool running, prober.ask(Probe::CcSwitchRunning));
    if (running)
        return fail(msg::kCcSwitchRunning);
    return {};
}

}  // namespace zt
