/*
 * Drives ensure_installed for the Windows package manager through InstallerRig, whose scripted
 * fake answers install status, extended error, restart flag, installed-list lookups, faults and
 * progress reports, and whose fake clock lets the long wait run at once. Each test compares
 * outcome, the error text or "" on success, then reads the fake's call log and reference counts to
 * see how the result was reached, that every reference was released before RoUninitialize, and
 * which install-progress events reached the host.
 */
#include "installer/install.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "installer/installer_rig.hpp"

namespace zt::installer {
namespace {

using namespace std::chrono_literals;
using State = pm::PackageInstallProgressState;
using testing::InstallerRig;
using testing::outcome;

long count(const std::vector<std::string>& calls, const std::string& call) {
    return std::count(calls.begin(), calls.end(), call);
}

// The status is judged first: a failed status reports the extended error as eight hex digits, so
// zero prints 0x00000000, and a fault on reading that error gives the cannot-read message with the
// fault's code instead. An Ok status with a restart flag stops there; otherwise the installed list
// is looked up again, and a package still not registered gives the not-yet-confirmed message.
TEST(RunInstall, JudgesTheOutcomeByStatusThenRestartThenAFreshInstalledCheck) {
    struct Case {
        const InstallTarget& target;
        pm::InstallResultStatus status;
        std::uint32_t extended_error;
        bool reboot;
        bool registers;
        std::vector<testing::Fault> faults;
        const char* message;
        int installed_checks;  // GetLocalPackageCatalog calls, the first one included
    };
    // Any status other than Ok stands for failure here; every failing case expects the same
    // sentence around its code.
    const auto failed = static_cast<pm::InstallResultStatus>(1);
    const Case cases[] = {
        {kCcSwitchTarget, pm::InstallResultStatus::Ok, 0, false, true, {}, "", 2},
        {kCcSwitchTarget, failed, 0x80070643, false, false, {},
         "CC Switch 安装未完成（0x80070643），请检查网络或安装权限后重试。", 1},
        {kCcSwitchTarget, failed, 0, false, false, {}, "CC Switch 安装未完成（0x00000000），请检查网络或安装权限后重试。", 1},
        {kCodexTarget, failed, 0x8A150049, true, false, {}, "Codex 安装未完成（0x8A150049），请检查网络或安装权限后重试。", 1},
        {kCcSwitchTarget, failed, 0, false, false,
         {{"InstallResult.ExtendedErrorCode", 1, static_cast<pm::HResult>(0x800706BAu)}},
         "无法读取安装结果（0x800706BA）。", 1},
        // A restart is asked for even though the package is there; nothing more is checked.
        {kCcSwitchTarget, pm::InstallResultStatus::Ok, 0, true, true, {},
         "CC Switch 安装完成，请重启 Windows 后再点击启动GPT。", 1},
        {kCodexTarget, pm::InstallResultStatus::Ok, 0, true, true, {}, "Codex 安装完成，请重启 Windows 后再点击启动GPT。", 1},
        {kCcSwitchTarget, pm::InstallResultStatus::Ok, 0, false, false, {}, "尚未确认 CC Switch 安装完成，请稍后重试。", 2},
        {kCodexTarget, pm::InstallResultStatus::Ok, 0, false, false, {}, "尚未确认 Codex 安装完成，请稍后重试。", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        InstallerRig rig;
        rig.api.install_status = c.status;
        rig.api.extended_error = static_cast<pm::HResult>(c.extended_error);
        rig.api.reboot_required = c.reboot;
        rig.api.installation_registers = c.registers;
        rig.api.faults = c.faults;
        EXPECT_EQ(outcome(rig.ensure(c.target)), c.message);
        // One lookup is the check before installing; a second appears only when an Ok status
        // without restart is confirmed afresh.
        EXPECT_EQ(count(rig.api.calls, "GetLocalPackageCatalog 0"), c.installed_checks);
        // No reference outlives the run, RoUninitialize is called exactly once, and nothing was
        // still live when it was.
        EXPECT_EQ(rig.api.live_references(), 0);
        EXPECT_EQ(rig.api.uninitialized, 1);
        EXPECT_EQ(rig.api.live_at_uninitialize, 0);
    }
}

// A status that never completes is polled every 200 ms until the deadline: 6000 sleeps of 200 ms
// make 1,200,000 ms, that is 1200 s or twenty minutes, after which the operation is cancelled
// once.
TEST(RunInstall, CancelsAnInstallationStillRunningAfterTwentyMinutes) {
    InstallerRig rig;
    rig.api.install_reads_before_done = -1;
    EXPECT_EQ(outcome(rig.ensure(kCcSwitchTarget)), "CC Switch 安装等待超时，请先检查 Windows 中的安装状态再重试。");
    EXPECT_EQ(rig.clock.elapsed(), 1200s);
    EXPECT_EQ(rig.clock.sleeps.size(), 6000u);
    EXPECT_TRUE(std::all_of(rig.clock.sleeps.begin(), rig.clock.sleeps.end(), [](auto s) { return s == 200ms; }));
    EXPECT_EQ(rig.api.cancels, 1);
    // The operation is asked for IAsyncInfo once more to cancel it, and never for results.
    const std::vector<std::string> tail(rig.api.calls.end() - 4, rig.api.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"IAsyncInfo.Status", "QueryInterface IAsyncInfo", "IAsyncInfo.Cancel",
                                              "RoUninitialize"}));
    EXPECT_EQ(count(rig.api.calls, "InstallOperation.GetResults"), 0);
    EXPECT_EQ(rig.api.unbalanced_references(), std::vector<std::string>{});

    // The server still holds the forwarder; what it reports now shows nowhere.
    ASSERT_TRUE(rig.api.handler);
    // The one event counted is the preparing event sent before watching, as the last test shows;
    // the late report adds none.
    rig.api.handler->invoke({State::Installing, 0, 0, 0.5});
    EXPECT_EQ(rig.events().size(), 1u);
}

// Done on the 6000th status read, at the 1200 s deadline, the install is still judged and
// succeeds; never done and with Cancel failing, the timeout message stands.
TEST(RunInstall, AnInstallationFinishingAtTheDeadlineIsJudged) {
    for (bool cancel_fails : {false, true}) {
        InstallerRig rig;
        rig.api.install_reads_before_done = cancel_fails ? -1 : 6000;
        if (cancel_fails)
            rig.api.faults = {{"IAsyncInfo.Cancel", 1, static_cast<pm::HResult>(0x800706BAu)}};
        EXPECT_EQ(outcome(rig.ensure(kCcSwitchTarget)),
                  cancel_fails ? "CC Switch 安装等待超时，请先检查 Windows 中的安装状态再重试。" : "");
        EXPECT_EQ(rig.clock.elapsed(), 1200s);
    }
}

// Every scripted report becomes one event, in order and not de-duplicated, after the initial
// preparing one: Queued and Finished show as preparing with no percent, Downloading's 0.5 as 50,
// Installing's 0.4 as 40, PostInstall as finishing with no percent.
TEST(RunInstall, ForwardsEveryReportWhileWatchingAndNoneAfterwards) {
    InstallerRig rig;
    rig.api.install_reads_before_done = 4;
    rig.api.progress_at_read = {
        {1, {State::Queued, 0, 0, 0}},
        {2, {State::Downloading, 4096, 0.5, 0}},
        {2, {State::Downloading, 4096, 0.5, 0}},  // not de-duplicated
        {3, {State::Installing, 4096, 1.0, 0.4}},
        {4, {State::PostInstall, 4096, 1.0, 1.0}},
        {5, {State::Finished, 4096, 1.0, 1.0}},  // arrives while the last status is read
    };
    EXPECT_EQ(outcome(rig.ensure(kCcSwitchTarget)), "");
    const std::vector<std::string> expected = {
        R"({"product":"CC Switch","phase":"准备中","percent":null})",
        R"({"product":"CC Switch","phase":"准备中","percent":null})",
        R"({"product":"CC Switch","phase":"下载中","percent":50})",
        R"({"product":"CC Switch","phase":"下载中","percent":50})",
        R"({"product":"CC Switch","phase":"安装中","percent":40})",
        R"({"product":"CC Switch","phase":"正在完成安装","percent":null})",
        R"({"product":"CC Switch","phase":"准备中","percent":null})",
    };
    EXPECT_EQ(rig.events(), expected);

    // A report after the judgement, from a Windows Runtime thread, emits nothing.
    ASSERT_TRUE(rig.api.handler);
    std::thread([&] { rig.api.handler->invoke({State::Installing, 0, 0, 0.9}); }).join();
    EXPECT_EQ(rig.events(), expected);

    // Only the server holds the forwarder now; when it lets go, so does the
    // forwarder of the application handle.
    EXPECT_EQ(rig.api.handler.use_count(), 1);
    const long with_forwarder = rig.host.use_count();
    rig.api.handler.reset();
    EXPECT_EQ(rig.host.use_count(), with_forwarder - 1);
}

// Registering the progress handler fails, yet the install goes on and succeeds; only the initial
// preparing event is sent, and the report scripted for the first read never arrives.
TEST(RunInstall, RunsWithoutEventsWhenTheHandlerCannotBeRegistered) {
    InstallerRig rig;
    rig.api.install_reads_before_done = 2;
    rig.api.progress_at_read = {{1, {State::Installing, 0, 0, 0.4}}};
    rig.api.faults = {{"put_Progress", 1, static_cast<pm::HResult>(0x80070005u)}};
    EXPECT_EQ(outcome(rig.ensure(kCcSwitchTarget)), "");
    EXPECT_EQ(rig.events(), std::vector<std::string>{R"({"product":"CC Switch","phase":"准备中","percent":null})"});
}

}  // namespace
}  // namespace zt::installer
