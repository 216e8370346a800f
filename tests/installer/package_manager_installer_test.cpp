/*
 * Drives the package-manager installer through InstallerRig's fake Windows package-manager API and
 * compares the whole recorded call transcript, the progress events, the recorded install options
 * and the reference bookkeeping. The helpers connect, find and concat build expected transcripts
 * phase by phase, so a test reads as runtime start, installed check, source lookup, install and
 * confirming check. Faults are injected by call name and occurrence, which lets one table cover
 * each failure point. Each test or case builds a fresh rig, so no calls, faults or references
 * carry over between them.
 */
#include "installer/package_manager_installer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "installer/installer_rig.hpp"

namespace zt::installer {
namespace {

using testing::FakePackage;
using testing::InstallerRig;
using testing::outcome;

// The one event sent once the installer has found the product missing and before it opens a
// source. Requests that end earlier expect no events, and those that end later expect exactly this
// one unless progress is reported.
constexpr const char* kPreparing = R"({"product":"CC Switch","phase":"准备中","percent":null})";

// Calls expected for one catalog connection: the async connect, its IAsyncInfo and status, then
// the results, their status and the catalog. Fault occurrences count these shared names across the
// request. "QueryInterface IAsyncInfo" is #1 in the first check's connect and #2 in its search,
// then #3 and #4 for the source, and #5 for the install.
std::vector<std::string> connect(const std::string& source) {
    return {"ConnectAsync " + source,      "QueryInterface IAsyncInfo",   "IAsyncInfo.Status",
            "ConnectOperation.GetResults", "ConnectResult.Status",        "ConnectResult.PackageCatalog"};
}

// Calls expected for one exact search: options and a filter with the given field number, option 1
// and the value, then the filter appended, the async find and the match count. A miss stops at
// Size, so it is judged from the count alone. A hit then reads match 0 and its catalog package.
std::vector<std::string> find(int field, const std::string& value, bool found) {
    std::vector<std::string> calls = {
        "CoCreateInstance FindPackagesOptions",
        "QueryInterface IFindPackagesOptions",
        "CoCreateInstance PackageMatchFilter",
        "QueryInterface IPackageMatchFilter",
        "put_Field " + std::to_string(field),
        "put_Option 1",
        "put_Value " + value,
        "get_Filters",
        "Append",
        "FindPackagesAsync",
        "QueryInterface IAsyncInfo",
        "IAsyncInfo.Status",
        "FindPackagesOperation.GetResults",
        "FindPackagesResult.Status",
        "FindPackagesResult.Matches",
        "Size",
    };
    if (found)
        calls.insert(calls.end(), {"GetAt 0", "MatchResult.CatalogPackage"});
    return calls;
}

// Joins the phase transcripts in the order given, so one EXPECT_EQ checks the whole request.
std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Every reference handed out was released exactly once, and the runtime was
// uninitialised once (when it was initialised), last, with nothing left alive.
void expect_clean_end(const testing::FakePackageManager& api, bool initialized) {
    EXPECT_EQ(api.unbalanced_references(), std::vector<std::string>{});
    EXPECT_EQ(api.live_references(), 0);
    // When RoInitialize itself failed there was nothing to pair, so no uninitialisation is
    // expected.
    EXPECT_EQ(api.uninitialized, initialized ? 1 : 0);
    if (initialized) {
        EXPECT_EQ(api.live_at_uninitialize, 0);
        // Guards back() below, which would be undefined on an empty transcript.
        ASSERT_FALSE(api.calls.empty());
        EXPECT_EQ(api.calls.back(), "RoUninitialize");
    }
}

TEST(EnsureInstalled, InstallsAMissingProductWithEveryCallInItsOrder) {
    InstallerRig rig;
    // An empty outcome text means the request succeeded.
    EXPECT_EQ(outcome(rig.ensure(kCcSwitchTarget)), "");

    // The installed check searches the local catalog with field 2 and the display name. The source
    // search uses field 1 and the package identifier, and only after its source agreements are
    // accepted. The install options are fully set before InstallPackageAsync, and a fresh
    // connection confirms the result.
    const auto expected = concat({
        {"RoInitialize", "CoCreateInstance PackageManager", "QueryInterface IPackageManager"},
        // Is it installed? Looked up by its name in the list of installed software.
        {"GetLocalPackageCatalog 0"}, connect("installed"), find(2, "CC Switch", false),
        // Not installed: its package in its source, whose agreements are accepted.
        {"GetPackageCatalogByName winget", "QueryInterface IPackageCatalogReference3", "put_AcceptSourceAgreements true"},
        connect("winget"), find(1, "farion1231.CC-Switch", true),
        {"CoCreateInstance InstallOptions", "QueryInterface IInstallOptions", "put_PackageInstallMode 1",
         "put_PackageInstallScope 1", "QueryInterface IInstallOptions5", "put_AcceptPackageAgreements true",
         "put_AllowHashMismatch false", "QueryInterface IInstallOptions4", "put_Force false"},
        {"InstallPackageAsync farion1231.CC-Switch", "put_Progress", "QueryInterface IAsyncInfo", "IAsyncInfo.Status",
         "InstallOperation.GetResults", "InstallResult.Status", "InstallResult.RebootRequired"},
        // Confirmed by a fresh installed-status check.
        {"GetLocalPackageCatalog 0"}, connect("installed"), find(2, "CC Switch", true),
        {"RoUninitialize"},
    });
    EXPECT_EQ(rig.api.calls, expected);
    // The fake sends no progress reports by default, so the preparing event is the only one.
    EXPECT_EQ(rig.events(), std::vector<std::string>{kPreparing});
    ASSERT_TRUE(rig.api.install.has_value());
    EXPECT_EQ(rig.api.install->package_id, "farion1231.CC-Switch");
    // The options the fake recorded must be silent, per-user, with agreements accepted, hash
    // mismatch refused and no forcing.
    EXPECT_EQ(rig.api.install->mode, pm::PackageInstallMode::Silent);
    EXPECT_EQ(rig.api.install->scope, pm::PackageInstallScope::User);
    EXPECT_EQ(rig.api.install->accept_package_agreements, true);
    EXPECT_EQ(rig.api.install->allow_hash_mismatch, false);
    EXPECT_EQ(rig.api.install->force, false);
    // No sleep is recorded on the rig's clock in this run.
    EXPECT_EQ(rig.clock.sleeps.size(), 0u);
    expect_clean_end(rig.api, true);
}

// An installed product ends after the first search, with no source opened, no install and no
// event.
TEST(EnsureInstalled, AnInstalledProductNeedsNoSourceAndNoEvent) {
    InstallerRig rig;
    // Codex is recognised by its Store family name, whatever its entry's name.
    rig.api.installed.push_back({"MSIX\\OpenAI.Codex_1.0.0.0_x64__2p2nqsd0c76g0", "ChatGPT", "openai.codex_2p2nqsd0c76g0"});
    // The lookup uses field 6 and a family-name value whose letter case differs from the entry's,
    // yet it still counts as installed.
    EXPECT_EQ(outcome(rig.ensure(kCodexTarget)), "");
    EXPECT_EQ(rig.events(), std::vector<std::string>{});
    const auto expected = concat({{"RoInitialize", "CoCreateInstance PackageManager", "QueryInterface IPackageManager",
                                   "GetLocalPackageCatalog 0"},
                                  connect("installed"),
                                  find(6, "OpenAI.Codex_2p2nqsd0c76g0", true),
                                  {"RoUninitialize"}});
    EXPECT_EQ(rig.api.calls, expected);
    expect_clean_end(rig.api, true);
}

TEST(EnsureInstalled, InstallsCodexFromTheStore) {
    InstallerRig rig;
    // At status read 1 the fake reports Installing at 0.25, and install_reads_before_done makes
    // that read happen before completion. That is how the second event carries percent 25, under
    // the Store target's combined phase.
    rig.api.progress_at_read = {{1, {pm::PackageInstallProgressState::Installing, 0, 0, 0.25}}};
    rig.api.install_reads_before_done = 1;
    EXPECT_EQ(outcome(rig.ensure(kCodexTarget)), "");
    // The Store target installs by its Store identifier, not a winget identifier.
    EXPECT_EQ(rig.api.install->package_id, "9PLM9XGG6VKS");
    // Only the presence of the msstore source lookup is checked, not the full transcript.
    EXPECT_NE(std::find(rig.api.calls.begin(), rig.api.calls.end(), "GetPackageCatalogByName msstore"),
              rig.api.calls.end());
    EXPECT_EQ(rig.events(), (std::vector<std::string>{R"({"product":"Codex","phase":"准备中","percent":null})",
                                                      R"({"product":"Codex","phase":"下载与安装中","percent":25})"}));
    expect_clean_end(rig.api, true);
}

// Matches that differ only in letter case count as duplicates, and a duplicate anywhere stops the
// request before any install.
TEST(EnsureInstalled, RefusesAnAmbiguousMatchAndInstallsNothing) {
    struct Case {
        const char* where;
        std::vector<FakePackage> installed;
        std::vector<FakePackage> winget;
        std::vector<std::string> events;
    };
    // In the first case the ambiguity appears in the installed check, before the preparing event.
    // In the second it appears in the source search, after it.
    const Case cases[] = {
        {"two installed entries named CC Switch in any letter case",
         {{"A", "CC Switch", ""}, {"B", "cc switch", ""}},
         {testing::kCcSwitchPackage},
         {}},
        {"two source packages with the identifier",
         {},
         {testing::kCcSwitchPackage, {"FARION1231.cc-switch", "CC Switch (portable)", ""}},
         {kPreparing}},
    };
    for (const auto& c : cases) {
        InstallerRig rig;
        rig.api.installed = c.installed;
        rig.api.sources["winget"] = c.winget;
        EXPECT_EQ(outcome(rig.ensure(kCcSwitchTarget)), "软件匹配结果不唯一，已停止安装。") << c.where;
        EXPECT_FALSE(rig.api.install.has_value()) << c.where;
        EXPECT_EQ(rig.events(), c.events) << c.where;
        expect_clean_end(rig.api, true);
    }
}

// The source holds only an identifier with an extra suffix, which the exact match rejects, so the
// request stops after the preparing event and before any install.
TEST(EnsureInstalled, APackageMissingFromItsSourceEndsAfterThePreparingEvent) {
    InstallerRig rig;
    rig.api.sources["winget"] = {{"farion1231.CC-Switch.Beta", "CC Switch Beta", ""}};
    EXPECT_EQ(outcome(rig.ensure(kCcSwitchTarget)), "安装源中找不到 CC Switch，请稍后重试。");
    EXPECT_EQ(rig.events(), std::vector<std::string>{kPreparing});
    EXPECT_FALSE(rig.api.install.has_value());
    expect_clean_end(rig.api, true);
}

// Locating the executable and checking the metadata file beside it happen before any
// package-manager call. Each failure returns its own message and leaves the transcript empty.
TEST(EnsureInstalled, TheProgramsOwnFolderComesFirst) {
    struct Case {
        platform::Outcome<platform::Path> executable;
        std::string held_on_disk;
        std::string message;
    };
    // Supplies the rig's default held content, so only one input varies per case.
    InstallerRig defaults;
    const Case cases[] = {
        {platform::platform_error(platform::ErrorKind::Other), defaults.held, "无法定位 ZT 程序。"},
        {platform::Path("zt-agent.exe"), defaults.held, "无法定位 ZT 文件夹。"},
        // A metadata file problem ends the request before the runtime is initialised.
        {platform::Path("/opt/zt/zt-agent"), defaults.held + "x",
         "ZT 安装组件不匹配，请重新安装 ZT，或将独立 EXE 放入空文件夹后重试。"},
    };
    for (const auto& c : cases) {
        InstallerRig rig;
        rig.executable = c.executable;
        rig.files.content = c.held_on_disk;
        EXPECT_EQ(outcome(rig.ensure(kCcSwitchTarget)), c.message);
        EXPECT_EQ(rig.api.calls, std::vector<std::string>{});
    }
    // With a valid executable path and matching content, the first path inspected is the winmd
    // file in the executable's own folder.
    InstallerRig rig;
    rig.executable = platform::Path("/opt/zt/zt-agent");
    EXPECT_EQ(outcome(rig.ensure(kCcSwitchTarget)), "");
    ASSERT_FALSE(rig.files.inspected.empty());
    EXPECT_EQ(rig.files.inspected.front(), platform::Path("/opt/zt/Microsoft.Management.Deployment.winmd"));
}

TEST(EnsureInstalled, AThreadAlreadyInitialisedStillPairsItsUninitialisation) {
    InstallerRig rig;
    // A fault with a success code: RoInitialize reports the thread already initialised, and the
    // installer must still call RoUninitialize once at the end.
    rig.api.faults = {{"RoInitialize", 1, 1}};  // S_FALSE
    EXPECT_EQ(outcome(rig.ensure(kCcSwitchTarget)), "");
    expect_clean_end(rig.api, true);
}

// Every call that can fail, failing (or succeeding without an object) in a
// request that would otherwise install CC Switch: its message, whether the
// "准备中" event went out before it, and every object released.
TEST(EnsureInstalled, EveryFailingCallEndsTheRequestWithItsMessageAndReleasesEverything) {
    // kNone makes a call succeed without handing back an object. Most such rows report 0x00000000,
    // but the QueryInterface rows report 0x80004003. The faulting call's own code appears in
    // parentheses otherwise.
    constexpr std::uint32_t kDenied = 0x80070005, kRpc = 0x800706BA, kNoInterface = 0x80004002,
                            kNotRegistered = 0x80040154, kNone = 0;
    struct Case {
        const char* call;
        int occurrence;
        std::uint32_t code;
        const char* message;  // "" for success
        bool prepared;        // the "准备中" event went out before the failure
    };
    // prepared becomes true from GetPackageCatalogByName onward, because the installed check has
    // already missed by then. The confirming check after the install reuses the first check's
    // messages unchanged.
    const Case cases[] = {
        // Opening the package manager.
        {"RoInitialize", 1, 0x80010106, "无法初始化安装服务（0x80010106）。", false},
        {"CoCreateInstance PackageManager", 1, kNotRegistered, "无法连接 Windows 安装服务，请在微软商店更新“应用安装程序”后重试（0x80040154）。", false},
        {"CoCreateInstance PackageManager", 1, kNone, "无法连接 Windows 安装服务，请在微软商店更新“应用安装程序”后重试（0x00000000）。", false},
        {"QueryInterface IPackageManager", 1, kNoInterface, "无法读取 Windows 安装接口（0x80004002）。", false},
        {"QueryInterface IPackageManager", 1, kNone, "无法读取 Windows 安装接口（0x80004003）。", false},
        // The installed-status check: the local catalog and its connection.
        {"GetLocalPackageCatalog", 1, kRpc, "无法检查已安装软件（0x800706BA）。", false},
        {"GetLocalPackageCatalog", 1, kNone, "无法检查已安装软件（0x00000000）。", false},
        {"ConnectAsync", 1, kRpc, "无法打开安装源（0x800706BA）。", false},
        {"ConnectAsync", 1, kNone, "无法打开安装源（0x00000000）。", false},
        {"QueryInterface IAsyncInfo", 1, kNoInterface, "无法读取安装源状态（0x80004002）。", false},
        {"QueryInterface IAsyncInfo", 1, kNone, "无法读取安装源状态（0x80004003）。", false},
        {"IAsyncInfo.Status", 1, kRpc, "无法读取安装源状态（0x800706BA）。", false},
        {"ConnectOperation.GetResults", 1, 0x8A15003B, "无法读取安装源，请检查网络后重试（0x8A15003B）。", false},
        {"ConnectOperation.GetResults", 1, kNone, "无法读取安装源，请检查网络后重试（0x00000000）。", false},
        {"ConnectResult.Status", 1, kRpc, "无法读取安装源状态（0x800706BA）。", false},
        {"ConnectResult.PackageCatalog", 1, kRpc, "无法读取安装目录（0x800706BA）。", false},
        {"ConnectResult.PackageCatalog", 1, kNone, "无法读取安装目录（0x00000000）。", false},
        // The installed-status check: the search.
        {"CoCreateInstance FindPackagesOptions", 1, kNotRegistered, "无法连接 Windows 安装服务，请在微软商店更新“应用安装程序”后重试（0x80040154）。", false},
        {"CoCreateInstance FindPackagesOptions", 1, kNone, "无法连接 Windows 安装服务，请在微软商店更新“应用安装程序”后重试（0x00000000）。", false},
        {"QueryInterface IFindPackagesOptions", 1, kNoInterface, "无法读取 Windows 安装接口（0x80004002）。", false},
        {"QueryInterface IFindPackagesOptions", 1, kNone, "无法读取 Windows 安装接口（0x80004003）。", false},
        {"CoCreateInstance PackageMatchFilter", 1, kNotRegistered, "无法连接 Windows 安装服务，请在微软商店更新“应用安装程序”后重试（0x80040154）。", false},
        {"CoCreateInstance PackageMatchFilter", 1, kNone, "无法连接 Windows 安装服务，请在微软商店更新“应用安装程序”后重试（0x00000000）。", false},
        {"QueryInterface IPackageMatchFilter", 1, kNoInterface, "无法读取 Windows 安装接口（0x80004002）。", false},
        {"QueryInterface IPackageMatchFilter", 1, kNone, "无法读取 Windows 安装接口（0x80004003）。", false},
        {"put_Field", 1, kDenied, "无法设置软件匹配条件（0x80070005）。", false},
        {"put_Option", 1, kDenied, "无法设置精确匹配（0x80070005）。", false},
        {"put_Value", 1, kDenied, "无法设置软件标识（0x80070005）。", false},
        {"get_Filters", 1, kDenied, "无法读取匹配选项（0x80070005）。", false},
        {"get_Filters", 1, kNone, "无法读取匹配选项（0x00000000）。", false},
        {"Append", 1, kDenied, "无法设置匹配选项（0x80070005）。", false},
        {"FindPackagesAsync", 1, kRpc, "无法查找软件（0x800706BA）。", false},
        {"FindPackagesAsync", 1, kNone, "无法查找软件（0x00000000）。", false},
        {"QueryInterface IAsyncInfo", 2, kNone, "无法读取安装源状态（0x80004003）。", false},
        {"IAsyncInfo.Status", 2, kRpc, "无法读取安装源状态（0x800706BA）。", false},
        {"FindPackagesOperation.GetResults", 1, kRpc, "无法读取安装源，请检查网络后重试（0x800706BA）。", false},
        {"FindPackagesOperation.GetResults", 1, kNone, "无法读取安装源，请检查网络后重试（0x00000000）。", false},
        {"FindPackagesResult.Status", 1, kRpc, "无法读取搜索状态（0x800706BA）。", false},
        {"FindPackagesResult.Matches", 1, kRpc, "无法读取软件查询结果（0x800706BA）。", false},
        {"FindPackagesResult.Matches", 1, kNone, "无法读取软件查询结果（0x00000000）。", false},
        {"Size", 1, kRpc, "无法读取软件查询结果（0x800706BA）。", false},
        // The source.
        {"GetPackageCatalogByName", 1, 0x8A150044, "找不到软件安装源（0x8A150044）。", true},
        {"GetPackageCatalogByName", 1, kNone, "找不到软件安装源（0x00000000）。", true},
        {"QueryInterface IPackageCatalogReference3", 1, kNoInterface, "无法确认安装源协议（0x80004002）。", true},
        {"QueryInterface IPackageCatalogReference3", 1, kNone, "无法确认安装源协议（0x80004003）。", true},
        {"put_AcceptSourceAgreements", 1, kDenied, "无法确认安装源协议（0x80070005）。", true},
        {"ConnectAsync", 2, kRpc, "无法打开安装源（0x800706BA）。", true},
        {"ConnectResult.PackageCatalog", 2, kNone, "无法读取安装目录（0x00000000）。", true},
        {"FindPackagesAsync", 2, kRpc, "无法查找软件（0x800706BA）。", true},
        {"GetAt", 1, 0x8000000B, "无法读取软件记录（0x8000000B）。", true},
        {"GetAt", 1, kNone, "无法读取软件记录（0x00000000）。", true},
        {"MatchResult.CatalogPackage", 1, kRpc, "无法读取软件记录（0x800706BA）。", true},
        {"MatchResult.CatalogPackage", 1, kNone, "无法读取软件记录（0x00000000）。", true},
        // The install options.
        {"CoCreateInstance InstallOptions", 1, kNotRegistered, "无法连接 Windows 安装服务，请在微软商店更新“应用安装程序”后重试（0x80040154）。", true},
        {"CoCreateInstance InstallOptions", 1, kNone, "无法连接 Windows 安装服务，请在微软商店更新“应用安装程序”后重试（0x00000000）。", true},
        {"QueryInterface IInstallOptions", 1, kNoInterface, "无法读取 Windows 安装接口（0x80004002）。", true},
        {"QueryInterface IInstallOptions", 1, kNone, "无法读取 Windows 安装接口（0x80004003）。", true},
        {"put_PackageInstallMode", 1, kDenied, "无法设置安装方式（0x80070005）。", true},
        {"put_PackageInstallScope", 1, kDenied, "无法设置安装范围（0x80070005）。", true},
        {"QueryInterface IInstallOptions5", 1, kNoInterface, "无法确认软件协议（0x80004002）。", true},
        {"QueryInterface IInstallOptions5", 1, kNone, "无法确认软件协议（0x80004003）。", true},
        {"put_AcceptPackageAgreements", 1, kDenied, "无法确认软件协议（0x80070005）。", true},
        {"put_AllowHashMismatch", 1, kDenied, "无法启用安装校验（0x80070005）。", true},
        {"QueryInterface IInstallOptions4", 1, kNoInterface, "无法设置安装保护（0x80004002）。", true},
        {"QueryInterface IInstallOptions4", 1, kNone, "无法设置安装保护（0x80004003）。", true},
        {"put_Force", 1, kDenied, "无法设置安装保护（0x80070005）。", true},
        // The installation.
        {"InstallPackageAsync", 1, 0x80070070, "无法开始安装（0x80070070）。", true},
        {"InstallPackageAsync", 1, kNone, "无法开始安装（0x00000000）。", true},
        {"put_Progress", 1, kDenied, "", true},  // runs without progress events
        {"QueryInterface IAsyncInfo", 5, kNoInterface, "无法读取安装状态（0x80004002）。", true},
        {"QueryInterface IAsyncInfo", 5, kNone, "无法读取安装状态（0x80004003）。", true},
        {"IAsyncInfo.Status", 5, kRpc, "无法读取安装状态（0x800706BA）。", true},
        {"InstallOperation.GetResults", 1, 0x80070643, "安装未完成，请检查网络或安装权限（0x80070643）。", true},
        {"InstallOperation.GetResults", 1, kNone, "安装未完成，请检查网络或安装权限（0x00000000）。", true},
        {"InstallResult.Status", 1, kRpc, "无法读取安装结果（0x800706BA）。", true},
        {"InstallResult.RebootRequired", 1, kRpc, "无法读取重启状态（0x800706BA）。", true},
        // The confirming installed-status check passes its messages on unchanged.
        {"GetLocalPackageCatalog", 2, kRpc, "无法检查已安装软件（0x800706BA）。", true},
        {"Size", 3, kRpc, "无法读取软件查询结果（0x800706BA）。", true},
    };
    for (const auto& c : cases) {
        // Labels every failure in this iteration with the call and its occurrence.
        SCOPED_TRACE(std::string(c.call) + " #" + std::to_string(c.occurrence));
        InstallerRig rig;
        // One fault per case: the named call fails on its given occurrence and earlier calls
        // behave normally.
        rig.api.faults = {{c.call, c.occurrence, static_cast<pm::HResult>(c.code)}};
        EXPECT_EQ(outcome(rig.ensure(kCcSwitchTarget)), c.message);
        EXPECT_EQ(rig.events(), c.prepared ? std::vector<std::string>{kPreparing} : std::vector<std::string>{});
        // Only a failed RoInitialize is left unpaired; every other failure must still end with
        // RoUninitialize last.
        expect_clean_end(rig.api, std::string_view(c.call) != "RoInitialize");
    }
}

}  // namespace
}  // namespace zt::installer
