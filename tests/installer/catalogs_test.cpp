/*
 * Tests the catalog helpers against InstallerRig, whose fake package manager and FakeClock let
 * polling run without real waits. check_cc_switch opens the manager and runs is_installed, which
 * connects a catalog and then finds a package; each step is an asynchronous operation that gets
 * polled. The polling tests fix the cadence: one status read at once, then one every 100 ms, and a
 * cancel after 120 s per operation. Other tests cover non-Ok result statuses and exact,
 * case-insensitive matching of a single package.
 */
#include "installer/catalogs.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "installer/installer_rig.hpp"

namespace zt::installer {
namespace {

using namespace std::chrono_literals;
using testing::InstallerRig;

// The installed-status check of CC Switch against the rig's world, with the
// package manager opened and closed around it.
Result<bool> check_cc_switch(InstallerRig& rig) {
    // An open failure is returned with its text unchanged.
    auto opened = open_package_manager(rig.api);
    if (!opened)
        return unexpected(opened.error());
    return is_installed({rig.api, rig.clock}, opened->manager, pm::PackageMatchField::Name, "CC Switch");
}

long count(const std::vector<std::string>& calls, const std::string& call) {
    return std::count(calls.begin(), calls.end(), call);
}

// Also true when no sleep was made at all.
bool all_sleeps_are(const testing::FakeClock& clock, std::chrono::milliseconds each) {
    return std::all_of(clock.sleeps.begin(), clock.sleeps.end(), [&](auto s) { return s == each; });
}

TEST(WaitForOperation, ReadsTheStatusAtOnceThenEveryHundredMilliseconds) {
    InstallerRig rig;
    // Three reads report the operation running and the fourth finds it done.
    rig.api.catalog_reads_before_done = 3;
    auto installed = check_cc_switch(rig);
    ASSERT_TRUE(installed) << installed.error().text;
    EXPECT_FALSE(*installed);
    // Two operations (connect, find), each read four times with three sleeps between.
    EXPECT_EQ(count(rig.api.calls, "IAsyncInfo.Status"), 8);
    EXPECT_EQ(rig.clock.sleeps.size(), 6u);
    EXPECT_TRUE(all_sleeps_are(rig.clock, 100ms));
    EXPECT_EQ(rig.api.cancels, 0);
}

TEST(WaitForOperation, CancelsAnOperationStillRunningAfterTwoMinutes) {
    for (bool cancel_fails : {false, true}) {
        InstallerRig rig;
        // -1 keeps both operations running forever.
        rig.api.catalog_reads_before_done = -1;
        if (cancel_fails)
            rig.api.faults = {{"IAsyncInfo.Cancel", 1, static_cast<pm::HResult>(0x800706BAu)}};
        auto installed = check_cc_switch(rig);
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error().text, "连接安装源超时，请检查网络后重试。");
        // 1200 sleeps of 100 ms make 120 s. The 1201 status reads are one at the start plus one
        // after each sleep, and the results are never asked for.
        EXPECT_EQ(rig.clock.elapsed(), 120s);
        EXPECT_EQ(rig.clock.sleeps.size(), 1200u);
        EXPECT_TRUE(all_sleeps_are(rig.clock, 100ms));
        EXPECT_EQ(count(rig.api.calls, "IAsyncInfo.Status"), 1201);
        EXPECT_EQ(rig.api.cancels, 1);
        EXPECT_EQ(count(rig.api.calls, "ConnectOperation.GetResults"), 0);
        // Every reference is released after the timeout, even when Cancel failed.
        EXPECT_EQ(rig.api.live_references(), 0);
        EXPECT_EQ(rig.api.unbalanced_references(), std::vector<std::string>{});
    }
}

TEST(WaitForOperation, AnOperationFinishingAtTheDeadlineCountsAndEachOperationHasItsOwn) {
    InstallerRig rig;
    // Finishes on the read made exactly 120 s after the start: the status is read
    // before the deadline is looked at.
    rig.api.catalog_reads_before_done = 1200;
    auto installed = check_cc_switch(rig);
    ASSERT_TRUE(installed) << installed.error().text;
    // Each of the two operations takes the full 120 s, which shows the deadline is counted per
    // operation, not for the whole check.
    EXPECT_EQ(rig.clock.elapsed(), 240s);
    EXPECT_EQ(rig.api.cancels, 0);
}

TEST(WaitForOperation, AFinishedOperationOfAnyKindIsAskedForItsResults) {
    for (auto finished : {pm::AsyncStatus::Completed, pm::AsyncStatus::Canceled, pm::AsyncStatus::Error,
                          static_cast<pm::AsyncStatus>(7)}) {
        InstallerRig rig;
        rig.api.finished_status = finished;
        // GetResults fails so the test can see it was called: its code appears in the message
        // whatever the finished status.
        rig.api.faults = {{"ConnectOperation.GetResults", 1, static_cast<pm::HResult>(0x800704C7u)}};
        auto installed = check_cc_switch(rig);
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error().text, "无法读取安装源，请检查网络后重试（0x800704C7）。");
    }
}

TEST(Catalogs, AResultStatusOtherThanOkIsRefused) {
    {
        InstallerRig rig;
        // A non-Ok status gives a fixed message that carries no code.
        rig.api.connect_status = static_cast<pm::ConnectResultStatus>(1);
        EXPECT_EQ(check_cc_switch(rig).error().text, "安装源暂不可用，请检查网络和 Windows 应用安装程序。");
    }
    {
        InstallerRig rig;
        rig.api.find_status = static_cast<pm::FindPackagesResultStatus>(2);
        EXPECT_EQ(check_cc_switch(rig).error().text, "软件查询失败，请检查安装源后重试。");
    }
}

TEST(Catalogs, FindsExactlyOnePackageByTheFieldAskedFor) {
    struct Case {
        pm::PackageMatchField field;
        const char* value;
        std::optional<std::string> found;  // the package's Id; none: no package
        const char* message;               // "" when found or not found
    };
    // The empty family name matches more than one package, so the search stops with the not-unique
    // message.
    const Case cases[] = {
        {pm::PackageMatchField::Id, "farion1231.cc-switch", "farion1231.CC-Switch", ""},
        {pm::PackageMatchField::Name, "CC SWITCH", "farion1231.CC-Switch", ""},
        // Equality, not containment: "CC Switch" is part of "CC Switch Beta".
        {pm::PackageMatchField::Name, "CC", std::nullopt, ""},
        {pm::PackageMatchField::Id, "CC Switch", std::nullopt, ""},
        {pm::PackageMatchField::Name, "Git", "Git.Git", ""},
        {pm::PackageMatchField::PackageFamilyName, "", std::nullopt, "软件匹配结果不唯一，已停止安装。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        InstallerRig rig;
        auto opened = open_package_manager(rig.api);
        ASSERT_TRUE(opened);
        const PackageManagerContext context{rig.api, rig.clock};
        auto reference = take_object(rig.api.get_package_catalog_by_name(opened->manager, "winget"), "x");
        ASSERT_TRUE(reference);
        auto catalog = connect_catalog(context, *reference);
        ASSERT_TRUE(catalog);
        auto package = find_single_package(context, *catalog, c.field, c.value);
        // An empty message means success is expected, with either one package found or none.
        if (*c.message) {
            ASSERT_FALSE(package);
            EXPECT_EQ(package.error().text, c.message);
            continue;
        }
        ASSERT_TRUE(package) << package.error().text;
        // package holds an optional, and an empty one means no package matched.
        ASSERT_EQ(package->has_value(), c.found.has_value());
        if (c.found) {
            EXPECT_EQ(rig.api.package_id(**package), *c.found);
        }
    }
}

}  // namespace
}  // namespace zt::installer
