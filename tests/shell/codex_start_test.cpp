/*
 * Tests open_codex_and_confirm, which opens Codex once through a CodexOpener and then asks the
 * prober until the window answers yes on two probes in a row or the deadline passes. It also tests
 * the Windows and terminal openers. Confirmation wires a fake clock, a scripted runner whose exit
 * codes answer the probes in order (0 yes, 1 no, other codes a probe failure) and a counting
 * opener. Each probe start advances the fake clock by probe_time, so the deadline is reached
 * without real waiting. The opener tests check the program and arguments each one detaches, and
 * the fixed message for each missing environment value or failed start.
 */
#include "shell/codex_start.hpp"

#include <gtest/gtest.h>

#include "support/fake_clock.hpp"
#include "support/map_environment.hpp"
#include "support/scripted_processes.hpp"

namespace zt {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::MapEnvironment;
using testing::ScriptedRunner;

// Counts calls to open. When failure is set, the opener returns that text as its error, so a test
// can check that the opener ran and that its message reaches the caller unchanged.
class OpensOnce final : public CodexOpener {
public:
    int opened = 0;
    std::optional<std::string> failure;
    Result<void> open() override {
        ++opened;
        if (failure)
            return fail(*failure);
        return {};
    }
};

struct Confirmation {
    FakeClock clock;
    ScriptedRunner runner;
    PosixProbeSet probes;
    OpensOnce opener;

    // Each probe takes `probe_time` on the fake clock.
    Result<void> run(std::deque<int> codes, std::chrono::milliseconds probe_time = 0ms) {
        // The exit codes are consumed one per probe start, in order.
        runner.exit_codes = std::move(codes);
        // on_start fires as each probe starts. Advancing the clock there charges every probe its
        // probe_time before the deadline is tested again.
        runner.on_start = [this, probe_time] { clock.advance(probe_time); };
        Prober prober{runner, clock, probes, {}};
        return open_codex_and_confirm(opener, prober);
    }
};

TEST(OpenCodexAndConfirm, TwoConsecutiveYesAnswersConfirm) {
    Confirmation c;
    // The first two probes say yes, so confirmation needs only two starts, and the trailing 1 is
    // never consumed.
    EXPECT_TRUE(c.run({0, 0, 1}).has_value());
    EXPECT_EQ(c.runner.started.size(), 2u);
    EXPECT_EQ(c.opener.opened, 1);
}

TEST(OpenCodexAndConfirm, AWindowSeenByOneProbeOnlyIsNotConfirmedAndTheCountStartsAgain) {
    Confirmation c;
    // Trace: yes (one in a row), no (count reset), yes, no, no, yes (one), yes (two). Confirmation
    // therefore comes on the seventh start.
    EXPECT_TRUE(c.run({0, 1, 0, 1, 1, 0, 0}).has_value());
    EXPECT_EQ(c.runner.started.size(), 7u);
}

TEST(OpenCodexAndConfirm, TheDeadlineIsCheckedAfterTheLastProbe) {
    Confirmation c;
    // A thousand "no" answers are more than the deadline allows, so the run ends by the deadline
    // and not by running out of script.
    std::deque<int> never(1000, 1);
    auto result = c.run(never);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text, "尚未确认 Codex 窗口已打开。ZT 已保留，请检查 Codex 的启动或登录提示后重试。");
    // Probes at 0, 0.5 s, ... 60 s: the one at the deadline still runs.
    EXPECT_EQ(c.runner.started.size(), 121u);

    // A slow probe carries the wait past 60 s, and a yes that came just at the
    // deadline is not enough on its own.
    Confirmation slow;
    std::deque<int> late(1000, 1);
    // Index 6 is the seventh probe. It is the first whose 9 s carries the clock past 60 s, and its
    // lone yes cannot be followed by a second one.
    late[6] = 0;
    auto slow_result = slow.run(late, 9s);
    ASSERT_FALSE(slow_result.has_value());
    EXPECT_EQ(slow.runner.started.size(), 7u);
}

TEST(OpenCodexAndConfirm, OpenerAndProbeMessagesPassUnchanged) {
    Confirmation opener_fails;
    opener_fails.opener.failure = "无法打开 Codex 桌面版，请检查安装是否完整。";
    EXPECT_EQ(opener_fails.run({0, 0}).error().text, "无法打开 Codex 桌面版，请检查安装是否完整。");
    // A failed open stops the flow before any probe starts.
    EXPECT_TRUE(opener_fails.runner.started.empty());

    Confirmation probe_fails;
    // Exit code 2 is neither yes nor no. The probe's failure message ends the run at once instead
    // of counting as a no.
    EXPECT_EQ(probe_fails.run({0, 2}).error().text, "无法检测 Windows 应用状态，请稍后重试。");
}

TEST(WindowsCodexOpener, StartsExplorerWithTheApplicationId) {
    MapEnvironment env;
    ScriptedRunner runner;
    WindowsCodexOpener opener(env, runner);
    // Without SystemRoot, the opener fails before it detaches anything.
    EXPECT_EQ(opener.open().error().text, "无法定位 Windows 目录。");

    env.values["SystemRoot"] = "C:\\Windows";
    ASSERT_TRUE(opener.open().has_value());
    ASSERT_EQ(runner.detached.size(), 1u);
    // The separator is '/' because the path is joined on the host running the test.
    EXPECT_EQ(runner.detached[0].program.string(), "C:\\Windows/explorer.exe");
    EXPECT_EQ(runner.detached[0].arguments, std::vector<std::string>{"shell:AppsFolder\\OpenAI.Codex_2p2nqsd0c76g0!App"});

    // Any failure to detach, here AccessDenied, becomes the fixed message about the Codex
    // installation.
    runner.on_detached = [](const platform::ProcessSpec&) -> platform::Outcome<void> {
        return platform::platform_error(platform::ErrorKind::AccessDenied);
    };
    EXPECT_EQ(opener.open().error().text, "无法打开 Codex 桌面版，请检查安装是否完整。");
}

TEST(TerminalCodexOpener, NeedsADesktopAndFallsBackThroughTheTerminals) {
    MapEnvironment env;
    ScriptedRunner runner;
    TerminalCodexOpener opener(env, runner);
    // With no display variable in the environment, the opener refuses before trying any terminal.
    EXPECT_EQ(opener.open().error().text, "没有可用的桌面会话，无法打开 Codex。ZT 已保留，请在终端中运行 zt-agent-cli launch。");
    EXPECT_TRUE(runner.detached.empty());

    env.values["WAYLAND_DISPLAY"] = "wayland-0";
    // x-terminal-emulator is tried first. When it reports NotFound, the opener moves on, and xterm
    // is the start that succeeds.
    runner.on_detached = [](const platform::ProcessSpec& request) -> platform::Outcome<void> {
        if (request.program == "x-terminal-emulator")
            return platform::platform_error(platform::ErrorKind::NotFound);
        return {};
    };
    ASSERT_TRUE(opener.open().has_value());
    ASSERT_EQ(runner.detached.size(), 1u);
    EXPECT_EQ(runner.detached[0].program, "xterm");
    EXPECT_EQ(runner.detached[0].arguments, (std::vector<std::string>{"-e", "codex"}));

    runner.on_detached = [](const platform::ProcessSpec&) -> platform::Outcome<void> {
        return platform::platform_error(platform::ErrorKind::NotFound);
    };
    // When every terminal reports NotFound, the opener gives the "no terminal program" message.
    EXPECT_EQ(opener.open().error().text, "找不到终端程序，无法打开 Codex。ZT 已保留，请安装终端模拟器后重试。");
}

}  // namespace
}  // namespace zt
