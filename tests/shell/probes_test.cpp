/*
 * Tests run_probe, which starts a process and reads its exit code. Exit 0 means yes and exit 1
 * means no. Any other code, a signal, a timeout, a failed start or a failed status check becomes a
 * fixed message. The Windows probe set builds a PowerShell command line from SystemRoot. The POSIX
 * scripts are run against copies of /bin/sleep named codex and cc-switch, through a Prober, and
 * through check_codex_stopped and check_cc_switch_stopped, which turn a yes into a refusal
 * message.
 */
#include "shell/probes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/linux/clock_linux.hpp"
#include "platform/linux/process_linux.hpp"
#include "support/map_environment.hpp"
#include "support/temp_dir.hpp"

namespace zt {
namespace {

using namespace std::chrono_literals;

using testing::MapEnvironment;

// Wraps a script in /bin/sh -c so each case can choose its exit code or behaviour.
platform::ProcessSpec sh(const std::string& script) { return {"/bin/sh", {"-c", script}}; }

TEST(RunProbe, ExitCodesBecomeYesNoOrTheMessage) {
    platform::PosixProcessRunner runner;
    platform::SystemClock clock;
    EXPECT_EQ(run_probe(runner, clock, sh("exit 0")).value(), true);
    // The 0.3 s sleep shows that run_probe waits for a child that takes time before answering.
    EXPECT_EQ(run_probe(runner, clock, sh("sleep 0.3; exit 1")).value(), false);
    // "kill -9 $$" makes the shell kill itself. Ending by a signal gives no exit code, so it gets
    // the same message as codes 2 and 255.
    for (const char* script : {"exit 2", "exit 255", "kill -9 $$"}) {
        auto answer = run_probe(runner, clock, sh(script));
        ASSERT_FALSE(answer.has_value()) << script;
        EXPECT_EQ(answer.error().text, "无法检测 Windows 应用状态，请稍后重试。") << script;
    }
}

TEST(RunProbe, AHungProbeIsEndedAtTheDeadline) {
    platform::PosixProcessRunner runner;
    platform::SystemClock clock;
    testing::TempDir dir;
    auto marker = dir / "still-running";
    auto begun = std::chrono::steady_clock::now();
    // The shell would create the marker after 1.5 s, long after the 300 ms deadline, so the marker
    // shows whether the process survived.
    auto answer = run_probe(runner, clock, sh("sleep 1.5; touch '" + marker.string() + "'"), {300ms, 50ms});
    auto took = std::chrono::steady_clock::now() - begun;
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().text, "Windows 安装或检测超时，请稍后重试。");
    EXPECT_GE(took, 300ms);
    // The upper bound shows run_probe returns near the deadline instead of waiting for the 1.5 s
    // script.
    EXPECT_LT(took, 1s);
    // Waiting 1.7 s goes past the moment the script would have touched the marker.
    std::this_thread::sleep_for(1700ms);
    EXPECT_FALSE(std::filesystem::exists(marker)) << "the probe kept running after the deadline";
}

TEST(RunProbe, AProgramThatCannotStartGivesTheStartMessage) {
    platform::PosixProcessRunner runner;
    platform::SystemClock clock;
    // A program that cannot be started gives the start message, distinct from the check message.
    auto answer = run_probe(runner, clock, {"/nonexistent/powershell.exe", {}});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().text, "无法运行 Windows 安装或检测组件，请检查系统环境。");
}

// A runner whose child cannot be asked about its state.
class BrokenStatusRunner final : public platform::ProcessRunner {
public:
    // The two flags record which of terminate or abandon run_probe chose.
    bool abandoned = false;
    bool terminated = false;
    class Child final : public platform::ChildProcess {
    public:
        explicit Child(BrokenStatusRunner& owner) : m_owner(owner) {}
        platform::Outcome<std::optional<int>> poll() override {
            // The status query always fails, so run_probe cannot tell whether the child has ended.
            return platform::platform_error(platform::ErrorKind::Other);
        }
        void terminate() override { m_owner.terminated = true; }
        void abandon() override { m_owner.abandoned = true; }

    private:
        BrokenStatusRunner& m_owner;
    };
    platform::Outcome<std::unique_ptr<platform::ChildProcess>> start(const platform::ProcessSpec&) override {
        return std::unique_ptr<platform::ChildProcess>(std::make_unique<Child>(*this));
    }
    platform::Outcome<void> start_detached(const platform::ProcessSpec&) override { return {}; }
};

TEST(RunProbe, AFailedStatusCheckLeavesTheProcessAlone) {
    BrokenStatusRunner runner;
    platform::SystemClock clock;
    auto answer = run_probe(runner, clock, sh("exit 0"));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().text, "Windows 组件状态检测失败。");
    // When status is unknown, the child is abandoned and not terminated, and the answer is the
    // status-check message.
    EXPECT_TRUE(runner.abandoned);
    EXPECT_FALSE(runner.terminated);
}

TEST(WindowsProbeSet, RunsPowerShellFromSystemRootWithTheFixedArguments) {
    MapEnvironment env;
    WindowsProbeSet probes(env);
    auto missing = probes.command_for(Probe::CodexRunning);
    ASSERT_FALSE(missing.has_value());
    // Without SystemRoot, no command is built and the system folder message is returned.
    EXPECT_EQ(missing.error().text, "无法定位 Windows 系统目录。");

    env.values["SystemRoot"] = "C:\\Windows";
    auto command = probes.command_for(Probe::CcSwitchRunning);
    ASSERT_TRUE(command.has_value());
    // The separators are '/' because the path is joined on the test host.
    EXPECT_EQ(command->program.string(), "C:\\Windows/System32/WindowsPowerShell/v1.0/powershell.exe");
    EXPECT_EQ(command->arguments,
              (std::vector<std::string>{"-NoLogo", "-NoProfile", "-NonInteractive", "-Command",
                                        "if(Get-Process -Name CC-Switch -ErrorAction SilentlyContinue){exit 0}; exit 1"}));
    // No script may hold a double quote: Windows quoting would split it.
    for (Probe p : {Probe::CodexInstalled, Probe::CodexRunning, Probe::CcSwitchRunning, Probe::CodexWindowOpen})
        EXPECT_EQ(windows_probe_script(p).find('"'), std::string_view::npos);
}

// The Linux scripts against fake programs: an executable named codex on the
// PATH, and processes named codex and cc-switch of this user.
TEST(PosixProbeSet, FindsCodexOnThePathAndProcessesByName) {
    testing::TempDir dir;
    std::filesystem::create_directory(dir / "bin");
    // The copies take the names that the scripts search for. Given "30" they stay running, and
    // given "0" they exit at once.
    std::filesystem::copy_file("/bin/sleep", dir / "bin" / "codex");
    std::filesystem::copy_file("/bin/sleep", dir / "bin" / "cc-switch");

    platform::PosixProcessRunner runner;
    platform::SystemClock clock;
    PosixProbeSet set;
    Prober prober{runner, clock, set, {}};

    // setenv changes PATH for the whole test process, so the old value is saved here and put back
    // below.
    std::string saved_path = std::getenv("PATH");
    setenv("PATH", "/usr/bin:/bin", 1);
    // With only the system folders on PATH, no codex executable is found.
    EXPECT_EQ(prober.ask(Probe::CodexInstalled).value(), false);
    setenv("PATH", (dir.path().string() + "/bin:/usr/bin:/bin").c_str(), 1);
    EXPECT_EQ(prober.ask(Probe::CodexInstalled).value(), true);
    setenv("PATH", saved_path.c_str(), 1);

    // No process named codex or cc-switch has been started by the test yet, so both checks pass.
    EXPECT_TRUE(check_codex_stopped(prober).has_value());
    EXPECT_TRUE(check_cc_switch_stopped(prober).has_value());

    auto codex = runner.start({dir / "bin" / "codex", {"30"}});
    auto cc_switch = runner.start({dir / "bin" / "cc-switch", {"30"}});
    ASSERT_TRUE(codex.has_value() && cc_switch.has_value());
    // On POSIX, the window probe runs the same script as the running probe, so a live codex
    // process counts as an open window.
    EXPECT_EQ(prober.ask(Probe::CodexWindowOpen).value(), true);
    EXPECT_EQ(check_codex_stopped(prober).error().text,
              "Codex 已在运行。请退出后再点击启动，以应用最新模型和 CC Switch 配置。");
    EXPECT_EQ(check_cc_switch_stopped(prober).error().text, "请先退出 CC Switch（包括托盘），再应用或同步 ZT 配置。");
    (*codex)->terminate();
    (*cc_switch)->terminate();
    // Once the fake Codex is terminated, the stopped check passes again.
    EXPECT_TRUE(check_codex_stopped(prober).has_value());

    // A Codex that has ended but is not reaped yet is a zombie, not a running Codex.
    auto ended = runner.start({dir / "bin" / "codex", {"0"}});
    ASSERT_TRUE(ended.has_value());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // it exits at once; nobody polls it
    // The zombie must not count as running, or every launch after an unreaped Codex would be
    // refused.
    EXPECT_EQ(prober.ask(Probe::CodexRunning).value(), false);
    (*ended)->terminate();
}

}  // namespace
}  // namespace zt
